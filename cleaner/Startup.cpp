#include "cleaner/Startup.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "cleaner/Cleaning.h"
#include "cleaner/DailyMaint.h"
#include "cleaner/RunWindow.h"
#include "msgbase/BasePack.h"
#include "platform/DosPath.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/RecordFile.h"
#include "shared/RecordsStatus.h"
#include "shared/Z32Data.h"

namespace mopper {

namespace {
const QString kModMopper = QStringLiteral("modMopper");

bool switchGiven(const QStringList& arguments, const char* key) {
    return GetCommandLine(arguments, QString::fromLatin1(key)) == QLatin1String("1");
}
}  // namespace

bool LoadSettings(bool& mainCfgRead) {
    mainCfgRead = false;
    const QString table = sysPathsCfgLayout().name;
    if (!CheckFileExists(table)) return false;
    qint16 flag = 0;
    const SysPathsCfg paths = GetSysPathsCfg(true, flag);
    if (flag != 0 || rec::recordCount(table, SysPathsCfg::kLength) < 1) {
        // Half a directory table would send the cleaning anywhere.
        ErrorLog(QStringLiteral("LoadSettings"), ProgramVersion, kModMopper, QStringLiteral("SYSPATHS.CFG could not be read"));
        return false;
    }
    if (const QString why = sysPathsRefusal(paths); !why.isEmpty()) {
        ErrorLog(QStringLiteral("LoadSettings"), ProgramVersion, kModMopper, why);
        return false;
    }
    SysPaths = paths;
    MainConfig = GetMainCfg(flag);
    mainCfgRead = flag == 0 && rec::recordCount(mainCfgLayout().dosPath(), MainCfg::kLength) >= 1;
    if (!mainCfgRead) MainConfig = MainCfg{};
    return true;
}

void StampVersion() {
    QString error;
    if (!StampZ32Dat(Z32Member::Mopper, ProgramVersion, error))
        ErrorLog(QStringLiteral("StampVersion"), ProgramVersion, kModMopper, error);
}

bool IsUserOnline(qint16 node) {
    const QString file = controlDatLayout().dosPath();
    const QString host = plat::hostPath(file);
    qint64 nodes = 0;
    if (!host.isEmpty() && QFileInfo::exists(host)) {
        const qint64 records = rec::recordCount(file, Node::kLength);
        if (records < 0) {
            // The status file is there but cannot be read: nobody can say
            // the nodes are idle.
            ErrorLog(QStringLiteral("IsUserOnline"), ProgramVersion, kModMopper, QStringLiteral("Cannot read ") + file);
            return true;
        }
        nodes = records - 1;
    }
    auto busy = [](qint16 n) {
        qint16 flag = 0;
        const Node r = GetNode(n, flag);
        return flag != 0 || r.status.trimmed() != QLatin1String("Waiting...");
    };
    if (node < 0 || node > 100) node = -1;
    if (node == -1) {
        for (qint32 b = 1; b <= MainConfig.maxchannelno && b <= nodes; ++b)
            if (busy(qint16(b))) return true;
        return false;
    }
    return node <= nodes && busy(node);
}

int MopperMain(const QStringList& arguments, RunWindow* window) {
    ProgramVersion = QStringLiteral("1.0.060711");
    setMopperWindow(window);
    struct Detach {
        ~Detach() { setMopperWindow(nullptr); }
    } detach;

    bool mainCfgRead = false;
    if (!LoadSettings(mainCfgRead)) return 0;
    StampVersion();
    if (switchGiven(arguments, "/DAILY")) {
        RunDailyMaint();
        return 0;
    }
    if (!mainCfgRead) {
        // Without MAIN.CFG the nodes to check and the hold time are unknown.
        ErrorLog(QStringLiteral("Main"), ProgramVersion, QStringLiteral("modStartup"),
                 QStringLiteral("MAIN.CFG could not be read; nothing was cleaned"));
        return 0;
    }
    if (window && switchGiven(arguments, "/SUPERCLEAN")) window->setCaption(QStringLiteral("Mopper SUPERCLEAN!!!1!1"));
    const bool forced = switchGiven(arguments, "/OVERRIDE");
    if (IsUserOnline(-1) && !forced) return 0;
    setForcedClean(forced);
    if (window && !switchGiven(arguments, "/QUIET")) window->showWindow();
    mb::setReplacedFilesKept(true);
    CleanDatabases();
    mb::releaseReplacedFiles();
    QCoreApplication::processEvents();
    return 0;
}

}  // namespace mopper
