// The exit status of Ferro and Mopper, started for real: every start they
// refuse and every run that fails ends with a status other than 0, as the
// server's do, so the batch file or sysop that started them can tell. A
// missing SYSPATHS.CFG keeps Mopper silent; an error log Mopper cannot
// write is told on its error output instead.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <functional>

#include "shared/Record.h"
#include "shared/RecordsCore.h"
#include "shared/RecordsStatus.h"
#include "tests/common/Headless.h"
#include "tests/common/ServerBoard.h"

namespace {

struct Program {
    const char* name;
    const char* binary;
    QStringList args;
};

const Program kMopperDaily{"MopperDaily", "Mopper", {QStringLiteral("/DAILY")}};
const Program kMopperClean{"MopperSuperclean", "Mopper", {QStringLiteral("/SUPERCLEAN"), QStringLiteral("/QUIET")}};
const Program kFerro{"Ferro", "Ferro", {}};

void changeTable(ServerBoard& b, const std::function<void(SysPathsCfg&)>& change) {
    SysPathsCfg p = rec::decodeRecord<SysPathsCfg>(b.read(QStringLiteral("main/SYSPATHS.CFG")));
    change(p);
    b.write(QStringLiteral("main/SYSPATHS.CFG"), rec::encodeRecord(p));
}

struct Row {
    const char* name;
    std::vector<Program> programs;
    std::function<void(ServerBoard&)> spoil;
    int status;
    const char* logged;  // in main/Z32ERROR.LOG; nullptr: no log is written
    const char* said;    // on the error output; nullptr: nothing at all
    const char* driveQ = nullptr;  // ZELK_DRIVE_Q, below the board's folder; nullptr: unset
};

TEST(RefusalStatus, FerroAndMopperEndNonZeroWhenTheyRefuseOrFail) {
    const std::vector<Row> rows = {
        {"an intact board", {kMopperDaily, kMopperClean}, [](ServerBoard&) {}, 0, nullptr, nullptr},
        {"a run that fails", {kMopperDaily},
         [](ServerBoard& b) { QFile::remove(b.path(QStringLiteral("dat"), QStringLiteral("STATKORB.DAT"))); }, 5,
         "STATKORB.DAT: No such file or directory; nothing was rotated and the day was not closed", nullptr},
        {"no SYSPATHS.CFG", {kMopperDaily, kMopperClean},
         [](ServerBoard& b) { QFile::remove(b.path(QStringLiteral("main"), QStringLiteral("SYSPATHS.CFG"))); }, 1,
         nullptr, nullptr},
        {"no SYSPATHS.CFG", {kFerro},
         [](ServerBoard& b) { QFile::remove(b.path(QStringLiteral("main"), QStringLiteral("SYSPATHS.CFG"))); }, 1,
         nullptr, "SYSPATHS.CFG was not found! Exiting..."},
        {"a blank main entry", {kMopperDaily, kMopperClean, kFerro},
         [](ServerBoard& b) { changeTable(b, [](SysPathsCfg& p) { p.main = QStringLiteral("\t"); }); }, 1,
         "SYSPATHS.CFG names no main directory: its main entry is blank.", nullptr},
        {"a double quote in an entry", {kMopperDaily, kMopperClean, kFerro},
         [](ServerBoard& b) {
             changeTable(b, [&](SysPathsCfg& p) { p.txt = b.root() + QStringLiteral("/t\"xt"); });
         },
         1, "holds a double quote", nullptr},
        {"a main entry on a drive not mapped", {kMopperDaily, kMopperClean, kFerro},
         [](ServerBoard& b) { changeTable(b, [](SysPathsCfg& p) { p.main = QStringLiteral("Q:\\MAIN"); }); }, 1,
         "The main directory of SYSPATHS.CFG, Q:\\MAIN, lies on drive Q:, which is not mapped", nullptr},
        // A drive set to a folder that is not there is no drive either.
        {"a main entry on a drive mapped to a folder that is not there", {kMopperDaily, kMopperClean, kFerro},
         [](ServerBoard& b) { changeTable(b, [](SysPathsCfg& p) { p.main = QStringLiteral("Q:\\MAIN"); }); }, 1,
         "The main directory of SYSPATHS.CFG, Q:\\MAIN, lies on drive Q:, which is not mapped: ZELK_DRIVE_Q=", nullptr,
         "/gone"},
        {"an error log that cannot be written", {kMopperDaily, kMopperClean},
         [](ServerBoard& b) {
             changeTable(b, [](SysPathsCfg& p) { p.main.clear(); });
             QDir().mkpath(b.path(QStringLiteral("main"), QStringLiteral("Z32ERROR.LOG")));
         },
         1, nullptr, "Z32ERROR.LOG cannot be written"},
        {"no MAIN.CFG", {kMopperClean},
         [](ServerBoard& b) { QFile::remove(b.path(QStringLiteral("main"), QStringLiteral("MAIN.CFG"))); }, 2,
         "MAIN.CFG could not be read; nothing was cleaned", nullptr},
        // Something other than the copy's own lock at its name: said, and
        // nothing run (never taken for another copy running).
        {"a link at the copy's lock", {kMopperDaily, kMopperClean},
         [](ServerBoard& b) { QFile::link(b.root() + QStringLiteral("/nowhere"), b.runtimeDir() + QStringLiteral("/Mopper.lock")); },
         3, "Mopper.lock: a link stands in its place", nullptr},
        {"a link at the copy's lock", {kFerro},
         [](ServerBoard& b) { QFile::link(b.root() + QStringLiteral("/nowhere"), b.runtimeDir() + QStringLiteral("/Ferro.lock")); },
         1, nullptr, "Ferro.lock: a link stands in its place"},
        {"a node in use", {kMopperClean},
         [](ServerBoard& b) {
             (void)b;
             qint16 flag = 0;
             Node busy = idleNode(0);
             busy.status = QStringLiteral("Reading mail");
             PutControlDat(1, busy, flag);
         },
         4, nullptr, nullptr},
    };
    for (const Row& row : rows) {
        for (const Program& program : row.programs) {
            SCOPED_TRACE(std::string(row.name) + ", " + program.name);
            ServerBoard board;
            board.prepareForServer();
            board.write(QStringLiteral("dat/STATKORB.DAT"), rec::encodeRecord(StatKorbDat{}));
            row.spoil(board);
            QProcessEnvironment env = headlessEnvironment(board.runtimeDir());
            env.insert(QStringLiteral("HOME"), board.runtimeDir());
            env.remove(QStringLiteral("ZELK_DRIVE_Q"));
            if (row.driveQ) env.insert(QStringLiteral("ZELK_DRIVE_Q"), board.root() + QLatin1String(row.driveQ));
            QProcess p;
            p.setProcessEnvironment(env);
            p.setWorkingDirectory(board.path(QStringLiteral("main")));
            p.start(ServerBoard::binDir() + QLatin1Char('/') + QLatin1String(program.binary), program.args);
            ASSERT_TRUE(p.waitForStarted(30000));
            if (!endsWithin(p, 60000)) ADD_FAILURE() << "the program ran on";
            const QByteArray err = p.readAllStandardError();
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p.exitCode(), row.status) << err.toStdString();
            const QString log = board.path(QStringLiteral("main"), QStringLiteral("Z32ERROR.LOG"));
            const QByteArray logged = QFileInfo(log).isFile() ? board.read(QStringLiteral("main/Z32ERROR.LOG")) : QByteArray();
            if (row.logged)
                EXPECT_TRUE(logged.contains(row.logged)) << logged.toStdString() << err.toStdString();
            else
                EXPECT_TRUE(logged.isEmpty()) << logged.toStdString();
            // Ferro's box says its refusal on the terminal; Mopper says
            // nothing there but what its log cannot take.
            const char* said = program.binary == kFerro.binary && !row.said ? row.logged : row.said;
            if (said)
                EXPECT_TRUE(err.contains(said)) << err.toStdString();
            else
                EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        }
    }
}

// A test setting that cannot be read is said once on the error output,
// naming the setting, its value and what is used instead, and the program
// runs on with that: Mopper cleans as ever and says nothing else (the
// stand-ins' settings: tests/standins/DriverTest.cpp).
TEST(RefusalStatus, UnreadableTestSettingsAreSaidOnceEach) {
    struct Row {
        const char* program;
        QStringList args;
        const char* variable;
        const char* value;
        int status;
        QByteArray said;  // the whole error output but the program's own lines
    };
    const std::vector<Row> rows = {
        {"Mopper", {QStringLiteral("/SUPERCLEAN"), QStringLiteral("/QUIET")}, "ZELK_PACK_KILL", "Bogus", 0,
         "Mopper: ZELK_PACK_KILL=\"Bogus\" names none of Scanned, Built, DatReplaced, BinReplaced; no pack is "
         "interrupted.\n"},
        {"Mopper", {QStringLiteral("/SUPERCLEAN"), QStringLiteral("/QUIET")}, "ZELK_CLOCK", "", 0,
         "Mopper: ZELK_CLOCK=\"\" names nothing; the system clock is used.\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.program) + " " + row.variable + "=\"" + row.value + "\"");
        ServerBoard board;
        board.prepareForServer();
        board.write(QStringLiteral("dat/STATKORB.DAT"), rec::encodeRecord(StatKorbDat{}));
        QProcessEnvironment env = headlessEnvironment(board.runtimeDir());
        env.insert(QStringLiteral("HOME"), board.runtimeDir());
        for (const char* other : {"ZELK_PACK_KILL", "ZELK_CLOCK", "ZELK_NETFOSS_FAIL"}) env.remove(QLatin1String(other));
        env.insert(QLatin1String(row.variable), QLatin1String(row.value));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(board.path(QStringLiteral("main")));
        p.start(ServerBoard::binDir() + QLatin1Char('/') + QLatin1String(row.program), row.args);
        ASSERT_TRUE(p.waitForStarted(30000));
        ASSERT_TRUE(endsWithin(p, 60000)) << "the program ran on";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), row.status);
        EXPECT_EQ(p.readAllStandardError(), row.said);
    }
}

}  // namespace
