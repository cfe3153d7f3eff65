#include "server/settings/EditBoxes.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>

#include "platform/DosPath.h"
#include "platform/Wildcard.h"
#include "shared/Ui.h"

namespace edit {
namespace {

class KeyFilter : public QObject {
public:
    KeyFilter(QObject* parent, std::function<bool(QChar)> allowed) : QObject(parent), allowed_(std::move(allowed)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* k = static_cast<QKeyEvent*>(event);
            const QString t = k->text();
            // Only printable characters are judged; Backspace always passes.
            if (t.size() == 1 && t[0].unicode() >= 32 && !(k->modifiers() & Qt::ControlModifier) &&
                !allowed_(t[0]))
                return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool(QChar)> allowed_;
};

}  // namespace

QString trimBlanks(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == QLatin1Char(' ')) ++b;
    while (e > b && s[e - 1] == QLatin1Char(' ')) --e;
    return s.mid(b, e - b);
}

bool validFileKey(QChar c, bool allowExtension) {
    const ushort k = c.unicode();
    if (k == 8 || k == 33 || k == 39 || k == 45 || k == 58 || k == 92 || k == 126) return true;
    if (k >= '0' && k <= '9') return true;
    if (k >= 'A' && k <= 'Z') return true;
    if (k >= 95 && k <= 122) return true;
    return allowExtension && k == 46;
}

void filterKeys(QLineEdit* box, std::function<bool(QChar)> allowed) {
    box->installEventFilter(new KeyFilter(box, std::move(allowed)));
}

bool checkFileExists(const QString& boardPath) {
    const QString p = trimBlanks(boardPath);
    if (p.isEmpty()) return false;
    if (p.contains(QLatin1Char('*')) || p.contains(QLatin1Char('?'))) return !plat::dosFind(p).isEmpty();
    const plat::ResolvedPath r = plat::resolveDosPath(p);
    return r.ok() && QFileInfo(r.host).isFile();
}

void colourFileBox(QLineEdit* box) {
    QPalette pal = box->palette();
    const QColor normal = QApplication::palette(box).color(QPalette::Base);
    pal.setColor(QPalette::Base, checkFileExists(box->text()) ? normal : kNoFileColour);
    box->setPalette(pal);
}

void browseForFile(QWidget* owner, QLineEdit* box) {
    const QString current = trimBlanks(box->text());
    const QString start = checkFileExists(current) ? plat::hostPath(current) : QDir::currentPath();
    const QString chosen = ui::folder(owner, QStringLiteral("Please select a file."), start, true);
    if (!chosen.isEmpty()) box->setText(trimBlanks(chosen));
}

}  // namespace edit
