#pragma once
// Boards for the cleaner's tests: the board's records put together from
// their layouts, the real Mopper run as a process, and whole folders
// compared byte for byte.
#include <QCoreApplication>
#include <QDirIterator>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <optional>
#include <unistd.h>

#include <gtest/gtest.h>

#include "shared/RecordsDatabase.h"
#include "shared/RecordsStatus.h"
#include "tests/common/Accounts.h"
#include "tests/common/BaseFixture.h"
#include "tests/common/BoardPaths.h"
#include "tests/common/FaultSweep.h"
#include "tests/common/TempBoard.h"

namespace cleanfix {

// USERFILE.DAT with one user per level (user 1 first).
inline void writeUsers(const TempBoard& b, const QList<qint16>& levels) {
    QByteArray all;
    for (qsizetype i = 0; i < levels.size(); ++i) {
        User u = rec::freshRecord<User>();
        u.handle = QStringLiteral("User %1").arg(i + 1);
        u.securitylevel = levels[i];
        all += rec::encodeRecord(u);
    }
    b.write("dat/USERFILE.DAT", all);
}

inline void writeMainCfg(const TempBoard& b, qint16 mailholdtime, qint16 maxchannelno) {
    MainCfg m = rec::freshRecord<MainCfg>();
    m.bbsname = QStringLiteral("Test Board");
    m.mailholdtime = mailholdtime;
    m.maxchannelno = maxchannelno;
    b.write("main/MAIN.CFG", rec::encodeRecord(m));
}

// CONTROL.DAT: one status per node from node 0 on.
inline void writeNodes(const TempBoard& b, const QStringList& statuses) {
    QByteArray all;
    for (const QString& s : statuses) {
        Node n = idleNode(0);
        n.status = s;
        all += rec::encodeRecord(n);
    }
    b.write("control/CONTROL.DAT", all);
}

inline DatabaseCfg base(const QString& name, const QString& kind, qint16 isPrivate = 0, qint16 maxmsg = 0) {
    DatabaseCfg d = rec::freshRecord<DatabaseCfg>();
    d.DbFilename = name;
    d.DbDesc = name + QStringLiteral(" area");
    d.DbKind = kind;
    d.DbPrivate = isPrivate;
    d.DbMaxmsg = maxmsg;
    return d;
}

inline void writeDatabaseCfg(const TempBoard& b, const QList<DatabaseCfg>& bases) {
    QByteArray all;
    for (const DatabaseCfg& d : bases) all += rec::encodeRecord(d);
    b.write("main/DATABASE.CFG", all);
}

// Every file below a folder of the board, by relative path, but the lock
// files (NAME.LCK, empty), which every holder of a lock may make.
inline QMap<QString, QByteArray> files(const TempBoard& b, const QString& folder = {}) {
    QMap<QString, QByteArray> out;
    const QString root = folder.isEmpty() ? b.root() : b.path(folder);
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        if (p.endsWith(QLatin1String(".LCK"))) continue;
        QFile f(p);
        f.open(QIODevice::ReadOnly);
        out.insert(p.mid(root.size() + 1), f.readAll());
    }
    return out;
}

// The environment Mopper runs in for the tests: the clock at `clock`, zone
// UTC, the C locale, no display, and the session folder `runtime`.
inline QProcessEnvironment mopperEnv(const QString& clock, const QString& runtime) {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    if (clock.isEmpty()) e.remove("ZELK_CLOCK");
    else e.insert("ZELK_CLOCK", clock);
    e.insert("TZ", "UTC");
    e.insert("LC_ALL", "C.UTF-8");
    e.insert("LANG", "C.UTF-8");
    e.insert("QT_QPA_PLATFORM", "offscreen");
    e.insert("XDG_RUNTIME_DIR", runtime);
    return e;
}

inline QString mopperProgram() {
    QString bin = qEnvironmentVariable("ZELK_BIN");
    if (bin.isEmpty()) bin = QCoreApplication::applicationDirPath();
    return bin + QStringLiteral("/Mopper");
}

// The Mopper program, started in the board's main directory with the clock
// at `clock`, zone UTC, the C locale and a session folder of its own (or
// the one given); as the account `as` when one is given (the session folder
// of its own is then that account's, and so is the copy of the program that
// account runs, made there).
inline int runMopper(const TempBoard& b, const QStringList& args,
                     const QString& clock = QStringLiteral("2026-12-14T05:48:06"), const QString& runtime = {},
                     std::optional<accounts::Account> as = {}) {
    QTemporaryDir own;
    QProcess p;
    QString program = mopperProgram();
    if (as) {
        program = accounts::reachableCopy(program, own.path() + QStringLiteral("/bin"));
        if (program.isEmpty()) return -996;
        if (!accounts::giveTree(own.path(), *as)) return -997;
        p.setChildProcessModifier([who = *as] {
            if (!accounts::dropTo(who)) ::_exit(126);
        });
    }
    p.setProcessEnvironment(mopperEnv(clock, runtime.isEmpty() ? own.path() : runtime));
    p.setWorkingDirectory(b.path("main"));
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program, args);
    if (!p.waitForFinished(120000)) return -999;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -998;
}

// The heading DAYSTATS.LOG begins with.
inline const QByteArray kDayStatsHeader = "Date   Day #  Calls  Nets  Posts Email D/Ls  U/Ls   Active Idle Duty Cycle";

// A file below `root` (its folder made), whole.
inline void putFile(const QString& root, const QString& rel, const QByteArray& bytes) {
    const QString file = root + QLatin1Char('/') + rel;
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size()) << file.toStdString();
}

// A board on drive C, its folders named C:\<folder> in SYSPATHS.CFG, so a
// copy of it anywhere is the same board; with a day of all four log
// families: BBS.LOG with three generations, NETWORK.LOG with one, FIDO.LOG
// with none, UUCP.LOG missing with two.
inline void dayBoard(const QString& root) {
    for (const char* f : {"main", "script", "dat", "spare", "txt", "control", "temp", "db", "sysop", "fdx"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(f));
    putFile(root, "main/SYSPATHS.CFG", rec::encodeRecord(boardSysPaths(QStringLiteral("C:\\"))));
    MainCfg m = rec::freshRecord<MainCfg>();
    m.maxchannelno = 2;
    putFile(root, "main/MAIN.CFG", rec::encodeRecord(m));
    putFile(root, "dat/BBS.LOG", "b-today\r\n");
    putFile(root, "dat/BBSLOG.1", "b1\r\n");
    putFile(root, "dat/BBSLOG.2", "b2\r\n");
    putFile(root, "dat/BBSLOG.3", "b3\r\n");
    putFile(root, "dat/NETWORK.LOG", "n-today\r\n");
    putFile(root, "dat/NETLOG.1", "n1\r\n");
    putFile(root, "dat/FIDO.LOG", "f-today\r\n");
    putFile(root, "dat/UUCPLOG.1", "u1\r\n");
    putFile(root, "dat/UUCPLOG.2", "u2\r\n");
    putFile(root, "dat/CALLERS.LST", "caller\r\n");
    putFile(root, "dat/NETCALLS.LST", "netcaller\r\n");
    putFile(root, "dat/DAYSTATS.LOG", kDayStatsHeader + "\r\nday1\r\n");
    StatKorbDat s;
    for (int k = 0; k < 22; ++k) s.c[size_t(k)] = 10 + k;
    putFile(root, "dat/STATKORB.DAT", rec::encodeRecord(s));
}

// Mopper on a day's board below `root` (drive C), with a session folder of
// its own in `session`.
inline faults::Job dailyJob(const QString& root, const QString& session, const QStringList& args = {"/DAILY"}) {
    faults::Job j;
    j.program = mopperProgram();
    j.args = args;
    j.workDir = root + QStringLiteral("/main");
    QDir().mkpath(session);
    j.env.insert("ZELK_DRIVE_C", root);
    j.env.insert("ZELK_CLOCK", QStringLiteral("2026-12-14T05:48:06"));
    j.env.insert("TZ", "UTC");
    j.env.insert("LC_ALL", "C.UTF-8");
    j.env.insert("LANG", "C.UTF-8");
    j.env.insert("QT_QPA_PLATFORM", "offscreen");
    j.env.insert("XDG_RUNTIME_DIR", session);
    j.timeoutMs = 60000;
    return j;
}

// A board with two bases to pack, each with a deleted message: EMAIL
// without pointers, GENERAL with them; messages dated `now`.
inline void packBoard(const TempBoard& b, qint32 now) {
    using fixture::Msg;
    writeUsers(b, {255, 10, 10});
    writeMainCfg(b, 30, 1);
    writeNodes(b, {"Local sysop", "Waiting..."});
    fixture::writeBase(b, "EMAIL",
                       {Msg("to two", 0, 1, 2, now), Msg("gone", 1, 1, 2, now), Msg("to the sysop", 0, 2, 1, now)});
    QList<Msg> general;
    for (int i = 1; i <= 5; ++i) general << Msg("general " + QByteArray::number(i), i == 2 || i == 4 ? 1 : 0);
    fixture::writeBase(b, "GENERAL", general);
    b.write("db/GENERAL.QSC", fixture::pointers({5, 2, 3}));
    writeDatabaseCfg(b, {base("GENERAL", "M")});
    QDir().mkpath(b.path("run"));
}

// Mopper's /SUPERCLEAN /QUIET on the board, its session folder the board's
// `run`.
inline faults::Job supercleanJob(const TempBoard& b) {
    faults::Job j;
    j.program = mopperProgram();
    j.args = {"/SUPERCLEAN", "/QUIET"};
    j.workDir = b.path("main");
    j.env = mopperEnv(QStringLiteral("2026-12-14T05:48:06"), b.root() + "/run");
    return j;
}

}  // namespace cleanfix
