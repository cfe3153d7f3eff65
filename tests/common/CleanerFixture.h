#pragma once
// Boards for the cleaner's tests: the board's records put together from
// their layouts, the real Mopper run as a process, and whole folders
// compared byte for byte.
#include <QDirIterator>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <optional>
#include <unistd.h>

#include "shared/RecordsDatabase.h"
#include "shared/RecordsStatus.h"
#include "tests/common/Accounts.h"
#include "tests/common/BaseFixture.h"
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

}  // namespace cleanfix
