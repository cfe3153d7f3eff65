/*
 * Shows message boxes and file pickers or, while a Script is active, records each question and
 * answers it from the script instead. Scripts stack: each new one becomes the active one, and on
 * destruction it puts the previous one back and reports any unused answers to a shared handler.
 * Real boxes run through runOpen, which keeps a list of the open boxes so that setClosingBoxes can
 * reject them all; while closing, later calls return their defaults without showing anything.
 * Message boxes are centred over their window and made wide enough for their title.
 */
#include "shared/ui/Ui.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QShowEvent>
#include <vector>

#include "platform/DosPath.h"
#include "shared/ui/DialogFit.h"

namespace ui {
namespace {
// Top of the script stack; each Script keeps the one below it in previous_.
Script* g_active = nullptr;

QMessageBox::StandardButton toStd(Answer a) {
    switch (a) {
    case Answer::Ok: return QMessageBox::Ok;
    case Answer::Cancel: return QMessageBox::Cancel;
    case Answer::Yes: return QMessageBox::Yes;
    case Answer::No: return QMessageBox::No;
    case Answer::Retry: return QMessageBox::Retry;
    }
    // Reached only for a value outside the enum, which falls back to Ok.
    return QMessageBox::Ok;
}

Answer fromStd(int b) {
    switch (b) {
    case QMessageBox::Cancel: return Answer::Cancel;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Retry: return Answer::Retry;
    // Any other code, Ok included, maps to Ok.
    default: return Answer::Ok;
    }
}

QMessageBox::StandardButtons stdButtons(Buttons b) {
    switch (b) {
    case Buttons::Ok: return QMessageBox::Ok;
    case Buttons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case Buttons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case Buttons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case Buttons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon stdIcon(Icon i) {
    switch (i) {
    case Icon::None: return QMessageBox::NoIcon;
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Critical: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// The boxes place themselves once they have their size, which a message
// box takes only as it is shown: centred over their window, or the screen
// (fit::centreOver), whether or not a window manager would place them.
class CentredMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* e) override {
        QMessageBox::showEvent(e);
        // Placed after the base class has shown it, when the box has its final size.
        fit::centreOver(this, parentWidget());
    }
};

// The boxes open now, each with what closes it, innermost last.
struct OpenBox {
    QDialog* box;
    bool closed = false;
};
std::vector<OpenBox*>& openBoxes() {
    static std::vector<OpenBox*> boxes;
    return boxes;
}
bool g_closing = false;

// Runs `box` modally while it counts as open; false when it was closed
// by setClosingBoxes rather than answered.
bool runOpen(QDialog& box, int& result) {
    // The entry lives on this stack frame; the list holds its address only while exec runs.
    OpenBox open{&box};
    openBoxes().push_back(&open);
    struct Leave {
        OpenBox* open;
        // The destructor takes the entry out on every way out of runOpen, an exception included.
        ~Leave() { std::erase(openBoxes(), open); }
    } leave{&open};
    result = box.exec();
    // closed is set only by setClosingBoxes, so an answered box returns true.
    return !open.closed;
}

// A scripted text answer, or nullopt for cancel / nothing queued.
std::optional<QString> scriptedText(Script* s) {
    auto n = s->next();
    // An Answer or an empty entry is still taken from the queue but counts as a cancel.
    if (n && std::holds_alternative<QString>(*n)) return std::get<QString>(*n);
    return std::nullopt;
}

}  // namespace

Script::Script() : previous_(g_active) { g_active = this; }
namespace {
// One handler is shared by all scripts; setting it replaces the previous one.
std::function<void(int)>& unusedHandler() {
    static std::function<void(int)> h;
    return h;
}
}  // namespace

void Script::setUnusedAnswersHandler(std::function<void(int count)> handler) { unusedHandler() = std::move(handler); }

Script::~Script() {
    g_active = previous_;
    // Reports how many queued answers no box used.
    if (!answers_.empty() && unusedHandler()) unusedHandler()(int(answers_.size()));
}
Script* Script::active() { return g_active; }

std::optional<std::variant<std::monostate, Answer, QString>> Script::next() {
    // With an empty queue the caller uses its default.
    if (answers_.empty()) return std::nullopt;
    auto v = answers_.front();
    answers_.pop_front();
    return v;
}

void Script::record(const Asked& a) {
    asked.push_back(a);
    // Called after the question is stored, so the callback sees the same order as asked.
    if (onAsked_) onAsked_(a);
}

QStringList Script::messages() const {
    QStringList out;
    for (const Asked& a : asked)
        if (a.kind == Asked::Message) out << a.text;
    return out;
}

void setClosingBoxes(bool closing) {
    g_closing = closing;
    if (!closing) return;
    // Each open box is marked closed and then rejected, so runOpen returns false and message
    // returns its default answer.
    for (OpenBox* open : openBoxes()) {
        open->closed = true;
        open->box->done(QDialog::Rejected);
    }
}

bool closingBoxes() { return g_closing; }

Answer message(QWidget* parent, const QString& title, const QString& text, Icon icon, Buttons buttons,
               Answer defaultAnswer) {
    if (Script* s = Script::active()) {
        s->record({Asked::Message, title, text, icon, buttons, defaultAnswer});
        auto n = s->next();
        // A text or empty entry is used up, and the default answer is returned.
        if (n && std::holds_alternative<Answer>(*n)) return std::get<Answer>(*n);
        return defaultAnswer;
    }
    // While closing, no new box is shown.
    if (g_closing) return defaultAnswer;
    CentredMessageBox box(stdIcon(icon), title, text, stdButtons(buttons), parent);
    box.setObjectName(QStringLiteral("msgBox"));
    box.setDefaultButton(toStd(defaultAnswer));
    // The box sizes itself from its layout when shown: a row as wide as the
    // title needs keeps the title whole.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const QMargins m = grid->contentsMargins();
        // The spacer spans every column of a new row; for a title width of 300 and margins of 11
        // and 11 it is 278 wide, and it is fixed, so the box cannot be narrower than that.
        grid->addItem(new QSpacerItem(fit::titleWidth(&box) - m.left() - m.right(), 0, QSizePolicy::Fixed,
                                      QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    int result = 0;
    // A box closed by setClosingBoxes returns the default answer, not the rejection code.
    if (!runOpen(box, result)) return defaultAnswer;
    return fromStd(result);
}

void error(QWidget* parent, const QString& title, const QString& text) {
    message(parent, title, text, Icon::Critical, Buttons::Ok, Answer::Ok);
}

void information(QWidget* parent, const QString& title, const QString& text) {
    message(parent, title, text, Icon::Information, Buttons::Ok, Answer::Ok);
}

Answer success(QWidget* parent, const QString& title, const Written& written, const QString& doneText,
               const QString& failedText, Buttons buttons, Answer defaultAnswer) {
    if (written.ok()) return message(parent, title, doneText, Icon::Information, buttons, defaultAnswer);
    // A failure already reported (told) is not shown again; in either case a failure returns
    // Cancel.
    if (!written.told()) error(parent, title, failedText + QStringLiteral("\r\n") + written.why());
    return Answer::Cancel;
}

bool question(QWidget* parent, const QString& title, const QString& text, Answer defaultAnswer) {
    // True only for Yes, which includes a default of Yes taken from a script or while closing.
    return message(parent, title, text, Icon::Question, Buttons::YesNo, defaultAnswer) == Answer::Yes;
}

QString saveFile(QWidget* parent, const QString& title, const QString& startPath, const QString& filter) {
    if (Script* s = Script::active()) {
        s->record({Asked::SaveFile, title, startPath});
        return scriptedText(s).value_or(QString());
    }
    if (g_closing) return {};
    return QFileDialog::getSaveFileName(parent, title, startPath, filter);
}

QString folder(QWidget* parent, const QString& title, const QString& startPath, bool includeFiles) {
    if (Script* s = Script::active()) {
        s->record({Asked::Folder, title, startPath});
        return scriptedText(s).value_or(QString());
    }
    if (g_closing) return {};
    // With includeFiles the sysop picks a file instead of a folder.
    if (includeFiles) return QFileDialog::getOpenFileName(parent, title, startPath);
    return QFileDialog::getExistingDirectory(parent, title, startPath);
}

QString pickPath(QWidget* parent, const QString& title, const QString& current, bool files) {
    const QString given = current.trimmed();
    const QString host = given.isEmpty() ? QString() : plat::hostPath(given);
    const QFileInfo item(host);
    // The picker starts at the given path only when it exists as the right kind of item; otherwise
    // it starts at the current directory.
    const bool there = !host.isEmpty() && (files ? item.isFile() : item.isDir());
    const QString chosen = folder(parent, title, there ? host : QDir::currentPath(), files).trimmed();
    if (chosen.isEmpty()) return {};
    // A relative choice such as "a/../b" becomes an absolute, cleaned path under the current
    // directory.
    return QDir::cleanPath(QFileInfo(chosen).absoluteFilePath());
}

}  // namespace ui
