// The network mail toss: packets and poll snippets left by the mail reader,
// the nodes and the network tools are handed to the board's tosser WEX.EXE.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <utility>

#include <QLocale>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/Clock.h"
#include "platform/AtomicFile.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "platform/PathState.h"
#include "platform/Process.h"
#include "platform/posix/AtomicFile.h"
#include "platform/FolderValue.h"
#include "platform/WholeFile.h"
#include "platform/SingleInstance.h"
#include "shared/FileSearch.h"
#include "server/jobs/BatchNames.h"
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

namespace {

// The code a poll batch ends with when it ran to its last line: anything
// else is a snippet that ended it before (EXIT, GOTO :EOF, a chain, a
// missing label).
constexpr int kRanThrough = 234;
// A toss still running after this long is told.
constexpr qint64 kLongSeconds = 600;

// A snippet the toss has claimed: ZK32T<nnn>.TSS.
const QRegularExpression& claimedForm() {
    static const QRegularExpression form(QStringLiteral("^ZK32T([0-9]{3})\\.TSS$"), QRegularExpression::CaseInsensitiveOption);
    return form;
}

QString runningFor(qint64 seconds) {
    const qint64 minutes = seconds / 60;
    return minutes >= 120 ? QStringLiteral("%1 hours %2 minutes").arg(minutes / 60).arg(minutes % 60)
                          : QStringLiteral("%1 minutes").arg(minutes);
}

}  // namespace

bool jobs::prepareToss(const QString& main, const QStringList& fresh, TossPlan& plan, QString& error) {
    const QString hostMain = plat::hostPath(main);
    if (hostMain.isEmpty()) {
        error = plat::pathFault(QStringLiteral("Cannot toss in"), main);
        return false;
    }
    auto host = [&hostMain](const QString& name) { return hostMain + QLatin1Char('/') + name; };
    const QString own = QStringLiteral(", a name of the network mail toss's own,");

    // What stands at the names the batch writes and is none of its files.
    for (const char* n : {"ZK32TOSS.BAT", "POLL.BAT", "POLLAGN.BAT", "POLLJOIN.TMP", "POLLEND.TMP"}) {
        const QString name = QString::fromLatin1(n);
        const QString what = strangerAt(host(name));
        if (what.isEmpty()) continue;
        QString told;
        if (!setAside(main, name, what + QStringLiteral(" at ") + plat::dosJoin(main, name) + own, told, error))
            return false;
        if (!told.isEmpty()) plan.told << told;
    }

    // The early ends the last toss noted, one name to a line.
    if (!plat::pathState(host(QStringLiteral("POLLEND.TMP"))).missing()) {
        QFile notes(host(QStringLiteral("POLLEND.TMP")));
        QString why;
        if (!plat::openFile(notes, QIODevice::ReadOnly, &why)) {
            error = plat::fileFault(QStringLiteral("Cannot read"), plat::dosJoin(main, QStringLiteral("POLLEND.TMP")), why);
            return false;
        }
        // (At most the first 64 KB: the notes are read as input.) Notes that
        // cannot be read stay, for the next toss, and this one does not start.
        const QByteArray bytes = notes.read(64 * 1024);
        if (notes.error() != QFileDevice::NoError) {
            error = plat::fileFault(QStringLiteral("Cannot read"), plat::dosJoin(main, QStringLiteral("POLLEND.TMP")),
                                    notes.errorString());
            return false;
        }
        notes.close();
        for (const QByteArray& line : plat::splitLineBytes(bytes)) {
            const QString name = plat::shownControls(QString::fromLatin1(line.trimmed().left(80)));
            if (name.isEmpty()) continue;
            plan.told << QStringLiteral("The poll snippet ") + name + QStringLiteral(" in ") + main +
                             QStringLiteral(" ended before its last line (an EXIT, a GOTO :EOF, a missing label or a "
                                            "batch started without CALL): what followed it in the snippet did not run");
        }
        if (!plat::removeFile(host(QStringLiteral("POLLEND.TMP")), error)) return false;
    }

    // A poll batch of a toss that did not end by itself (a kill, a
    // shutdown) runs once more; one cut short at that run too is set aside.
    if (!plat::pathState(host(QStringLiteral("POLLAGN.BAT"))).missing()) {
        QString told;
        if (!setAside(main, QStringLiteral("POLLAGN.BAT"),
                      QStringLiteral("The poll batch ") + plat::dosJoin(main, QStringLiteral("POLLAGN.BAT")) +
                          QStringLiteral(" was cut short at its run again (its toss did not end by itself): it does "
                                         "not run a third time,"),
                      told, error))
            return false;
        if (!told.isEmpty()) plan.told << told;
    }
    // It becomes POLLAGN.BAT in the batch, as that starts it: a toss that
    // never starts leaves it to the next one as it was.
    plan.rerun = !plat::pathState(host(QStringLiteral("POLL.BAT"))).missing();
    // A join a stopped toss left: its snippet is still claimed.
    if (!plat::removeFile(host(QStringLiteral("POLLJOIN.TMP")), error)) return false;

    // The snippets claimed before and not started, then the new ones. A
    // claimed name that is no file (a folder, a channel) is set aside.
    const QStringList names = QDir(hostMain).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                       QDir::Name | QDir::IgnoreCase);
    int last = 0;
    for (const QString& name : names) {
        const QRegularExpressionMatch m = claimedForm().match(name);
        if (!m.hasMatch()) continue;
        const QString what = strangerAt(host(name), true);
        if (!what.isEmpty()) {
            QString told;
            if (!setAside(main, name, what + QStringLiteral(" at ") + plat::dosJoin(main, name) + own, told, error))
                return false;
            if (!told.isEmpty()) plan.told << told;
            continue;
        }
        last = qMax(last, m.captured(1).toInt());
        plan.snippets << TossSnippet{name, name};
    }
    for (const QString& name : fresh) {
        QString claimed;
        while (++last <= 999) {
            claimed = QStringLiteral("ZK32T%1.TSS").arg(last, 3, 10, QLatin1Char('0'));
            if (plat::pathState(host(claimed)).missing()) break;  // (a link to nothing is there)
        }
        if (last > 999) break;  // the rest wait until these have run
        if (!plat::renameFile(host(name), host(claimed), error)) return false;
        plan.snippets << TossSnippet{claimed, name};
    }
    return true;
}

jobs::BatchText jobs::tossBatch(const QString& main, const TossPlan& plan, const QDateTime& now) {
    BatchText lines(now);
    lines.blank()
        .line(u"SET DSZLOG={}\\DSZ1.LOG", {main})
        .blank()
        .line(u"CD /D {}", {main})
        .line(u"WEX.EXE 0 /TOSS");
    // Each poll batch runs under an interpreter of its own: its EXIT ends
    // only itself, and what it changes of the folder or the environment
    // stays with it.
    // (A poll batch that cannot be renamed stays for the next toss, which
    // ends here: the joins below would write over it.)
    if (plan.rerun) {
        lines.line(u"CD /D {}", {main})
            .line(u"MOVE /Y POLL.BAT POLLAGN.BAT > NUL.|| GOTO Tossed")
            .line(u"CMD.EXE /C POLLAGN.BAT")
            .line(u"CD /D {}", {main})
            .line(u"DEL POLLAGN.BAT > NUL.");
    }
    const QString through = QString::number(kRanThrough);
    const QString beyond = QString::number(kRanThrough + 1);
    for (qsizetype i = 0; i < plan.snippets.size(); ++i) {
        const TossSnippet& s = plan.snippets[i];
        const QString n = QString::number(i + 1);
        // The join is made under a name of its own and becomes POLL.BAT only
        // whole; a join that failed (a full disk) leaves the snippet claimed
        // for the next toss, and this one ends here. The line end after the
        // snippet keeps a last line without one apart from the line that
        // marks the end.
        // (A command's failure is read from "||": ECHO leaves the level
        // as it found it.)
        lines.line(u"CD /D {}", {main})
            .line(u"IF NOT EXIST {name} GOTO Next{}", {s.file, n})
            .line(u"ECHO @ECHO OFF> POLLJOIN.TMP|| GOTO Tossed")
            .line(u"COPY POLLJOIN.TMP+{name} > NUL.|| GOTO Tossed", {s.file})
            .line(u"ECHO.>> POLLJOIN.TMP|| GOTO Tossed")
            .line(u"ECHO EXIT {} >> POLLJOIN.TMP|| GOTO Tossed", {through})
            .line(u"MOVE /Y POLLJOIN.TMP POLL.BAT > NUL.|| GOTO Tossed")
            // The snippet goes as it starts: from here on, a toss cut short
            // leaves it in POLL.BAT, run once more by the next toss.
            .line(u"DEL {name} > NUL.", {s.file})
            .line(u"CMD.EXE /C POLL.BAT")
            .line(u"IF NOT ERRORLEVEL {} GOTO Early{}", {through, n})
            .line(u"IF NOT ERRORLEVEL {} GOTO Ran{}", {beyond, n})
            .line(u":Early{}", {n})
            .line(u"CD /D {}", {main})
            .line(u"ECHO {}>> POLLEND.TMP", {s.shown})
            .line(u":Ran{}", {n})
            .line(u"CD /D {}", {main})
            .line(u"DEL POLL.BAT > NUL.")
            .line(u":Next{}", {n});
    }
    lines.line(u":Tossed")
        .line(u"CD /D {}", {main})
        .line(u"SET DSZLOG=")
        .line(u"DEL {path}\\ZK32TOSS.BAT > NUL.", {main})
        // (Its end is its own, not the last snippet's level.)
        .line(u"EXIT 0");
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
    // What a toss cut short or ended early left is the rest of that toss's
    // work: its poll batch, its claimed snippets, its notes.
    // (One listing of the folder, which says when it cannot be listed.)
    bool leftover = false;
    if (mainMapped) {
        QStringList left;
        if (!findFiles(mainFile(QStringLiteral("*.*")), left, error)) return cannotLook(error);
        for (const QString& host : std::as_const(left)) {
            const QString name = QFileInfo(host).fileName();
            leftover = leftover || claimedForm().match(name).hasMatch() ||
                       name.compare(QLatin1String("POLL.BAT"), Qt::CaseInsensitive) == 0 ||
                       name.compare(QLatin1String("POLLAGN.BAT"), Qt::CaseInsensitive) == 0 ||
                       name.compare(QLatin1String("POLLEND.TMP"), Qt::CaseInsensitive) == 0;
        }
    }
    due = due || leftover;
    tellOnce(true, unreadable, QString(), QString(), QString());
    if (!due) return;

    // One toss at a time: the running batch will hand the tosser what is
    // there, and a second one would toss the same packets at the same time.
    // The board's toss lock, which the batch holds with everything it
    // starts, tells it across the server's restarts.
    const QString batch = mainFile(QStringLiteral("ZK32TOSS.BAT"));
    const QDateTime now = plat::Clock::now();
    if (!mainMapped || !jobs::tossBatch(main, {}, now).refusal().isEmpty()) {
        // A main directory that names no place here, or that no batch line
        // can carry: the batch writer refuses it, naming the value as the
        // sysop wrote it, before anything is made there.
        const QString refusal = jobs::tossBatch(main, {}, now).refusal();
        return fail(QStringLiteral("ZK32TOSS.BAT: ") +
                    (refusal.isEmpty() ? plat::pathFault(QStringLiteral("Cannot write"), batch) : refusal));
    }
    const QString lockDos = mainFile(QStringLiteral("ZK32TOSS.LCK"));
    const QString lockHost = plat::hostPath(lockDos);
    if (lockHost.isEmpty()) return fail(plat::pathFault(QStringLiteral("Cannot lock"), lockDos));
    auto runsLong = [&] {
        // The toss's start as it stamped its lock (the lock's time when the
        // stamp cannot be read).
        QDateTime since;
        QFile stamp(lockHost);
        if (plat::openFile(stamp, QIODevice::ReadOnly))
            since = QDateTime::fromString(QString::fromLatin1(stamp.read(64).trimmed()), Qt::ISODate);
        if (!since.isValid()) since = QFileInfo(lockHost).lastModified();
        const qint64 seconds = since.isValid() ? since.secsTo(plat::Clock::now()) : -1;
        if (seconds < kLongSeconds) return;
        tellOnce(false, QStringLiteral("toss runs long ") + plat::boardPath(lockHost) + QLatin1Char(' ') + since.toString(Qt::ISODate),
                 QStringLiteral("TossNetworkMail"), QStringLiteral("frmMain"),
                 QStringLiteral("The network mail toss started at ") +
                     QLocale::c().toString(since, QStringLiteral("HH:mm:ss 'on' MM-dd-yyyy")) +
                     QStringLiteral(" still runs after ") + runningFor(seconds) +
                     QStringLiteral(" (") + mainFile(QStringLiteral("ZK32TOSS.BAT")) +
                     QStringLiteral("): a poll snippet or the tosser may hang; no other toss starts until it ends"));
    };
    if (toss_.ok() && plat::isSameProcessAlive(toss_.pid, toss_.startTime)) return runsLong();
    // A lock file that is none of the toss's own is set aside first.
    if (const QString what = jobs::strangerAt(lockHost); !what.isEmpty()) {
        QString told;
        if (!jobs::setAside(main, QStringLiteral("ZK32TOSS.LCK"),
                      what + QStringLiteral(" at ") + lockDos + QStringLiteral(", a name of the network mail toss's own,"),
                      told, error))
            return fail(error);
        if (!told.isEmpty()) ErrorLog(QStringLiteral("TossNetworkMail"), ProgramVersion, QStringLiteral("frmMain"), told);
    }
    plat::LockFile tossLock;
    bool busy = false;
    if (!tossLock.lockWithin(lockHost, plat::LockFile::Mode::Exclusive, 0, &error, &busy)) {
        if (busy) return runsLong();
        return fail(plat::fileFault(QStringLiteral("Cannot lock"), lockDos, error));
    }

    jobs::TossPlan plan;
    const bool prepared = jobs::prepareToss(main, snippets, plan, error);
    for (const QString& line : std::as_const(plan.told))
        ErrorLog(QStringLiteral("TossNetworkMail"), ProgramVersion, QStringLiteral("frmMain"), line);
    if (!prepared) return fail(error);
    // Nothing to run but what the tosser finds: a toss only when it finds
    // any (the notes of the last toss alone start none).
    bool packets = spooled;
    for (const char* name : {"SPOOL.NET", "DISTRIB.NET", "LOCAL.NET"}) {
        bool there = false;
        if (!fileThere(datFile(QString::fromLatin1(name)), there, error)) return cannotLook(error);
        packets = packets || there;
    }
    if (!packets && !plan.rerun && plan.snippets.isEmpty()) return;

    const jobs::BatchText lines = jobs::tossBatch(main, plan, now);
    if (!jobs::writeBatchFile(batch, lines, error)) return fail(QStringLiteral("ZK32TOSS.BAT: ") + error);
    // The start's stamp, for the running time of a toss that runs long
    // (the lock's own time serves when it cannot be written).
    const int fd = tossLock.descriptor();
    const QByteArray stamp = now.toString(Qt::ISODate).toLatin1() + "\r\n";
    if (fd >= 0 && ::ftruncate(fd, 0) == 0) {
        // (What the write answers changes nothing: without the stamp the
        // lock's own time serves.)
        (void)::pwrite(fd, stamp.constData(), size_t(stamp.size()), 0);
    }
    jobs::BatchStart started;
    {
        const jobs::HandOver handOver(fd);
        started = startBatch(batch);
    }
    if (!started.ok()) return fail(QStringLiteral("ZK32TOSS.BAT: ") + started.error);
    tellOnce(true, tossing, QString(), QString(), QString());
    toss_ = started;
}
