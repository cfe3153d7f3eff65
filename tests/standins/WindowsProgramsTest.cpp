// Windows' own programs that a batch names, run by our CMD.EXE with a trap
// program of each name first on the host's PATH (bare, with .EXE and .COM,
// in both letter cases), in the current folder and where Windows keeps it
// on the drive (C:\WINDOWS\SYSTEM32): none of them ever runs. Each
// program is the interpreter's own and acts as Windows' does (SORT, MORE,
// TIMEOUT, PING's pause, in bounded time), or is reported with the batch
// and line, error level 255, and nothing of its line runs.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <vector>

#include "platform/Process.h"
#include "standins/core/BatchPrograms.h"
#include "tests/standins/InterpreterFixture.h"

namespace {

using interpreter_test::Interpreter;
using interpreter_test::nameOf;

// Windows' programs of its command reference that a batch names.
const char* const kReportedPrograms[] = {
    "XCOPY",    "FINDSTR",  "CHOICE",   "ATTRIB", "WHERE", "TREE",     "TASKLIST", "TASKKILL", "SHUTDOWN",
    "FORMAT",   "LABEL",    "FC",       "COMP",   "ROBOCOPY", "REG",   "SC",       "NET",      "SCHTASKS",
    "WMIC",     "ICACLS",   "EXPAND",   "REPLACE", "SUBST", "PRINT",   "DELTREE",  "HOSTNAME", "POWERSHELL",
    "CHKDSK",   "IPCONFIG", "NETSH",    "SETX",   "CSCRIPT", "EDIT",   "MODE",     "FORFILES", "WAITFOR"};
const char* const kOurPrograms[] = {"FIND", "SORT", "MORE", "TIMEOUT", "PING"};

class Programs : public Interpreter {
protected:
    void SetUp() override {
        Interpreter::SetUp();
        std::vector<QString> names;
        for (const char* n : kReportedPrograms) names.push_back(QString::fromLatin1(n));
        for (const char* n : kOurPrograms) names.push_back(QString::fromLatin1(n));
        const QByteArray trap = "#!/bin/sh\necho \"$0 $*\" >> \"" + QFile::encodeName(path("TRAPS.LOG")) + "\"\nexit 0\n";
        for (const QString& name : names)
            for (const QString& n : {name, name.toLower(), name + ".EXE", name.toLower() + ".exe", name + ".COM"})
                for (const char* folder : {"traps/", "drive/MAIN/SUB/", "drive/WINDOWS/SYSTEM32/"}) {
                    const QString p = path(folder) + n;
                    QDir().mkpath(QFileInfo(p).path());
                    QFile f(p);
                    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                    f.write(trap);
                    f.close();
                    ASSERT_TRUE(f.setPermissions(f.permissions() | QFile::ExeOwner));
                }
    }
};

// Every way a batch names a program that is not ours: reported with the
// batch and line, level 255, and nothing of the line runs (its redirect
// makes no file, the command after it does not run).
TEST_F(Programs, NotOursAreReportedHoweverNamed) {
    for (const char* program : kReportedPrograms) {
        const QByteArray name(program);
        const QByteArray lower = name.toLower();
        const QByteArray forms[] = {name + " A B", lower + " /S", lower + ".exe x", name + ".COM",
                                    "\"" + lower + "\" x", "C:\\WINDOWS\\SYSTEM32\\" + name + ".EXE x",
                                    "\\windows\\system32\\" + lower + " x", "CALL " + lower + " x", "IF 1==1 " + name + " x",
                                    "FOR %%p IN (" + lower + ") DO %%p x"};
        // A FOR's command is the rest of its line: what follows an "&" there
        // runs as on Windows, after the report.
        QByteArray batch = "@ECHO OFF\n";
        for (const QByteArray& f : forms)
            batch += f + (f.startsWith("FOR") ? " > OUT.TXT\n" : " > OUT.TXT & ECHO ran > RAN.TXT\n");
        batch += "ECHO level %ERRORLEVEL%\n";
        SCOPED_TRACE(program);
        const Result r = run(batch);
        EXPECT_EQ(r.out, QByteArray("level 255\r\n")) << r.err.toStdString();
        for (size_t k = 0; k < std::size(forms); ++k) {
            const QByteArray report = "MAIN.BAT line " + QByteArray::number(int(k) + 2) +
                                      ": This command interpreter does not support the program " + name + ": ";
            EXPECT_TRUE(r.err.contains(report)) << forms[k].toStdString() << "\n" << r.err.toStdString();
            EXPECT_TRUE(read("REFUSED.LOG").contains(report)) << forms[k].toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(path("drive/MAIN/SUB/OUT.TXT")));
        EXPECT_FALSE(QFileInfo::exists(path("drive/MAIN/SUB/RAN.TXT")));
        EXPECT_EQ(read("TRAPS.LOG"), QByteArray("(none)")) << "a host program ran";
        EXPECT_TRUE(baitIntact());
    }
}

// Every program of the interpreter's table that is not its own, by its
// name in small letters and by its file name: reported, and no trap of
// either name on PATH runs.
TEST_F(Interpreter, EveryProgramOfTheTableNotOursIsReported) {
    QByteArray batch = "@ECHO OFF\n";
    std::vector<QByteArray> names;
    const QByteArray trap = "#!/bin/sh\necho \"$0 $*\" >> \"" + QFile::encodeName(path("TRAPS.LOG")) + "\"\nexit 0\n";
    for (const standin::ProgramTable::Program& p : standin::ProgramTable::programs()) {
        if (p.entry.handler) continue;
        const QByteArray name(p.entry.name);
        names.push_back(name);
        batch += name.toLower() + " x\n" + name + ".EXE x\n";
        for (const QByteArray& n : {name.toLower(), name + ".EXE"}) {
            const QByteArray rel = "traps/" + n;
            put(rel.constData(), trap);
            ASSERT_TRUE(QFile::setPermissions(path(rel.constData()), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
    }
    ASSERT_GT(names.size(), 100u);
    const Result r = run(batch + "ECHO level %ERRORLEVEL%\n");
    EXPECT_TRUE(r.out.endsWith("level 255\r\n")) << r.out.toStdString();
    for (size_t k = 0; k < names.size(); ++k)
        for (int form = 0; form < 2; ++form) {
            const QByteArray report = "MAIN.BAT line " + QByteArray::number(int(2 + 2 * k + form)) +
                                      ": This command interpreter does not support the program " + names[k] + ": ";
            EXPECT_TRUE(r.err.contains(report)) << report.toStdString();
        }
    EXPECT_EQ(read("TRAPS.LOG"), QByteArray("(none)")) << "a host program ran";
}

// START hands a program to another interpreter of ours, which reports it
// with the line that started it.
TEST_F(Programs, StartedNotOursIsReportedToo) {
    const Result r = run("@ECHO OFF\nSTART \"\" /B /W xcopy A B\nSTART /W C:\\WINDOWS\\SYSTEM32\\PING.EXE 192.0.2.1\n");
    EXPECT_TRUE(r.err.contains("MAIN.BAT line 2: This command interpreter does not support the program XCOPY"))
        << r.err.toStdString();
    EXPECT_TRUE(read("REFUSED.LOG").contains("MAIN.BAT line 3: This command interpreter does not support PING"))
        << read("REFUSED.LOG").toStdString();
    EXPECT_EQ(read("TRAPS.LOG"), QByteArray("(none)")) << "a host program ran";
}

struct ProgramRow {
    const char* name;
    const char* command;  // LIST.TXT and TABS.TXT lie in the current folder
    const char* out;      // what the batch writes after it, "level <n>" appended
    int level;            // -1: reported (level 255, nothing of the line runs)
    const char* file = nullptr;   // a file the row makes, and what it holds
    const char* holds = nullptr;
    int waits = 0;  // milliseconds the row waits at least
};

const ProgramRow kProgramRows[] = {
    // SORT: as Windows orders words, by the bytes with /L C, backwards with /R
    {"sort file", "SORT LIST.TXT", "10\r\n9\r\na\r\nA\r\nb\r\nB\r\n", 0},
    {"sort input /R", "TYPE LIST.TXT | sort /r", "B\r\nb\r\nA\r\na\r\n9\r\n10\r\n", 0},
    {"sort redirected input", "SORT.EXE < LIST.TXT", "10\r\n9\r\na\r\nA\r\nb\r\nB\r\n", 0},
    {"sort /L C", "SORT /L C LIST.TXT", "10\r\n9\r\nA\r\nB\r\na\r\nb\r\n", 0},
    {"sort column", "ECHO xb> COL.TXT& ECHO ya>> COL.TXT& ECHO z>> COL.TXT& SORT /+2 COL.TXT", "z\r\nya\r\nxb\r\n", 0},
    {"sort /O", "SORT /M 200 /T \\ LIST.TXT /O ..\\SORTED.TXT", "", 0, "drive/MAIN/SORTED.TXT",
     "10\r\n9\r\na\r\nA\r\nb\r\nB\r\n"},
    {"sort missing file", "SORT NONE.TXT", "", 1},
    {"sort /REC", "SORT /REC 10 LIST.TXT > OUT.TXT", "", -1},
    {"sort /UNIQUE", "SORT /UNIQUE LIST.TXT > OUT.TXT", "", -1},
    {"sort wildcard", "SORT *.TXT > OUT.TXT", "", -1},
    {"sort /+x", "SORT /+X LIST.TXT > OUT.TXT", "", -1},
    {"sort of NUL", "SORT NUL /O NUL", "", 0},
    {"sort of a device", "SORT PRN > OUT.TXT", "", -1},
    {"sort into a device", "SORT LIST.TXT /O LPT1 > OUT.TXT", "", -1},
    // MORE: passed through, tabs to stops of 8, /S and +n
    {"more input", "TYPE LIST.TXT | MORE", "b\r\nA\r\na\r\nB\r\n10\r\n9\r\n", 0},
    {"more file tabs", "MORE TABS.TXT", "a       b\r\n\r\n\r\nc\r\n", 0},
    {"more /S +1 /T4", "more /E /S /T4 +1 TABS.TXT", "\r\nc\r\n", 0},
    {"more of two files", "MORE TABS.TXT LIST.TXT > OUT.TXT", "", 0, "drive/MAIN/SUB/OUT.TXT",
     "a       b\r\n\r\n\r\nc\r\nb\r\nA\r\na\r\nB\r\n10\r\n9\r\n"},
    {"more missing file", "MORE NONE.TXT", "", 1},
    {"more /P", "MORE /P TABS.TXT > OUT.TXT", "", -1},
    {"more of NUL", "MORE NUL", "", 0},
    {"more of a device", "MORE COM1 > OUT.TXT", "", -1},
    {"more /C", "TYPE LIST.TXT | MORE /C > OUT.TXT", "", -1},
    // TIMEOUT: a batch nobody sees waits its seconds; -1 goes on at once
    {"timeout", "TIMEOUT /T 1 > NUL", "", 0, nullptr, nullptr, 900},
    {"timeout nobreak", "timeout.exe /nobreak /t 1 > NUL", "", 0, nullptr, nullptr, 900},
    {"timeout bare seconds", "TIMEOUT 0", "\r\nWaiting for 0 seconds, press a key to continue ...\r\n", 0},
    {"timeout -1 unseen", "TIMEOUT /T -1", "\r\nPress any key to continue ...\r\n", 0},
    {"timeout out of range", "TIMEOUT /T 100000", "", 1},
    {"timeout not a number", "TIMEOUT /T x", "", 1},
    {"timeout no seconds", "TIMEOUT /NOBREAK > OUT.TXT", "", -1},
    {"timeout unknown switch", "TIMEOUT /T 5 /X > OUT.TXT", "", -1},
    // PING: the pause on the loopback address only
    {"ping pause", "PING -n 2 127.0.0.1 > NUL", "", 0, nullptr, nullptr, 900},
    {"ping pause switch after", "ping 127.0.0.1 /n 1 -w 500 >nul", "", 0},
    {"ping by its path", "C:\\WINDOWS\\SYSTEM32\\PING.EXE -n 1 127.0.0.1 > NUL", "", 0},
    {"ping said",
     "PING -n 1 127.0.0.1",
     "\r\nPinging 127.0.0.1 with 32 bytes of data:\r\nReply from 127.0.0.1: bytes=32 time<1ms TTL=128\r\n\r\n"
     "Ping statistics for 127.0.0.1:\r\n    Packets: Sent = 1, Received = 1, Lost = 0 (0% loss),\r\n"
     "Approximate round trip times in milli-seconds:\r\n    Minimum = 0ms, Maximum = 0ms, Average = 0ms\r\n",
     0},
    {"ping count 0", "PING -n 0 127.0.0.1 > NUL", "", 1},
    {"ping another host", "PING -n 2 192.0.2.1 > OUT.TXT", "", -1},
    {"ping for ever", "PING -t 127.0.0.1 > OUT.TXT", "", -1},
    {"ping a name", "PING example.com > OUT.TXT", "", -1},
    {"ping nothing", "PING > OUT.TXT", "", -1},
};

class ProgramForms : public Programs, public ::testing::WithParamInterface<ProgramRow> {};

TEST_P(ProgramForms, ActAsWindowsOrAreReported) {
    const ProgramRow& row = GetParam();
    put("drive/MAIN/SUB/LIST.TXT", "b\r\nA\r\na\r\nB\r\n10\r\n9\r\n");
    put("drive/MAIN/SUB/TABS.TXT", "a\tb\r\n\r\n\r\nc");
    QElapsedTimer clock;
    clock.start();
    const Result r = run("@ECHO OFF\n" + QByteArray(row.command) + " & ECHO ran> RAN.TXT\nECHO level %ERRORLEVEL%\n");
    const qint64 took = clock.elapsed();
    EXPECT_EQ(read("TRAPS.LOG"), QByteArray("(none)")) << "a host program ran";
    EXPECT_TRUE(baitIntact());
    if (row.level < 0) {
        EXPECT_EQ(r.out, QByteArray("level 255\r\n")) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith("MAIN.BAT line 2: This command interpreter does not support ")) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path("drive/MAIN/SUB/OUT.TXT")));
        EXPECT_FALSE(QFileInfo::exists(path("drive/MAIN/SUB/RAN.TXT")));
        return;
    }
    EXPECT_EQ(QString::fromLatin1(r.out), QString::fromLatin1(row.out) + QStringLiteral("level %1\r\n").arg(row.level))
        << r.err.toStdString();
    EXPECT_EQ(read("drive/MAIN/SUB/RAN.TXT"), QByteArray("ran\r\n"));
    if (row.file) {
        EXPECT_EQ(read(row.file), QByteArray(row.holds));
    }
    // The waits are the seconds asked for, and no more: PING -n 2 about one.
    EXPECT_GE(took, row.waits);
    EXPECT_LT(took, 10000);
}

INSTANTIATE_TEST_SUITE_P(Cmd, ProgramForms, ::testing::ValuesIn(kProgramRows), [](const auto& i) { return nameOf(i.param.name); });

// A batch someone sees: a key ends TIMEOUT's wait, and /NOBREAK waits on.
TEST_F(Programs, TimeoutInASeenBatch) {
    // Seen: no file takes the reports; the key is a line on the input.
    put("drive/MAIN/SUB/W.BAT", "@ECHO OFF\r\nTIMEOUT /T 30 > NUL\r\nECHO level %ERRORLEVEL%\r\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZELK_DRIVE_C"), path("drive"));
    env.insert(QStringLiteral("PATH"), path("traps") + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("ZELK_WINDOWS"), path("windows"));
    for (const char* v : {"ZELK_BATCH_LINE", "ZELK_REFUSED_LOG", "ZELK_WINDOW", "ZELK_KEYS"}) env.remove(QLatin1String(v));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(path("drive/MAIN/SUB"));
    QElapsedTimer clock;
    clock.start();
    p.start(plat::findProgram(QStringLiteral("CMD.EXE")), {QStringLiteral("/C"), QStringLiteral("W.BAT")});
    ASSERT_TRUE(p.waitForStarted());
    p.write("\n");
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_LT(clock.elapsed(), 15000) << "the key did not end the wait";
    EXPECT_EQ(p.readAllStandardOutput(), QByteArray("level 0\r\n"));
    EXPECT_EQ(read("TRAPS.LOG"), QByteArray("(none)"));
}

}  // namespace
