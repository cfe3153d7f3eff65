/*
 * Builds the about box from plain-text labels (icon, product name in double-size bold, subtitle,
 * version, web address, and a comments line naming the support address) above an OK button kept to
 * the right that accepts the dialog. QLabel has no double-click signal, so the dialog installs
 * itself as the web-address label's event filter. eventFilter then opens the address through the
 * desktop's URL handler inside the error trap, which logs anything thrown under
 * lblWebAddress_DblClick and the dialog's object name.
 */
#include "mailreader/FerroAbout.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "mailreader/FerroHelpers.h"
#include "shared/Globals.h"
#include "shared/ui/ProgramIcons.h"

namespace ferro {

const char* const frmAbout::kWebAddress = "http://www.zelkboard.example/";
const char* const frmAbout::kSupportAddress = "support@zelkboard.example";

frmAbout::frmAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("Ferro - About"));
    setWindowIcon(programIcon(ProgramIcon::MailReader));
    // Each label gets an object name that handlers and tests can look it up by, and plain-text
    // format, so text such as the address is never read as rich-text markup.
    auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    imgIcon = label("imgIcon", QString());
    imgIcon->setPixmap(programIcon(ProgramIcon::MailReader).pixmap(32, 32));
    lblProductName = label("lblProductName", QStringLiteral("Ferro"));
    QFont big = lblProductName->font();
    // The product name's point size is doubled from the dialog's default font, so it scales with
    // whatever size the system font has.
    big.setPointSizeF(big.pointSizeF() * 2);
    big.setBold(true);
    lblProductName->setFont(big);
    lblSubtitle = label("lblSubtitle", QStringLiteral("- External Mail Reader for Zelkboard"));
    lblVersion = label("lblVersion", QStringLiteral("Version ") + ProgramVersion);
    lblWebAddress = label("lblWebAddress", QString::fromLatin1(kWebAddress));
    lblWebAddress->setCursor(Qt::PointingHandCursor);
    // Without this filter a double-click on the label would reach only the label, and eventFilter
    // would never see it.
    lblWebAddress->installEventFilter(this);
    lblComments = label("lblComments",
                        QStringLiteral("If you have any suggestions or comments regarding this program, please send an "
                                       "email to ") +
                            QString::fromLatin1(kSupportAddress) + QStringLiteral("."));
    lblComments->setWordWrap(true);
    cmdOk = new QPushButton(QStringLiteral("OK"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setDefault(true);
    connect(cmdOk, &QPushButton::clicked, this, &QDialog::accept);

    auto* head = new QHBoxLayout;
    head->addWidget(imgIcon);
    head->addWidget(lblProductName, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    for (QLabel* l : {lblSubtitle, lblVersion, lblWebAddress, lblComments}) layout->addWidget(l);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    layout->addLayout(buttons);
}

bool frmAbout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lblWebAddress && event->type() == QEvent::MouseButtonDblClick) {
        ferro::trapped("lblWebAddress_DblClick", objectName(),
                       [] { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kWebAddress))); });
        // Returning true consumes the double-click, so the label does not handle it as well.
        return true;
    }
    // Every other event, and every event of any other watched object, goes on to QDialog's normal
    // handling.
    return QDialog::eventFilter(watched, event);
}

}  // namespace ferro
