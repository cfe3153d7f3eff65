// The network mail toss: packets and poll snippets left by the mail reader,
// the nodes and the network tools are handed to the board's tosser WEX.EXE.
#include <QFile>
#include <QFileInfo>

#include "platform/Clock.h"
#include "platform/AtomicFile.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "platform/Process.h"
#include "platform/SingleInstance.h"
#include "server/jobs/TimedJobs.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"

namespace {

// Deletes the board file when it exists and is empty. False when an empty
// file could not be deleted.
bool removeIfEmpty(const QString& dosPath, QString& error) {
    const QString host = plat::hostPath(dosPath);
    if (host.isEmpty()) return true;
    const QFileInfo fi(host);
    if (!fi.isFile() || fi.size() != 0) return true;
    return plat::removeFile(host, error);
}

}  // namespace

void TimedJobs::TossNetworkMail() {
    const QString main = boardDir(BoardDir::Main);
    const QString dat = boardDir(BoardDir::Dat);
    auto datFile = [&dat](const QString& name) { return plat::dosJoin(dat, name); };
    auto mainFile = [&main](const QString& name) { return plat::dosJoin(main, name); };
    auto fail = [](const QString& description) {
        ErrorLog(QStringLiteral("TossNetworkMail"), ProgramVersion, QStringLiteral("frmMain"), description);
    };

    QString error;
    // The mail reader appends to the spools under this lock: holding it while
    // empty spools are removed keeps a message appended at that moment from
    // going with the file.
    // (Taken only when there is a spool, so an idle board gets no lock file.)
    plat::LockFile spoolLock;
    if (CheckFileExists(datFile(QStringLiteral("SPOOL*.NET")), true)) {
        const QString lockHost = plat::hostPath(datFile(QStringLiteral("SPOOL.LCK")));
        if (lockHost.isEmpty() || !spoolLock.lock(lockHost, plat::LockFile::Mode::Exclusive, true, &error))
            return fail(plat::fileFault(QStringLiteral("Cannot lock"), lockHost.isEmpty() ? datFile(QStringLiteral("SPOOL.LCK")) : lockHost,
                                        lockHost.isEmpty() ? QStringLiteral("Path not found") : error));
    }
    for (const char* name : {"LOCAL.NET", "DISTRIB.NET", "SPOOL.NET"}) {
        if (!removeIfEmpty(datFile(QString::fromLatin1(name)), error)) return fail(error);
    }
    for (int d = 0; d <= 9; ++d) {
        if (!CheckFileExists(datFile(QStringLiteral("SPOOL?.NET")), true)) break;
        if (!removeIfEmpty(datFile(QStringLiteral("SPOOL%1.NET").arg(d)), error)) return fail(error);
    }
    for (int d = 0; d <= 9; ++d) {
        if (!CheckFileExists(mainFile(QStringLiteral("POLL?.NET")), true)) break;
        if (!removeIfEmpty(mainFile(QStringLiteral("POLL%1.NET").arg(d)), error)) return fail(error);
    }
    spoolLock.unlock();

    const bool due = CheckFileExists(mainFile(QStringLiteral("POLL?.NET")), true) ||
                     CheckFileExists(datFile(QStringLiteral("SPOOL?.NET")), true) ||
                     CheckFileExists(datFile(QStringLiteral("SPOOL.NET"))) ||
                     CheckFileExists(datFile(QStringLiteral("DISTRIB.NET"))) ||
                     CheckFileExists(datFile(QStringLiteral("LOCAL.NET")));
    if (!due) return;

    // One toss at a time: the running batch will hand the tosser what is
    // there, and a second one would toss the same packets at the same time.
    if (toss_.ok() && plat::isSameProcessAlive(toss_.pid, toss_.startTime)) return;

    const QString batch = mainFile(QStringLiteral("ZK32TOSS.BAT"));
    jobs::BatchText lines(plat::Clock::now());
    lines.blank()
        .line(u"SET DSZLOG={}\\DSZ1.LOG", {main})
        .blank()
        .line(u"CD /D {}", {main})
        .line(u"WEX.EXE 0 /TOSS")
        .line(u"ECHO @ECHO OFF > POLL.BAT")
        .line(u"FOR %%T IN (POLL?.NET) DO COPY POLL.BAT+%%T")
        .line(u"DEL POLL?.NET > NUL.")
        .line(u"CALL POLL.BAT")
        .line(u"DEL POLL.BAT > NUL.")
        .line(u"CD /D {}", {main})
        .line(u"SET DSZLOG=")
        .line(u"DEL {path}\\ZK32TOSS.BAT > NUL.", {main})
        .line(u"EXIT");
    if (!jobs::writeBatchFile(batch, lines, error)) return fail(QStringLiteral("ZK32TOSS.BAT: ") + error);
    const jobs::BatchStart started = startBatch(batch);
    if (!started.ok()) return fail(QStringLiteral("ZK32TOSS.BAT: ") + started.error);
    toss_ = started;
}
