// The network mail toss: packets and poll snippets left by the mail reader,
// the nodes and the network tools are handed to the board's tosser WEX.EXE.
#include <QFile>
#include <QFileInfo>
#include <utility>

#include "platform/Clock.h"
#include "platform/AtomicFile.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "platform/Process.h"
#include "platform/SingleInstance.h"
#include "shared/FileSearch.h"
#include "server/jobs/TimedJobs.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/FaultOnce.h"
#include "shared/Globals.h"

namespace {

// Deletes the board file when it exists and is empty. False, with `error`
// naming the file, when an empty file could not be deleted or the file
// cannot be looked at.
bool removeIfEmpty(const QString& dosPath, QString& error) {
    switch (boardFileState(dosPath, error)) {
    case BoardFile::Missing: return true;
    case BoardFile::Unreadable: return false;
    case BoardFile::Present: break;
    }
    const QString host = plat::hostPath(dosPath);
    if (QFileInfo(host).size() != 0) return true;
    return plat::removeFile(host, error);
}

// Whether any file matches the pattern; false with `error` when its folder
// cannot be searched. A folder value that names no place on this host (a
// control byte in it) holds none here: the batch writer refuses it, naming
// the value as the sysop wrote it.
bool anyFile(const QString& dosPattern, bool& any, QString& error) {
    any = false;
    if (!plat::resolveDosPath(folderOf(dosPattern)).ok()) return true;
    QStringList found;
    if (!findFiles(dosPattern, found, error)) return false;
    any = !found.isEmpty();
    return true;
}

}  // namespace

jobs::BatchText jobs::tossBatch(const QString& main, const QStringList& snippets, const QDateTime& now) {
    BatchText lines(now);
    lines.blank()
        .line(u"SET DSZLOG={}\\DSZ1.LOG", {main})
        .blank()
        .line(u"CD /D {}", {main})
        .line(u"WEX.EXE 0 /TOSS")
        // A joined batch is there only while its snippets are (they go after
        // its run): one a stopped toss left is run, not replaced. Its
        // snippets still here run again below.
        .line(u"IF EXIST POLL.BAT CALL POLL.BAT")
        .line(u"CD /D {}", {main})
        .line(u"IF EXIST POLL.BAT DEL POLL.BAT > NUL.");
    if (!snippets.isEmpty()) {
        // The join is made under a name of its own and becomes POLL.BAT
        // only whole: a stop halfway leaves no half a snippet to be run.
        // A snippet that could not be joined (a full disk) is not marked
        // and stays for the next toss; the joins say nothing on success.
        lines.line(u"ECHO @ECHO OFF > POLLJOIN.TMP");
        for (qsizetype i = 0; i < snippets.size(); ++i) {
            const QString n = QString::number(i + 1);
            lines.line(u"SET ZK32POLL{}=", {n})
                .line(u"COPY POLLJOIN.TMP+{name} > NUL.", {snippets[i]})
                .line(u"IF NOT ERRORLEVEL 1 SET ZK32POLL{}=1", {n});
        }
        lines.line(u"MOVE /Y POLLJOIN.TMP POLL.BAT > NUL.")
            .line(u"IF ERRORLEVEL 1 GOTO Tossed")
            .line(u"CALL POLL.BAT")
            .line(u"CD /D {}", {main})
            .line(u"DEL POLL.BAT > NUL.");
        // Each snippet goes once the batch that ran it has returned.
        for (qsizetype i = 0; i < snippets.size(); ++i)
            lines.line(u"IF DEFINED ZK32POLL{} DEL {name} > NUL.", {QString::number(i + 1), snippets[i]});
        lines.line(u":Tossed");
    }
    lines.line(u"CD /D {}", {main})
        .line(u"SET DSZLOG=")
        .line(u"DEL {path}\\ZK32TOSS.BAT > NUL.", {main})
        .line(u"EXIT");
    return lines;
}

void TimedJobs::TossNetworkMail() {
    const QString main = boardDir(BoardDir::Main);
    const QString dat = boardDir(BoardDir::Dat);
    auto datFile = [&dat](const QString& name) { return plat::dosJoin(dat, name); };
    auto mainFile = [&main](const QString& name) { return plat::dosJoin(main, name); };
    // A toss that fails fails again at the next minute's: told once, until
    // a toss starts (once for the folders it fails in: other folders are
    // another failure).
    const QString tossing = QStringLiteral("toss the network mail in ") + main + QLatin1Char('\n') + dat;
    auto fail = [&tossing](const QString& description) {
        tellOnce(false, tossing, QStringLiteral("TossNetworkMail"), QStringLiteral("frmMain"), description);
    };
    // A folder or spool that cannot be looked at comes back at every toss:
    // one line for it until it can be looked at again.
    const QString unreadable = QStringLiteral("toss look in ") + main + QLatin1Char('\n') + dat;
    auto cannotLook = [&unreadable](const QString& description) {
        tellOnce(false, unreadable, QStringLiteral("TossNetworkMail"), QStringLiteral("frmMain"), description);
    };

    // A wait for the spool's lock runs the timers meanwhile: a toss that
    // comes up inside it leaves the work to the one under way, so the waits
    // never pile up one inside another.
    static bool underWay = false;
    if (underWay) return;
    underWay = true;
    const struct Over {
        ~Over() { underWay = false; }
    } over;

    QString error;
    bool spools = false;
    if (!anyFile(datFile(QStringLiteral("SPOOL*.NET")), spools, error)) return cannotLook(error);
    // The mail reader appends to the spools under this lock: holding it while
    // empty spools are removed keeps a message appended at that moment from
    // going with the file.
    // (Taken only when there is a spool, so an idle board gets no lock file.)
    plat::LockFile spoolLock;
    if (spools) {
        const QString lockHost = plat::hostPath(datFile(QStringLiteral("SPOOL.LCK")));
        if (lockHost.isEmpty())
            return fail(plat::pathFault(QStringLiteral("Cannot lock"), datFile(QStringLiteral("SPOOL.LCK"))));
        if (!spoolLock.lock(lockHost, plat::LockFile::Mode::Exclusive, true, &error))
            return fail(plat::fileFault(QStringLiteral("Cannot lock"), lockHost, error));
    }
    for (const char* name : {"LOCAL.NET", "DISTRIB.NET", "SPOOL.NET"}) {
        if (!removeIfEmpty(datFile(QString::fromLatin1(name)), error)) return cannotLook(error);
    }
    for (int d = 0; d <= 9; ++d) {
        if (!removeIfEmpty(datFile(QStringLiteral("SPOOL%1.NET").arg(d)), error)) return cannotLook(error);
    }
    bool polls = false;
    if (!anyFile(mainFile(QStringLiteral("POLL?.NET")), polls, error)) return cannotLook(error);
    for (int d = 0; polls && d <= 9; ++d) {
        if (!removeIfEmpty(mainFile(QStringLiteral("POLL%1.NET").arg(d)), error)) return cannotLook(error);
    }
    spoolLock.unlock();

    // The snippets by name, in the order a listing gives them. One whose
    // name the batch cannot carry as written (a double quote, a wildcard, a
    // control character) would be read as another file, or not at all: it
    // stays where it is, said once while it is there, and starts no toss.
    // (A main directory that names no place here holds none: the batch
    // writer refuses it, naming the value as the sysop wrote it.)
    const bool mainMapped = plat::resolveDosPath(main).ok();
    QStringList found;
    if (mainMapped && !findFiles(mainFile(QStringLiteral("POLL?.NET")), found, error))
        return cannotLook(error);
    QStringList snippets, untossable;
    for (const QString& host : found) {
        const QString name = QFileInfo(host).fileName();
        const QString why = jobs::batchNameRefusal(name);
        if (why.isEmpty()) {
            snippets << name;
            continue;
        }
        const QString key = QStringLiteral("toss the poll snippet ") + host;
        untossable << key;
        tellOnce(false, key, QStringLiteral("TossNetworkMail"), QStringLiteral("frmMain"),
                 QStringLiteral("A poll snippet in ") + main + QStringLiteral(" is left untossed: ") + why);
    }
    for (const QString& key : std::as_const(untossable_))
        if (!untossable.contains(key)) tellOnce(true, key, QString(), QString(), QString());
    untossable_ = untossable;

    bool due = !snippets.isEmpty();
    bool spooled = false;
    if (!anyFile(datFile(QStringLiteral("SPOOL?.NET")), spooled, error)) return cannotLook(error);
    due = due || spooled;
    for (const char* name : {"SPOOL.NET", "DISTRIB.NET", "LOCAL.NET"}) {
        bool there = false;
        if (!fileThere(datFile(QString::fromLatin1(name)), there, error)) return cannotLook(error);
        due = due || there;
    }
    // A joined batch a stopped toss left is the rest of that toss's work.
    bool leftover = false;
    if (mainMapped && !fileThere(mainFile(QStringLiteral("POLL.BAT")), leftover, error)) return cannotLook(error);
    due = due || leftover;
    tellOnce(true, unreadable, QString(), QString(), QString());
    if (!due) return;

    // One toss at a time: the running batch will hand the tosser what is
    // there, and a second one would toss the same packets at the same time.
    if (toss_.ok() && plat::isSameProcessAlive(toss_.pid, toss_.startTime)) return;

    const QString batch = mainFile(QStringLiteral("ZK32TOSS.BAT"));
    const jobs::BatchText lines = jobs::tossBatch(main, snippets, plat::Clock::now());
    if (!jobs::writeBatchFile(batch, lines, error)) return fail(QStringLiteral("ZK32TOSS.BAT: ") + error);
    const jobs::BatchStart started = startBatch(batch);
    if (!started.ok()) return fail(QStringLiteral("ZK32TOSS.BAT: ") + started.error);
    tellOnce(true, tossing, QString(), QString(), QString());
    toss_ = started;
}
