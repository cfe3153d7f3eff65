#include "cleaner/Startup.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <optional>
#include <cstdio>
#include <tuple>

#include "cleaner/Cleaning.h"
#include "cleaner/DailyMaint.h"
#include "cleaner/RunWindow.h"
#include "msgbase/SendJob.h"
#include "msgbase/BasePack.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "platform/PathState.h"
#include "platform/SingleInstance.h"
#include "shared/JobRecord.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/RecordFile.h"
#include "shared/RecordsStatus.h"
#include "shared/Z32Data.h"
#include "shared/ReadableFiles.h"

namespace mopper {

namespace {
const QString kModMopper = QStringLiteral("modMopper");

// The wait for another job on the board, said where the run is watched:
// the console of the batch or sysop that started it.
void tellWaiting(const QString& line) {
    const QByteArray text = QStringLiteral("Mopper: %1\n").arg(line).toLocal8Bit();
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
}

bool switchGiven(const QStringList& arguments, const char* key) {
    return GetCommandLine(arguments, QString::fromLatin1(key)) == QLatin1String("1");
}

// A node record reads as node status when its status text and its user's
// handle are text: a control character (a zero byte among them) inside the
// text is a wiped or overwritten record, not something a node wrote. Zero
// bytes at the end of a field are padding, as blanks are (a board written in
// C pads so). A status of nothing but padding is a wiped record too: a node
// always says what it does; a handle may be empty.
bool readsAsNodeStatus(const QByteArray& image) {
    for (const auto& [off, width, empty] : {std::tuple{4, 24, false}, std::tuple{32, 32, true}}) {
        int end = off + width;
        while (end > off && (image.at(end - 1) == '\0' || image.at(end - 1) == ' ')) --end;
        if (end == off && !empty) return false;
        for (int i = off; i < end; ++i) {
            const uchar c = uchar(image.at(i));
            if (c < 0x20 || c == 0x7f) return false;
        }
    }
    return true;
}
}  // namespace

bool LoadSettings(bool& mainCfgRead) {
    mainCfgRead = false;
    const QString table = sysPathsCfgLayout().name;
    // Only a missing table ends the run silently; one that is there but
    // cannot be read is said in the error log with its reason.
    QString unreadable;
    const BoardFile state = boardFileState(table, unreadable);
    if (state == BoardFile::Missing) return false;
    SysPathsCfg paths;
    if (state == BoardFile::Unreadable || !ReadSysPathsCfg(true, paths, unreadable)) {
        ErrorLog(QStringLiteral("LoadSettings"), ProgramVersion, kModMopper, unreadable);
        return false;
    }
    qint16 flag = 0;
    if (const QString why = sysPathsRefusal(paths, kMopperDirs); !why.isEmpty()) {
        ErrorLog(QStringLiteral("LoadSettings"), ProgramVersion, kModMopper, why);
        return false;
    }
    SysPaths = paths;
    MainConfig = GetMainCfg(flag);
    mainCfgRead = flag == 0;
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
    qint64 nodes = 0;
    // No status file: no node has run. One that is there but cannot be read
    // (or cannot be found, its folder unmapped) cannot say the nodes are
    // idle.
    QString unreadable;
    const BoardFile state = boardFileState(file, unreadable);
    if (state == BoardFile::Unreadable) {
        ErrorLog(QStringLiteral("IsUserOnline"), ProgramVersion, kModMopper, unreadable);
        return true;
    }
    const bool present = state == BoardFile::Present;
    if (present) {
        const rec::RecordCount records = rec::recordCount(file, Node::kLength);
        if (records.unreadable()) {
            ErrorLog(QStringLiteral("IsUserOnline"), ProgramVersion, kModMopper, records.error);
            return true;
        }
        nodes = records.orNone() - 1;
    }
    auto busy = [](qint16 n) {
        qint16 flag = 0;
        const Node r = GetNode(n, flag);
        return flag != 0 || r.status.trimmed() != QLatin1String("Waiting...");
    };
    if (node < 0 || node > 100) node = -1;
    if (node == -1) {
        // A status file that is there but does not hold a record for every
        // node, or whose records do not read as node status, cannot tell that
        // the nodes are idle: they count as on line.
        auto damaged = [&](const QString& why) {
            ErrorLog(QStringLiteral("IsUserOnline"), ProgramVersion, kModMopper,
                     file + QStringLiteral(" ") + why + QStringLiteral("; the nodes count as on line"));
            return true;
        };
        if (present && nodes < MainConfig.maxchannelno)
            return damaged(QStringLiteral("holds the status of %1 of the board's %2 node(s)")
                               .arg(std::max<qint64>(nodes, 0))
                               .arg(MainConfig.maxchannelno));
        for (qint32 b = 1; b <= MainConfig.maxchannelno && b <= nodes; ++b) {
            QByteArray image;
            QString error;
            if (!rec::readRecordBytes(file, Node::kLength, b + 1, image, error))
                return damaged(QStringLiteral("cannot be read: ") + error);
            if (!readsAsNodeStatus(image))
                return damaged(QStringLiteral("record of node %1 does not read as node status").arg(b));
            if (busy(qint16(b))) return true;
        }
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

    const auto status = [](MopperExit e) { return int(e); };
    // Errors logged from here on are the run's (the settings' too): part of
    // its job was not done.
    const int loggedBefore = errorsLogged();
    const auto ended = [&] { return status(errorsLogged() > loggedBefore ? MopperExit::Failed : MopperExit::Done); };
    bool mainCfgRead = false;
    if (!LoadSettings(mainCfgRead)) return status(MopperExit::NoTable);
    // The run is a job on the board's files: it holds the board's lock to
    // its end, whatever session started it, so a clean or a day of another
    // session's, the server's maintenance or a send never runs beside it.
    // With a window, every lock another program holds is waited for with
    // the window answering and saying what it waits for.
    std::optional<plat::LockWait> waiting;
    if (window)
        waiting.emplace([window](const QString& hostPath, const QString& holder) {
                            window->lockWaitStep(plat::boardPath(hostPath), holder);
                        },
                        [window] { window->lockWaitDone(); });
    mb::BoardJobLock board;
    if (QString error; !board.take(error, mb::BoardJobLock::runWaitMs(), nullptr, tellWaiting)) {
        ErrorLog(QStringLiteral("Main"), ProgramVersion, QStringLiteral("modStartup"),
                 error + QStringLiteral("; nothing was done"));
        return status(MopperExit::BoardBusy);
    }
    StampVersion();
    // A send of Ferro's that was cut short is finished (or taken back)
    // before the bases and the counters are touched. One that could not be
    // finished stands, for its next holder to finish on the bases as it
    // left them: the clean leaves those bases alone. So does a user's
    // deletion or insertion that stands (finished only by the user editor
    // and ZELK32's start), on the mail bases its purge goes through.
    const mb::PendingSend pending = mb::finishPendingSend(true);
    if (!pending.ok) {
        const QString why = QStringLiteral("a send cut short could not be finished (%1); it stands, and the next "
                                           "holder of the send finishes it")
                                .arg(pending.error);
        for (const char* base : {"EMAIL", "SNTEMAIL"}) leaveBase(QLatin1String(base), why);
    }
    // The user editor's record of a deletion or insertion under way.
    const jobrec::Place userJob{BoardDir::Dat, QStringLiteral("USERFILE.JOB"), QStringLiteral("JBT")};
    if (const QString host = userJob.host(); host.isEmpty() || !plat::pathState(host).missing()) {
        const QString why = QStringLiteral("a user's deletion or insertion stands in %1; the user editor's next "
                                           "opening or ZELK32's start finishes it")
                                .arg(userJob.shown());
        for (const char* base : {"EMAIL", "SNTEMAIL", "ONELINE"}) leaveBase(QLatin1String(base), why);
    }
    if (switchGiven(arguments, "/DAILY")) {
        // The day needs nothing of MAIN.CFG, so it is done all the same; but
        // a main configuration that does not read is the board's fault,
        // told in the log and by the run's status.
        if (!mainCfgRead)
            ErrorLog(QStringLiteral("Main"), ProgramVersion, QStringLiteral("modStartup"),
                     QStringLiteral("MAIN.CFG could not be read"));
        RunDailyMaint();
        return ended();
    }
    if (!mainCfgRead) {
        // Without MAIN.CFG the nodes to check and the hold time are unknown.
        ErrorLog(QStringLiteral("Main"), ProgramVersion, QStringLiteral("modStartup"),
                 QStringLiteral("MAIN.CFG could not be read; nothing was cleaned"));
        return status(MopperExit::NoMainCfg);
    }
    if (window && switchGiven(arguments, "/SUPERCLEAN")) window->setCaption(QStringLiteral("Mopper SUPERCLEAN!!!1!1"));
    const bool forced = switchGiven(arguments, "/OVERRIDE");
    if (!forced && IsUserOnline(-1)) return status(MopperExit::NodesBusy);
    setForcedClean(forced);
    if (window && !switchGiven(arguments, "/QUIET")) window->showWindow();
    mb::setReplacedFilesKept(true);
    CleanDatabases();
    mb::releaseReplacedFiles();
    QCoreApplication::processEvents();
    return ended();
}

}  // namespace mopper
