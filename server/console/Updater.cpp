/*
 * Decides when and how the server starts the updater in the main directory. UpdaterTick runs
 * scheduledStartDue against the stored check date, saves today's date, and only then calls
 * startUpdater with the quiet switch. The Help entry opens a modeless frmZ32Update instead, which
 * starts the same program with the type picked in its combo. Both paths look only at
 * updaterPath(), and each refuses when the file is not there.
 */
#include "server/console/Updater.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <limits>

#include "platform/Clock.h"
#include "platform/Process.h"
#include "server/console/HelpMenu.h"
#include "server/console/ToolsContext.h"
#include "platform/ShellOpen.h"
#include "server/core/ServerConfig.h"
#include "server/core/ServerGlobals.h"
#include "server/forms/ConfigDialog.h"
#include "shared/CommonFunctions.h"
#include "shared/ui/ListBoxes.h"
#include "shared/ui/Ui.h"
#include "shared/WinHelpers.h"

namespace updater {
namespace {

// The C locale keeps the digits and layout the same whatever the system locale is, so the text can
// be compared with the stored date as a number.
QString yymmdd(const QDate& d) { return QLocale::c().toString(d, QStringLiteral("yyMMdd")); }

// The calendar date of a stored "yymmdd"; invalid for "000000" and the like.
QDate storedDate(const QString& text) {
    const QString t = text.trimmed();
    if (t.size() != 6) return {};
    bool ok = false;
    const int yy = t.left(2).toInt(&ok);
    if (!ok) return {};
    // Years below 70 go to 2000 onward, e.g. "250301" gives 2025-03-01 and "991231" gives
    // 1999-12-31; a month or day of 0, as in "000000", gives an invalid QDate.
    return QDate(yy < 70 ? 2000 + yy : 1900 + yy, t.mid(2, 2).toInt(), t.mid(4, 2).toInt());
}

}  // namespace

QString updaterPath() { return SysPaths.main.trimmed() + QStringLiteral("\\Z32Update.exe"); }

bool scheduledStartDue(const QDateTime& now) {
    if (ServerConfig.updatetype <= 0) return false;
    const qint32 today = ValLong(yymmdd(now.date()));
    const qint32 last = ValLong(ServerConfig.updatecheckdate);
    // Compares the two "yymmdd" texts as numbers, e.g. 250301 > 250228, so at most one start is
    // due per calendar date.
    if (today <= last) return false;
    auto daysSinceLast = [&] {
        const QDate d = storedDate(ServerConfig.updatecheckdate);
        // A date that cannot be read counts as endlessly long ago, so a weekly or monthly check is
        // due at once.
        return d.isValid() ? d.daysTo(now.date()) : std::numeric_limits<qint64>::max();
    };
    switch (ServerConfig.updatefreq) {
    // Hourly: due only in minute 00; the date guard above still holds it to one start per day.
    case 0: return now.time().minute() == 0;
    case 1: return true;
    case 2: return daysSinceLast() >= 7;
    case 3: return daysSinceLast() >= 30;
    default: return false;
    }
}

bool startUpdater(const QString& parameters) {
    const QString main = SysPaths.main.trimmed();
    // An empty main directory would make updaterPath() a bare "\Z32Update.exe", so it is refused
    // before the file check.
    if (main.isEmpty() || !CheckFileExists(updaterPath())) return false;
    // A full board path: the shell looks nowhere else for it.
    const plat::ShellResult o = plat::shellOpen(updaterPath(), parameters, main, plat::SW_SHOWNORMAL);
    return o.ok;
}

}  // namespace updater

void UpdaterTick() {
    console::trapped(QStringLiteral("Timer5_Timer"), [] {
        const QDateTime now = plat::Clock::now();
        if (!updater::scheduledStartDue(now)) return;
        if (!CheckFileExists(updater::updaterPath())) return;
        // The date goes to the settings first, so that a reload in between
        // never starts the updater a second time that day.
        ServerConfig.updatecheckdate = QLocale::c().toString(now.date(), QStringLiteral("yyMMdd"));
        // Saving before starting means a failed start still counts as today's check; no retry
        // comes until the next due date.
        SaveCfg();
        if (!updater::startUpdater(QStringLiteral("/QUIET /TYPE=") + QString::number(ServerConfig.updatetype)))
            ErrorLog(QStringLiteral("Timer5_Timer"), ProgramVersion, QStringLiteral("frmMain"),
                     QStringLiteral("Z32Update.exe could not be started"));
    });
}

void mnuHelpUpdate_Click(QWidget* owner) {
    if (!CheckFileExists(updater::updaterPath())) {
        ui::information(owner, QStringLiteral("Z32 Update"),
                        QStringLiteral("Z32 Update is not installed.\r\nRe-install ZELK32 using the setup package, or\r\n"
                                       "download it at \"") +
                            QLatin1String(help::kDownloadPage) + QLatin1Char('"'));
        return;
    }
    auto* d = new frmZ32Update(owner);
    // The dialog frees itself when closed, so the caller keeps no pointer to it.
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->show();
}

frmZ32Update::frmZ32Update(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmZ32Update"));
    setWindowTitle(QStringLiteral("Z32 Update"));
    setModal(false);
    auto* fraUpdate = new QGroupBox(QStringLiteral("Update Type"), this);
    fraUpdate->setObjectName(QStringLiteral("fraUpdate"));
    updatetype = new QComboBox(fraUpdate);
    updatetype->setObjectName(QStringLiteral("updatetype"));
    updatetype->setToolTip(QStringLiteral("Choose the type of update you want to scan for."));
    auto* frameLayout = new QVBoxLayout(fraUpdate);
    frameLayout->addWidget(updatetype);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fraUpdate);
    layout->addLayout(forms::okCancelRow(this, QStringLiteral("cmdOk"), cmdOk, cmdCancel));
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    FillCombos();
    // Index 2, "Official Releases", is the default choice.
    updatetype->setCurrentIndex(2);
}

void frmZ32Update::FillCombos() {
    AddComboItem(updatetype, QStringLiteral("Latest Build"), 0);
    AddComboItem(updatetype, QStringLiteral("Unofficial and Official Releases"), 1);
    AddComboItem(updatetype, QStringLiteral("Official Releases"), 2);
}

void frmZ32Update::cmdOk_Click() {
    console::trapped(QStringLiteral("cmdOk_Click"), [this] {
        // The type sent is the combo position plus one: "Latest Build" at 0 sends /TYPE=1, and the
        // default index 2 sends /TYPE=3. The item data 0 to 2 is not used here.
        const int type = updatetype->currentIndex() + 1;
        updater::startUpdater(QStringLiteral("/TYPE=") + QString::number(type));
    });
    // Closes whether or not the updater started; a failure is only logged by the trap and is not
    // shown here.
    close();
}

void frmZ32Update::cmdCancel_Click() { close(); }
