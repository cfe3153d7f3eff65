#include "server/forms/TextDisplay.h"

#include <QFont>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "server/core/ServerConfig.h"
#include "server/forms/FieldForm.h"

namespace forms {

namespace {

// The text box's client area in twips.
constexpr int kClientWidthTwips = 8895;
constexpr int kClientHeightTwips = 6375;

}  // namespace

QPointer<frmTextDisplay>& frmTextDisplay::instance() {
    static QPointer<frmTextDisplay> p;
    return p;
}

frmTextDisplay* frmTextDisplay::current() { return instance().data(); }

frmTextDisplay::frmTextDisplay(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmTextDisplay"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(QStringLiteral("ZELK32"));
    txtDisplay = new QPlainTextEdit(this);
    txtDisplay->setObjectName(QStringLiteral("txtDisplay"));
    txtDisplay->setReadOnly(true);
    txtDisplay->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtDisplay->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    txtDisplay->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    txtDisplay->setFont(font);
    txtDisplay->setStyleSheet(QStringLiteral("QPlainTextEdit { background-color: #e0e0e0; }"));
    txtDisplay->setPlainText(QStringLiteral("Please wait. Loading..."));
    Close = new QPushButton(QStringLiteral("Close"), this);
    Close->setObjectName(QStringLiteral("Close"));
    connect(Close, &QPushButton::clicked, this, &frmTextDisplay::Close_Click);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Close);
    buttons->addStretch();
    auto* l = new QVBoxLayout(this);
    l->addWidget(txtDisplay, 1);
    l->addLayout(buttons);
    clientSize = QSize(qRound(kClientWidthTwips / twipsPerPixelX(owner)), qRound(kClientHeightTwips / twipsPerPixelY(owner)));
    resize(clientSize);
}

void frmTextDisplay::Close_Click() { close(); }

frmTextDisplay* frmTextDisplay::display(QWidget* owner, const QString& caption, const QString& text) {
    QPointer<frmTextDisplay>& p = instance();
    const bool made = !p;
    if (made) p = new frmTextDisplay(owner);
    p->show();
    p->raise();
    p->setWindowTitle(caption);
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    p->txtDisplay->setPlainText(shown);
    // The text takes the first focus, and the window asks for it: the
    // display gives a window that is not modal none of its own when no
    // window manager runs.
    finishWindow(p, {p->txtDisplay}, {p->Close});
    // A new window opens at its client size (widened for a long title);
    // one already open keeps the size the sysop gave it.
    if (made) p->resize(qMax(p->width(), p->clientSize.width()), p->clientSize.height());
    p->activateWindow();
    return p.data();
}

}  // namespace forms
