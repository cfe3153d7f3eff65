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
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <map>
#include <vector>

#include "platform/Process.h"

namespace {

// The command names of the Windows interpreter, and the program the
// generated poll batch pipes into.
const char* const kNames[] = {"ASSOC", "BREAK", "CALL",   "CD",    "CHDIR",  "CLS",    "COLOR",    "COPY",  "DATE",
                              "DEL",   "DIR",   "ECHO",   "ENDLOCAL", "ERASE", "EXIT", "FOR",      "FTYPE", "GOTO",
                              "IF",    "MD",    "MKDIR",  "MKLINK", "MOVE",  "PATH",   "PAUSE",  "POPD",     "PROMPT",
                              "PUSHD", "RD",    "REM",    "REN",    "RENAME", "RMDIR", "SET",    "SETLOCAL", "SHIFT",
                              "START", "TIME",  "TITLE",  "TYPE",   "VER",   "VERIFY", "VOL",    "FIND"};

// A scratch folder: the drive C: (drive/, current folder drive/MAIN/SUB),
// the folder that holds it, where ".." past the drive's root would lead, and
// traps/, first on the host's PATH, with a program for every name in both
// cases that notes its call in TRAPS.LOG.
class Interpreter : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.isValid());
        for (const char* d : {"drive/MAIN/SUB", "drive/OTHER", "traps"}) ASSERT_TRUE(QDir(scratch.path()).mkpath(d));
        for (const char* name : kNames)
            for (const QString& n : {QString::fromLatin1(name), QString::fromLatin1(name).toLower()}) {
                const QString p = path("traps/") + n;
                QFile f(p);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("#!/bin/sh\necho \"$0 $*\" >> \"" + QFile::encodeName(path("TRAPS.LOG")) + "\"\nexit 0\n");
                f.close();
                ASSERT_TRUE(f.setPermissions(f.permissions() | QFile::ExeOwner));
            }
        // The bait: beside the drive, in its root, in a folder of its own.
        for (const char* b : {"BAIT.TXT", "drive/BAIT.TXT", "drive/OTHER/BAIT.TXT"}) put(b, "bait");
    }

    QString path(const char* rel) const { return scratch.path() + QLatin1Char('/') + QLatin1String(rel); }
    void put(const char* rel, const QByteArray& bytes) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path(rel)).path()));
        QFile f(path(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read(const char* rel) const {
        QFile f(path(rel));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    }
    bool baitIntact() const {
        for (const char* b : {"BAIT.TXT", "drive/BAIT.TXT", "drive/OTHER/BAIT.TXT"})
            if (read(b) != "bait") return false;
        return true;
    }

    struct Result {
        QByteArray out, err;
        int code = -1;
    };
    // Runs `lines` as MAIN.BAT in C:\MAIN\SUB, unseen (its reports go to
    // REFUSED.LOG too).
    Result run(const QByteArray& lines, const QStringList& args = {}) {
        QByteArray text = lines;
        text.replace("\n", "\r\n");
        put("drive/MAIN/SUB/MAIN.BAT", text);
        Result r;
        const QString cmd = plat::findProgram(QStringLiteral("CMD.EXE"));
        EXPECT_FALSE(cmd.isEmpty()) << "CMD.EXE is built next to the tests";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZELK_DRIVE_C"), path("drive"));
        env.insert(QStringLiteral("PATH"), path("traps") + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("ZELK_REFUSED_LOG"), path("REFUSED.LOG"));
        env.insert(QStringLiteral("ZELK_WINDOWS"), path("windows"));
        for (const char* v : {"ZELK_BATCH_LINE", "CD", "ERRORLEVEL", "ZELK_WINDOW", "ZELK_KEYS"}) env.remove(QLatin1String(v));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(path("drive/MAIN/SUB"));
        p.start(cmd, QStringList{QStringLiteral("/C"), QStringLiteral("MAIN.BAT")} + args);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(20000));
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        r.code = p.exitCode();
        return r;
    }

    QTemporaryDir scratch;
};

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

// The name of a row's case in a test's name.
std::string nameOf(const char* s) {
    std::string out;
    for (; *s; ++s) out += std::isalnum(static_cast<unsigned char>(*s)) ? *s : '_';
    return out;
}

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

// ---- Windows' own programs ------------------------------------------------------------
//
// Each program a batch may name is the interpreter's own or reported: with
// a trap program of its name first on PATH (bare, with .EXE and .COM, in
// both letter cases), in the current folder and where Windows keeps it on
// the drive (C:\WINDOWS\SYSTEM32), none of them ever runs.
namespace {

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
        QByteArray batch = "@ECHO OFF\n";
        for (const QByteArray& f : forms) batch += f + " > OUT.TXT & ECHO ran > RAN.TXT\n";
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
    // MORE: passed through, tabs to stops of 8, /S and +n
    {"more input", "TYPE LIST.TXT | MORE", "b\r\nA\r\na\r\nB\r\n10\r\n9\r\n", 0},
    {"more file tabs", "MORE TABS.TXT", "a       b\r\n\r\n\r\nc\r\n", 0},
    {"more /S +1 /T4", "more /E /S /T4 +1 TABS.TXT", "\r\nc\r\n", 0},
    {"more of two files", "MORE TABS.TXT LIST.TXT > OUT.TXT", "", 0, "drive/MAIN/SUB/OUT.TXT",
     "a       b\r\n\r\n\r\nc\r\nb\r\nA\r\na\r\nB\r\n10\r\n9\r\n"},
    {"more missing file", "MORE NONE.TXT", "", 1},
    {"more /P", "MORE /P TABS.TXT > OUT.TXT", "", -1},
    {"more /C", "TYPE LIST.TXT | MORE /C > OUT.TXT", "", -1},
    // TIMEOUT: a batch nobody sees waits its seconds; -1 goes on at once
    {"timeout", "TIMEOUT /T 1 > NUL", "", 0},
    {"timeout nobreak", "timeout.exe /nobreak /t 1 > NUL", "", 0},
    {"timeout bare seconds", "TIMEOUT 0", "\r\nWaiting for 0 seconds, press a key to continue ...\r\n", 0},
    {"timeout -1 unseen", "TIMEOUT /T -1", "\r\nPress any key to continue ...\r\n", 0},
    {"timeout out of range", "TIMEOUT /T 100000", "", 1},
    {"timeout not a number", "TIMEOUT /T x", "", 1},
    {"timeout no seconds", "TIMEOUT /NOBREAK > OUT.TXT", "", -1},
    {"timeout unknown switch", "TIMEOUT /T 5 /X > OUT.TXT", "", -1},
    // PING: the pause on the loopback address only
    {"ping pause", "PING -n 2 127.0.0.1 > NUL", "", 0},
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
    if (row.file) EXPECT_EQ(read(row.file), QByteArray(row.holds));
    // The waits are the seconds asked for, and no more: PING -n 2 about one.
    const QByteArray c(row.command);
    if (c.contains("/T 1") || c.contains("/t 1") || c.contains("-n 2")) EXPECT_GE(took, 900);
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
