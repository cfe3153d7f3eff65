/*
 * Builds the about dialog in code: named labels, two labels that act on a double-click, two
 * buttons and nested box layouts. Once the widgets exist, the constructor fills in the figures a
 * single time: the version, the uptime, the memory use and the system-information program's path.
 * The handlers run their work inside console::trapped under their own names.
 */
#include "server/console/About.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>

#include "platform/Clock.h"
#include "platform/Process.h"
#include "server/console/HelpMenu.h"
#include "server/jobs/TimedJobs.h"
#include "server/console/ToolsContext.h"
#include "platform/ShellOpen.h"
#include "server/core/ServerGlobals.h"
#include "shared/CommonFunctions.h"
#include "shared/ui/ProgramIcons.h"
#include "shared/WinHelpers.h"

namespace {

// A label that answers a double-click.
class LinkLabel : public QLabel {
public:
    // The callback is moved in; when it is empty, a double-click is only accepted and nothing else
    // happens.
    LinkLabel(const QString& text, QWidget* parent, std::function<void()> onDoubleClick)
        : QLabel(text, parent), onDoubleClick_(std::move(onDoubleClick)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        // Accepting the event keeps it from being passed on to the parent widget.
        e->accept();
        if (onDoubleClick_) onDoubleClick_();
    }

private:
    std::function<void()> onDoubleClick_;
};

// The dialog is the parent and owns the label; the object name lets the widget be found by name.
QLabel* label(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// A sunken horizontal rule placed between groups of labels in the text column.
QFrame* line(QWidget* parent, const char* name) {
    auto* f = new QFrame(parent);
    f->setObjectName(QLatin1String(name));
    f->setFrameShape(QFrame::HLine);
    f->setFrameShadow(QFrame::Sunken);
    return f;
}

}  // namespace

// qRound64 drops the decimals before the system locale adds its grouping: 12345.6 KB becomes
// 12346, shown as "12,346" where the separator is a comma.
QString memoryUsageText(double workingSetKB, double pageFileKB) {
    const QLocale l = QLocale::system();
    return QStringLiteral("RAM Usage: ") + l.toString(qRound64(workingSetKB)) + QStringLiteral("KB  /  Pagefile Usage: ") +
           l.toString(qRound64(pageFileKB)) + QStringLiteral("KB");
}

frmAbout::frmAbout(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("ZELK32 - About"));
    setWindowIcon(programIcon(ProgramIcon::Server));

    lblProduct = label(this, "lblProduct", QStringLiteral("ZELK32"));
    // The product label gets its own font, 8 points larger than the default and bold.
    QFont big = lblProduct->font();
    big.setPointSize(big.pointSize() + 8);
    big.setBold(true);
    lblProduct->setFont(big);
    lblTitle = label(this, "lblTitle", QStringLiteral("- 32-bit Telnet Interface for Zelkboard"));
    lblVersion = label(this, "lblVersion", QStringLiteral("Version"));
    lblUptime = label(this, "lblUptime", QString());
    lblMemoryUsage = label(this, "lblMemoryUsage", QString());
    lblDisclaimer = label(this, "lblDisclaimer", QString());
    lblDisclaimer->setWordWrap(true);
    // The lambdas capture this; the labels are children of the dialog, so they never outlive it.
    lblWebLink = new LinkLabel(QLatin1String(help::kHomePage), this, [this] { lblWebLink_DblClick(); });
    lblWebLink->setObjectName(QStringLiteral("lblWebLink"));
    lblLodestar = new LinkLabel(QStringLiteral("Board listing by Lodestar - ") + jobs::lodestarBaseUrl(), this,
                                [this] { lblLodestar_DblClick(); });
    lblLodestar->setObjectName(QStringLiteral("lblLodestar"));
    auto* credit1 = label(this, "lblCredit1", QStringLiteral("Zelkboard and ZELK32 by the Zelkboard team."));
    auto* credit2 = label(this, "lblCredit2", QStringLiteral("Telnet front end, console and tools for the board."));
    auto* credit3 = label(this, "lblCredit3", QStringLiteral("Thanks to every sysop who reported a problem."));
    auto* icon = label(this, "imgIcon", QString());
    icon->setPixmap(programIcon(ProgramIcon::Server).pixmap(32, 32));

    cmdSysInfo = new QPushButton(QStringLiteral("System Info..."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    // OK is the default button, so Enter closes the dialog through accept.
    cmdOK->setDefault(true);
    connect(cmdSysInfo, &QPushButton::clicked, this, [this] { cmdSysInfo_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);

    auto* head = new QHBoxLayout;
    head->addWidget(icon);
    head->addWidget(lblProduct);
    head->addWidget(lblTitle, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdSysInfo);
    buttons->addStretch();
    auto* text = new QVBoxLayout;
    // Widgets go into the text column top to bottom in this order; the two rules are made right
    // here.
    for (QWidget* w : {static_cast<QWidget*>(lblVersion), static_cast<QWidget*>(lblUptime),
                       static_cast<QWidget*>(lblMemoryUsage), static_cast<QWidget*>(line(this, "Line1")),
                       static_cast<QWidget*>(lblDisclaimer), static_cast<QWidget*>(lblWebLink),
                       static_cast<QWidget*>(lblLodestar), static_cast<QWidget*>(line(this, "Line2")),
                       static_cast<QWidget*>(credit1), static_cast<QWidget*>(credit2), static_cast<QWidget*>(credit3)})
        text->addWidget(w);
    auto* body = new QHBoxLayout;
    body->addLayout(text, 1);
    body->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addLayout(body);

    // What the box shows, taken once.
    const QString key = QStringLiteral("Software\\Microsoft\\Shared Tools\\MSInfo");
    // The path is read only when the key exists, then trimmed; a missing key or value leaves
    // SysInfoPath empty and the System Info button disabled.
    if (RegKeyExists(plat::RegRoot::LocalMachine, key))
        SysInfoPath = RegReadValue(plat::RegRoot::LocalMachine, key, QStringLiteral("Path")).toString().trimmed();
    cmdSysInfo->setEnabled(!SysInfoPath.isEmpty());
    lblVersion->setText(QStringLiteral("Version ") + ProgramVersion);
    // Seconds since StartTime, or 0 when it was never set; the value is clamped to 0..0x7fffffff
    // to fit the qint32 that CalcUptime takes, so a clock set back before the start shows 0.
    const qint64 up = StartTime.isValid() ? StartTime.secsTo(plat::Clock::now()) : 0;
    lblUptime->setText(QStringLiteral("Uptime: ") + CalcUptime(qint32(qBound(qint64(0), up, qint64(0x7fffffff))), false));
    lblMemoryUsage->setText(memoryUsageText(GetWorkingSetKB(), GetPageFileKB()));
    lblDisclaimer->setText(QStringLiteral("Suggestions and comments are always welcome: write to ") +
                           QLatin1String(help::kSupportAddress) + QLatin1Char('.'));
}

void frmAbout::cmdSysInfo_Click() {
    // The program is opened through the shell with no parameters or working directory, inside
    // console::trapped labelled with this handler's name.
    console::trapped(QStringLiteral("cmdSysInfo_Click"),
                     [this] { plat::shellOpen(SysInfoPath, QString(), QString(), plat::SW_SHOWNORMAL); });
}

void frmAbout::lblWebLink_DblClick() {
    console::trapped(QStringLiteral("lblWebLink_DblClick"), [] { help::openWebPage(QLatin1String(help::kHomePage)); });
}

void frmAbout::lblLodestar_DblClick() {
    console::trapped(QStringLiteral("lblLodestar_DblClick"), [] { help::openWebPage(jobs::lodestarBaseUrl()); });
}
