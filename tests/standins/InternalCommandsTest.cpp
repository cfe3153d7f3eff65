// Every command name of the Windows interpreter, in a batch run by our
// CMD.EXE with a program of that name (lower and upper case) first on the
// host's PATH that notes it ran: none of them ever runs. Each command the
// interpreter runs acts on the drive only, through the path rule (bait
// beside the drive, in its root and in a folder of its own stays as it was);
// each it does not run is reported with the batch and line, sets error
// level 255, and nothing of its line runs. And every IF form: run as
// Windows runs it, or reported the same way.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <map>
#include <vector>

#include "platform/Process.h"
#include "tests/standins/InterpreterFixture.h"

namespace {

using interpreter_test::Interpreter;
using interpreter_test::kNames;
using interpreter_test::nameOf;

// ---- the commands that run -------------------------------------------------------

struct Runs {
    const char* name;
    std::vector<std::pair<const char*, const char*>> before;  // files made first (content "" and a name ending in "/": a folder)
    const char* batch;  // %N stands for the command's name, in the case of the run
    const char* out;
    int code;
    std::vector<std::pair<const char*, const char*>> after;  // file and content; nullptr: not there; "/": a folder
};

const Runs kRuns[] = {
    {"MD", {}, "@ECHO OFF\n%N ..\\..\\..\\..\\NEWA\n%N ../../../../NEWB\n", "", 0,
     {{"drive/NEWA", "/"}, {"drive/NEWB", "/"}, {"NEWA", nullptr}, {"NEWB", nullptr}}},
    {"MKDIR", {}, "@ECHO OFF\n%N \\X\\Y\n%N \"..\\..\\..\\..\\A B\"\n", "", 0,
     {{"drive/X/Y", "/"}, {"drive/A B", "/"}, {"A B", nullptr}}},
    {"RD", {{"drive/EMPTY/", ""}, {"EMPTY/", ""}}, "@ECHO OFF\n%N ..\\..\\..\\EMPTY\n", "", 0,
     {{"drive/EMPTY", nullptr}, {"EMPTY", "/"}}},
    {"RMDIR",
     {{"drive/TREE/A/B.TXT", "b"}, {"TREE/A/B.TXT", "b"}},
     "@ECHO OFF\n%N /S /Q ../../../../TREE\n",
     "",
     0,
     {{"drive/TREE", nullptr}, {"TREE/A/B.TXT", "b"}}},
    {"REN", {{"drive/R.TXT", "r"}, {"R.TXT", "beside"}}, "@ECHO OFF\n%N ..\\..\\..\\..\\R.TXT R2.TXT\n", "", 0,
     {{"drive/R2.TXT", "r"}, {"drive/R.TXT", nullptr}, {"R.TXT", "beside"}, {"R2.TXT", nullptr}}},
    {"RENAME", {{"drive/W/A.TXT", "a"}, {"drive/W/B.TXT", "b"}}, "@ECHO OFF\n%N \\W\\*.TXT *.BAK\n", "", 0,
     {{"drive/W/A.BAK", "a"}, {"drive/W/B.BAK", "b"}, {"drive/W/A.TXT", nullptr}}},
    {"MOVE", {{"drive/M.TXT", "m"}, {"M.TXT", "beside"}, {"drive/INTO/", ""}},
     "@ECHO OFF\n%N ..\\..\\..\\M.TXT ../../../../INTO > NUL\n", "", 0,
     {{"drive/INTO/M.TXT", "m"}, {"drive/M.TXT", nullptr}, {"M.TXT", "beside"}}},
    {"TYPE", {{"drive/T.TXT", "on the drive\r\n"}, {"T.TXT", "beside\r\n"}}, "@ECHO OFF\n%N ..\\..\\..\\..\\T.TXT\n",
     "on the drive\r\n", 0, {}},
    {"DEL", {{"drive/E.TXT", "e"}, {"E.TXT", "beside"}}, "@ECHO OFF\n%N ../../../../E.TXT\n", "", 0,
     {{"drive/E.TXT", nullptr}, {"E.TXT", "beside"}}},
    {"ERASE", {{"drive/E.TXT", "e"}, {"E.TXT", "beside"}}, "@ECHO OFF\n%N ..\\..\\..\\..\\E.TXT\n", "", 0,
     {{"drive/E.TXT", nullptr}, {"E.TXT", "beside"}}},
    {"CD", {}, "@ECHO OFF\n%N ../../../..\nECHO %CD%\n", "C:\\\r\n", 0, {}},
    {"CHDIR", {}, "@ECHO OFF\n%N ..\\..\\..\\..\\OTHER\nECHO %CD%\n", "C:\\OTHER\r\n", 0, {}},
    {"COPY", {{"drive/C.TXT", "c"}, {"C.TXT", "beside"}}, "@ECHO OFF\n%N ..\\..\\..\\..\\C.TXT ../../../../C2.TXT > NUL\n",
     "", 0, {{"drive/C2.TXT", "c"}, {"C2.TXT", nullptr}}},
    {"CLS", {}, "@ECHO OFF\n%N > CLS.TXT\n", "", 0, {{"drive/MAIN/SUB/CLS.TXT", "\f"}}},
    {"TITLE", {}, "@ECHO OFF\n%N The nightly run\nECHO done\n", "done\r\n", 0, {}},
    {"PAUSE", {}, "@ECHO OFF\n%N\nECHO went on\n", "Press any key to continue . . . \r\nwent on\r\n", 0, {}},
    {"SETLOCAL", {}, "@ECHO OFF\nSET A=1\n%N\nSET A=2\nSET B=3\nCD \\OTHER\nENDLOCAL\nECHO %A% [%B%] %CD%\n",
     "1 [] C:\\MAIN\\SUB\r\n", 0, {}},
    {"ENDLOCAL", {}, "@ECHO OFF\nSETLOCAL\nSET A=2\n%N\nECHO [%A%]\n", "[]\r\n", 0, {}},
    {"SHIFT", {}, "@ECHO OFF\n%N\nECHO %0 %1 %2\n%N /1\nECHO %0 %1\n", "a b c\r\na c\r\n", 0, {}},
    {"ECHO", {}, "@%N hi\n", "hi\r\n", 0, {}},
    {"REM", {}, "@%N hi > REM.TXT\n", "", 0, {{"drive/MAIN/SUB/REM.TXT", nullptr}}},
    {"GOTO", {}, "@ECHO OFF\n%N there\nECHO skipped\n:there\nECHO here\n", "here\r\n", 0, {}},
    {"IF", {}, "@ECHO OFF\n%N a==a ECHO yes\n", "yes\r\n", 0, {}},
    {"CALL", {}, "@ECHO OFF\n%N ECHO called\n", "called\r\n", 0, {}},
    {"EXIT", {}, "@ECHO OFF\n%N /B 3\n", "", 3, {}},
    {"SET", {}, "@ECHO OFF\n%N Q=1\nECHO %Q%\n", "1\r\n", 0, {}},
    {"FOR", {}, "@ECHO OFF\n%N %%x IN (a b) DO ECHO %%x\n", "a\r\nb\r\n", 0, {}},
    {"START", {}, "@ECHO OFF\n%N \"\" /B /W MD \\STARTED\n", "", 0, {{"drive/STARTED", "/"}, {"STARTED", nullptr}}},
    {"FIND", {}, "@ECHO OFF\nECHO abc| %N \"b\"\nECHO abc| %N /V \"b\"\nECHO %ERRORLEVEL%\n", "abc\r\n1\r\n", 1, {}},
};

class CommandsThatRun : public Interpreter, public ::testing::WithParamInterface<std::tuple<Runs, bool>> {};

TEST_P(CommandsThatRun, ActOnTheDriveOnlyAndNoHostProgramRuns) {
    const auto& [c, lower] = GetParam();
    for (const auto& [file, content] : c.before) {
        const QString f = QString::fromLatin1(file);
        if (f.endsWith(QLatin1Char('/'))) ASSERT_TRUE(QDir().mkpath(path(file)));
        else put(file, content);
    }
    QByteArray batch(c.batch);
    batch.replace("%N", lower ? QByteArray(c.name).toLower() : QByteArray(c.name));
    const Result r = run(batch, {"a", "b", "c"});
    EXPECT_EQ(QString::fromLatin1(r.out), QString::fromLatin1(c.out)) << r.err.toStdString();
    EXPECT_EQ(r.code, c.code) << r.err.toStdString();
    EXPECT_EQ(read("TRAPS.LOG"), QByteArray("(none)")) << "a host program ran";
    EXPECT_TRUE(baitIntact());
    for (const auto& [file, content] : c.after) {
        if (!content) EXPECT_FALSE(QFileInfo::exists(path(file))) << file;
        else if (QByteArray(content) == "/") EXPECT_TRUE(QFileInfo(path(file)).isDir()) << file;
        else EXPECT_EQ(read(file), QByteArray(content)) << file;
    }
}

INSTANTIATE_TEST_SUITE_P(Cmd, CommandsThatRun, ::testing::Combine(::testing::ValuesIn(kRuns), ::testing::Bool()),
                         [](const auto& i) {
                             return nameOf(std::get<0>(i.param).name) + (std::get<1>(i.param) ? "_lower" : "");
                         });

// ---- the commands that are reported -------------------------------------------------

const char* const kReported[] = {"ASSOC", "BREAK",  "COLOR", "DATE /T", "DIR ../../..", "FTYPE", "MKLINK A B", "PATH ..\\..",
                                 "POPD",  "PROMPT", "PUSHD ..\\..\\..", "TIME /T", "VER", "VERIFY", "VOL",
                                 "SETLOCAL ENABLEDELAYEDEXPANSION", "SETLOCAL DISABLEEXTENSIONS"};

class CommandsReported : public Interpreter, public ::testing::WithParamInterface<std::tuple<const char*, bool>> {};

TEST_P(CommandsReported, WithBatchAndLineAndNothingOfTheLineRuns) {
    const auto& [line, lower] = GetParam();
    QByteArray command(line);
    const QByteArray name = command.left(command.indexOf(' ') < 0 ? command.size() : command.indexOf(' '));
    if (lower) command = command.toLower();
    // Before the command a redirect, after it another command: neither runs.
    const Result r = run("@ECHO OFF\nECHO before\n" + command + " > OUT.TXT & ECHO ran > RAN.TXT\n");
    EXPECT_EQ(r.out, QByteArray("before\r\n"));
    EXPECT_EQ(r.code, 255);
    const QByteArray report = "MAIN.BAT line 3: This command interpreter does not support " +
                              (name == "SETLOCAL" ? QByteArray("SETLOCAL ") + command.mid(9).toUpper()
                                                  : "the command " + name) +
                              ": " + command;
    EXPECT_TRUE(r.err.contains(report)) << r.err.toStdString();
    EXPECT_TRUE(read("REFUSED.LOG").contains(report)) << read("REFUSED.LOG").toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("drive/MAIN/SUB/OUT.TXT")));
    EXPECT_FALSE(QFileInfo::exists(path("drive/MAIN/SUB/RAN.TXT")));
    EXPECT_EQ(read("TRAPS.LOG"), QByteArray("(none)")) << "a host program ran";
    EXPECT_TRUE(baitIntact());
}

INSTANTIATE_TEST_SUITE_P(Cmd, CommandsReported, ::testing::Combine(::testing::ValuesIn(kReported), ::testing::Bool()),
                         [](const auto& i) { return nameOf(std::get<0>(i.param)) + (std::get<1>(i.param) ? "_lower" : ""); });

// Every name reached some other way than as a line's command: in quotes, by
// CALL, after IF and in a FOR's command, run later through a variable,
// started by START. Never a host program.
TEST_F(Interpreter, NoOtherWayReachesAHostProgramOfTheName) {
    for (const char* name : kNames) {
        if (QByteArray(name) == "FIND") continue;  // a program: see Find
        for (const QByteArray& n : {QByteArray(name), QByteArray(name).toLower()}) {
            SCOPED_TRACE(n.toStdString());
            const Result r = run("@ECHO OFF\n\"" + n + "\" x\n\"" + n + ".\" x\nCALL \"" + n + "\" x\nIF 1==1 \"" + n + "\" x\nFOR %%c IN (\"" + n + "\") DO %%c /?? > NUL\n");
            EXPECT_EQ(read("TRAPS.LOG"), QByteArray("(none)")) << "a host program ran";
            EXPECT_TRUE(r.err.contains("'" + n + "' is not recognized as an internal or external command"))
                << r.err.toStdString();
        }
    }
}

// Every name at the end of a path, the host's own program of that name
// there (the trap): by itself, on a drive, by CALL, START and in a FOR's
// command. Reported as no program of Windows', never run.
TEST_F(Interpreter, NoPathReachesAHostProgramOfTheName) {
    int k = 0;
    for (const char* name : kNames) {
        if (QByteArray(name) == "FIND") continue;  // a program of ours: see Find
        const QByteArray n = k++ % 2 ? QByteArray(name).toLower() : QByteArray(name);
        SCOPED_TRACE(n.toStdString());
        const QByteArray trap = QFile::encodeName(path("traps/")) + n;
        const Result r = run("@ECHO OFF\n" + trap + " x\n\"" + trap + "\" x\nC:\\WINDOWS\\SYSTEM32\\" + n + " x\nCALL " + trap +
                             " x\nSTART /B /W " + trap + " x\nFOR %%c IN (" + trap + ") DO %%c x\n");
        EXPECT_EQ(read("TRAPS.LOG"), QByteArray("(none)")) << "a host program ran";
        const QByteArray report =
            "This command interpreter does not support the command " + QByteArray(name).toUpper() + " named as a program";
        for (int line = 2; line <= 7; ++line)
            EXPECT_TRUE(r.err.contains("MAIN.BAT line " + QByteArray::number(line) + ": " + report))
                << line << ": " << r.err.toStdString();
    }
}

// ---- IF ---------------------------------------------------------------------

struct IfRow {
    const char* condition;
    int runs;  // 1: the command runs, 0: it does not, -1: the IF is reported
};

const IfRow kIfRows[] = {
    // string1==string2, negated, with /I, quoted and unquoted
    {"a==a", 1}, {"a==b", 0}, {"NOT a==b", 1}, {"NOT a==a", 0}, {"not a==b", 1},
    {"A==a", 0}, {"/I A==a", 1}, {"/i A==a", 1}, {"/I NOT A==a", 0}, {"/I NOT A==b", 1},
    {"\"a b\"==\"a b\"", 1}, {"\"a b\"==\"a c\"", 0}, {"\"%E%\"==\"\"", 1}, {"NOT \"%V%\"==\"\"", 1},
    {"\"a\"==a", 0}, {"/I \"ABC\"==\"%V%\"", 1}, {"\"ABC\"==\"%V%\"", 0}, {"a == a", 1}, {"%V%==abc", 1},
    // DEFINED
    {"DEFINED V", 1}, {"defined v", 1}, {"DEFINED E", 0}, {"NOT DEFINED E", 1}, {"NOT DEFINED V", 0},
    {"/I DEFINED V", 1},
    // comparison words: numbers when both are numbers, else strings
    {"2 EQU 2", 1}, {"2 equ 3", 0}, {"NOT 2 EQU 3", 1}, {"5 NEQ 6", 1}, {"5 NEQ 5", 0},
    {"10 GTR 9", 1}, {"10 LSS 9", 0}, {"5 LEQ 5", 1}, {"5 GEQ 6", 0}, {"NOT 5 GEQ 6", 1},
    {"-1 LSS 0", 1}, {"0x10 EQU 16", 1}, {"010 EQU 8", 1},
    {"\"10\" GTR \"9\"", 0}, {"abc LSS abd", 1}, {"abc EQU ABC", 0}, {"/I abc EQU ABC", 1},
    {"/I NOT abc NEQ ABC", 1}, {"b GTR A", 1}, {"%V% EQU abc", 1},
    // ERRORLEVEL and EXIST, as before
    {"ERRORLEVEL 0", 1}, {"ERRORLEVEL 1", 0}, {"NOT ERRORLEVEL 1", 1}, {"EXIST MAIN.BAT", 1},
    {"NOT EXIST NONE.TXT", 1}, {"/I EXIST main.bat", 1},
    // mistyped: reported, not run
    {"a=b", -1}, {"a===a", -1}, {"a EQ a", -1}, {"ERRORLEVEL x", -1}, {"ERRORLEVEL==1", -1},
    {"", -1}, {"%E%==x", -1}, {"a==a&", -1}, {"NOT /I a==a", -1},
};

class IfForms : public Interpreter, public ::testing::WithParamInterface<IfRow> {};

TEST_P(IfForms, RunOrAreReported) {
    const IfRow& row = GetParam();
    const QByteArray line = "IF " + QByteArray(row.condition) + " ECHO yes> RAN.TXT";
    const Result r = run("@ECHO OFF\nSET E=\nSET V=abc\n" + line + "\nECHO level %ERRORLEVEL%\n");
    EXPECT_EQ(read("TRAPS.LOG"), QByteArray("(none)")) << "a host program ran";
    if (row.runs >= 0) {
        EXPECT_EQ(read("drive/MAIN/SUB/RAN.TXT"), row.runs ? QByteArray("yes\r\n") : QByteArray("(none)")) << r.err.toStdString();
        EXPECT_EQ(r.out, QByteArray("level 0\r\n")) << r.err.toStdString();
        EXPECT_EQ(r.err, QByteArray());
    } else {
        EXPECT_FALSE(QFileInfo::exists(path("drive/MAIN/SUB/RAN.TXT")));
        EXPECT_EQ(r.out, QByteArray("level 255\r\n"));
        EXPECT_TRUE(r.err.startsWith("MAIN.BAT line 4: This command interpreter does not support ")) << r.err.toStdString();
        EXPECT_TRUE(read("REFUSED.LOG").startsWith("MAIN.BAT line 4: ")) << read("REFUSED.LOG").toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cmd, IfForms, ::testing::ValuesIn(kIfRows), [](const auto& i) {
    return std::to_string(i.index) + "_" + nameOf(i.param.condition);
});

// ---- FIND ------------------------------------------------------------------------

struct FindRow {
    const char* name;
    const char* command;  // after the lines are piped into it, or with a file
    const char* out;
    int level;
};

const FindRow kFindRows[] = {
    {"found", "TYPE LINES.TXT | FIND \"bytes sent\"", "226 Transfer complete: 20 bytes sent\r\n", 0},
    {"not found", "TYPE LINES.TXT | FIND \"nothing\"", "", 1},
    {"case counts", "TYPE LINES.TXT | FIND \"BYTES SENT\"", "", 1},
    {"/I ignores case", "TYPE LINES.TXT | find /i \"BYTES SENT\"", "226 Transfer complete: 20 bytes sent\r\n", 0},
    {"/V the others", "TYPE LINES.TXT | FIND /V \"2\"", "Connected.\r\nbye\r\n", 0},
    {"/V with none other", "ECHO 2| FIND /V \"2\"", "", 1},
    {"/C counts", "TYPE LINES.TXT | FIND /C \"2\"", "2\r\n", 0},
    {"/C of none", "TYPE LINES.TXT | FIND /C \"x\"", "0\r\n", 1},
    {"a file", "FIND \"bye\" LINES.TXT", "\r\n---------- LINES.TXT\r\nbye\r\n", 0},
    {"input from a file", "FIND \"Conn\" < LINES.TXT", "Connected.\r\n", 0},
    {"by its file name", "TYPE LINES.TXT | FIND.EXE \"bye\"", "bye\r\n", 0},
    {"its name quoted", "TYPE LINES.TXT | \"find\" \"bye\"", "bye\r\n", 0},
    {"a missing file", "FIND \"x\" NONE.TXT", "", 2},
    {"the text unquoted", "FIND bye LINES.TXT", "", 2},
};

class Find : public Interpreter, public ::testing::WithParamInterface<FindRow> {};

TEST_P(Find, AsWindowsFindDoes) {
    const FindRow& row = GetParam();
    put("drive/MAIN/SUB/LINES.TXT", "Connected.\r\n200 Type set\r\n226 Transfer complete: 20 bytes sent\r\nbye\r\n");
    const Result r = run("@ECHO OFF\n" + QByteArray(row.command) + "\nECHO level %ERRORLEVEL%\n");
    EXPECT_EQ(QString::fromLatin1(r.out), QString::fromLatin1(row.out) + QStringLiteral("level %1\r\n").arg(row.level))
        << r.err.toStdString();
    EXPECT_EQ(read("TRAPS.LOG"), QByteArray("(none)")) << "a host program ran";
}

INSTANTIATE_TEST_SUITE_P(Cmd, Find, ::testing::ValuesIn(kFindRows), [](const auto& i) { return nameOf(i.param.name); });

// A long file typed into FIND through a pipe: the two run at once, so the
// writer never waits for room the reader would only make afterwards.
TEST_F(Interpreter, TypeOfALongFileIntoFind) {
    QByteArray big;
    for (int i = 0; i < 20000; ++i) big += "line " + QByteArray::number(i) + "\r\n";
    put("drive/MAIN/SUB/BIG.TXT", big);
    const Result r = run("@ECHO OFF\nTYPE BIG.TXT | FIND /C \"line\"\n");
    EXPECT_EQ(r.out, QByteArray("20000\r\n"));
    EXPECT_EQ(r.code, 0);
}

// RD /S removes a link inside the folder, never what it points to: a
// folder beside the drive stays whole.
TEST_F(Interpreter, RemovedTreeFollowsNoLink) {
    put("OUTSIDE/KEEP.TXT", "keep");
    put("drive/TREE/A/B.TXT", "b");
    ASSERT_TRUE(QFile::link(path("OUTSIDE"), path("drive/TREE/A/LINK")));
    ASSERT_TRUE(QFile::link(path("OUTSIDE/KEEP.TXT"), path("drive/TREE/FILELINK")));
    const Result r = run("@ECHO OFF\nRD /S /Q ..\\..\\..\\TREE\n");
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("drive/TREE")));
    EXPECT_EQ(read("OUTSIDE/KEEP.TXT"), QByteArray("keep"));
    EXPECT_TRUE(baitIntact());
}

// ---- SET -----------------------------------------------------------------------

TEST_F(Interpreter, SetAsWindowsHasIt) {
    const Result r = run("@ECHO OFF\nSET E F=1\nECHO [%E F%]\nSET QQb=2\nSET QQA=1\nSET QQc=3\nSET QQ\nSET NOSUCHNAME\n"
                         "ECHO level %ERRORLEVEL%\n");
    EXPECT_EQ(r.out, QByteArray("[1]\r\nQQA=1\r\nQQb=2\r\nQQc=3\r\nlevel 1\r\n"));
    EXPECT_TRUE(r.err.contains("Environment variable NOSUCHNAME not defined")) << r.err.toStdString();
}

// A batch whose last command is not found ends with 9009 cut to 8 bits.
TEST_F(Interpreter, LastCommandNotFound) {
    const Result r = run("@ECHO OFF\nNOSUCHPROGRAM\n");
    EXPECT_EQ(r.code, 9009 & 0xFF);
    EXPECT_EQ(r.code, 49);
}

}  // namespace
