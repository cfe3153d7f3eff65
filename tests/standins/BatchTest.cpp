// The command interpreter CMD.EXE on the batch language the board's batch
// files use: one table of small batch files, each run by the real program.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <map>

#include "platform/Process.h"

namespace {

struct BoardFile {
    const char* path;     // relative to the board folder (drive Q:)
    const char* content;  // nullptr: the file must not exist afterwards
};

struct BatchCase {
    const char* name;
    std::vector<BoardFile> before;  // batch files are given with "\n"; written with CR LF
    QStringList args;
    const char* out;
    int exitCode;
    std::vector<BoardFile> after;
    std::vector<const char*> errHas = {};  // texts the error output holds
};

QByteArray dosText(const char* text) {
    QByteArray b(text);
    b.replace("\n", "\r\n");
    return b;
}

const BatchCase kCases[] = {
    {"echo, remarks and output to files",
     {{"MAIN.BAT",
       "@ECHO OFF\nECHO one> OUT.TXT\nECHO two >> OUT.TXT\nECHO three > NUL.\nREM ECHO hidden\nECHO shown\nECHO.\n"}},
     {"/C", "MAIN.BAT"},
     "shown\r\n\r\n",
     0,
     {{"OUT.TXT", "one\r\ntwo \r\n"}}},
    {"commands are echoed until ECHO OFF",
     {{"MAIN.BAT", "ECHO hi\n@ECHO OFF\nECHO done\n"}},
     {"/C", "MAIN.BAT"},
     "ECHO hi\r\nhi\r\ndone\r\n",
     0,
     {}},
    {"GOTO finds labels without regard to case; GOTO :EOF ends",
     {{"MAIN.BAT", "@ECHO OFF\nGOTO skip\nECHO not me\n:SKIP\nECHO after\nGOTO :EOF\nECHO never\n"}},
     {"/C", "MAIN.BAT"},
     "after\r\n",
     0,
     {}},
    {"IF ERRORLEVEL is true for that level or more",
     {{"MAIN.BAT", "@ECHO OFF\nCMD.EXE /C EXIT 3\nIF ERRORLEVEL 4 ECHO four\nIF ERRORLEVEL 3 ECHO three\n"
                   "IF NOT ERRORLEVEL 4 ECHO below four\nIF ERRORLEVEL 1 GOTO END\nECHO skipped\n:END\n"}},
     {"/C", "MAIN.BAT"},
     "three\r\nbelow four\r\n",
     3,
     {}},
    {"IF EXIST with letter case and wildcards",
     {{"there.txt", "x"},
      {"MAIN.BAT", "@ECHO OFF\nIF EXIST there.txt ECHO yes\nIF EXIST THERE.TXT ECHO case\nIF EXIST TH*.TXT ECHO wild\n"
                   "IF NOT EXIST none.txt ECHO no\nIF EXIST none.txt ECHO wrong\n"}},
     {"/C", "MAIN.BAT"},
     "yes\r\ncase\r\nwild\r\nno\r\n",
     0,
     {}},
    {"CALL passes %0-%9 and comes back",
     {{"MAIN.BAT", "@ECHO OFF\nCALL SUB.BAT 3 \"two words\"\nECHO back %1\n"},
      {"SUB.BAT", "@ECHO OFF\nECHO %0 %1 %2 [%3] 100%%\n"}},
     {"/C", "MAIN.BAT"},
     "SUB.BAT 3 \"two words\" [] 100%\r\nback \r\n",
     0,
     {}},
    {"a batch named without CALL does not come back",
     {{"MAIN.BAT", "@ECHO OFF\nSUB.BAT\nECHO never\n"}, {"SUB.BAT", "@ECHO sub\n"}},
     {"/C", "MAIN.BAT"},
     "sub\r\n",
     0,
     {}},
    {"EXIT /B ends only the called batch, with its level",
     {{"MAIN.BAT", "@ECHO OFF\nCALL SUB.BAT\nIF ERRORLEVEL 2 ECHO two\n"}, {"SUB.BAT", "@EXIT /B 2\nECHO never\n"}},
     {"/C", "MAIN.BAT"},
     "two\r\n",
     2,
     {}},
    {"CD /D to a drive path and DEL with wildcards",
     {{"dir/A.TMP", "a"},
      {"dir/B.tmp", "b"},
      {"dir/KEEP.TXT", "k"},
      {"MAIN.BAT", "@ECHO OFF\nCD /D Q:\\DIR\nDEL *.TMP > NUL.\nDEL MISSING.TXT 2> NUL\nCD /D Q:\\\nECHO done\n"}},
     {"/C", "MAIN.BAT"},
     "done\r\n",
     0,
     {{"dir/A.TMP", nullptr}, {"dir/B.tmp", nullptr}, {"dir/KEEP.TXT", "k"}}},
    {"host paths work where board paths do (BOARD is the board folder)",
     {{"dir/A.TMP", "a"},
      {"dir/KEEP.TXT", "k"},
      {"tools/SAY.EXE", "#!/bin/sh\necho said $1\n"},
      {"MAIN.BAT", "@ECHO OFF\nCD /D %BOARD%/dir\nDEL %BOARD%\\dir\\*.TMP\nIF EXIST %BOARD%/dir/KEEP.TXT ECHO kept\n"
                   "START /B /W %BOARD%/tools/SAY.EXE there\n"}},
     {"/C", "MAIN.BAT"},
     "kept\r\nsaid there\n",
     0,
     {{"dir/A.TMP", nullptr}, {"dir/KEEP.TXT", "k"}}},
    {"a batch that deletes itself runs on to EXIT",
     {{"SELF.BAT", "@ECHO OFF\nDEL Q:\\SELF.BAT > NUL.\nECHO still running\nEXIT 7\nECHO never\n"}},
     {"/C", "SELF.BAT"},
     "still running\r\n",
     7,
     {{"SELF.BAT", nullptr}}},
    {"programs by name and by drive path, START /B /W waits",
     {{"tools/SAY.EXE", "#!/bin/sh\necho said $1\nexit 4\n"},
      {"MAIN.BAT", "@ECHO OFF\nSTART /B /W CMD.EXE /C EXIT 5\nIF ERRORLEVEL 5 ECHO waited\n"
                   "Q:\\TOOLS\\SAY.EXE hello > SAID.TXT\nIF ERRORLEVEL 4 ECHO four\n"}},
     {"/C", "MAIN.BAT"},
     "waited\r\nfour\r\n",
     4,
     {{"SAID.TXT", "said hello\n"}}},
    {"an unknown program sets error level 9009",
     {{"MAIN.BAT", "@ECHO OFF\nNOSUCH.EXE /X 2> NUL\nIF ERRORLEVEL 9009 ECHO missing\n"}},
     {"/C", "MAIN.BAT"},
     "missing\r\n",
     9009 & 0xFF,
     {}},
    {"/C runs a single command",
     {},
     {"/C", "ECHO", "direct"},
     "direct\r\n",
     0,
     {}},
    {"a batch file's Latin-1 text is said as written and reaches a program as the system's text",
     {{"MAIN.BAT", "@ECHO OFF\nECHO caf\xe9\nQ:\\tools\\SAY.EXE caf\xe9\n"},
      {"tools/SAY.EXE", "#!/bin/sh\nprintf '%s' \"$1\" > ARG.TXT\n"}},
     {"/C", "MAIN.BAT"},
     "caf\xe9\r\n",
     0,
     {{"ARG.TXT", "caf\xc3\xa9"}}},
    {"a batch with arguments through /C",
     {{"ARGS.BAT", "@ECHO OFF\nECHO node %1 socket %2\n"}},
     {"/C", "Q:\\ARGS.BAT 3 1234"},
     "node 3 socket 1234\r\n",
     0,
     {}},
    // How a line is read: carets, quotes, operators, redirects.
    {"outside quotes a caret makes the next character plain; inside quotes it stays",
     {{"MAIN.BAT", "@ECHO OFF\nECHO A ^& B ^| C ^< D ^> E ^^ ^( ^) 100%%\nECHO \"x ^& y\" ^^\n"}},
     {"/C", "MAIN.BAT"},
     "A & B | C < D > E ^ ( ) 100%\r\n\"x ^& y\" ^\r\n",
     0,
     {{"E", nullptr}}},
    {"a redirect after a caret is text; a folder with & is one path",
     {{"R&D/KEEP.TXT", "k"},
      {"MAIN.BAT", "@ECHO OFF\nECHO RAN ^> EVTRAN.TXT\nCD /D Q:\\R^&D\nECHO here> HERE.TXT\n"}},
     {"/C", "MAIN.BAT"},
     "RAN > EVTRAN.TXT\r\n",
     0,
     {{"EVTRAN.TXT", nullptr}, {"R&D/HERE.TXT", "here\r\n"}}},
    {"START and CMD.EXE /C get their command with the outer carets removed",
     {{"MAIN.BAT", "@ECHO OFF\nSTART /B /W CMD.EXE /C ECHO RAN ^> EVTRAN.TXT\nCMD.EXE /C ECHO inner ^> INNER.TXT\n"
                   "START /B /W CMD.EXE /C ECHO A^& ECHO B^>AB.TXT\n"}},
     {"/C", "MAIN.BAT"},
     "A\r\n",
     0,
     {{"EVTRAN.TXT", "RAN \r\n"}, {"INNER.TXT", "inner \r\n"}, {"AB.TXT", "B\r\n"}}},
    {"& runs one after another, && on error level 0, || on another",
     {{"MAIN.BAT", "@ECHO OFF\nECHO one & ECHO two\nCMD.EXE /C EXIT 2 && ECHO not-and || ECHO or\n"
                   "CMD.EXE /C EXIT 0 && ECHO and || ECHO not-or\n"}},
     {"/C", "MAIN.BAT"},
     "one \r\ntwo\r\nor\r\nand \r\n",
     0,
     {}},
    {"| feeds the output to the next command, whose level counts; < reads a file",
     {{"tools/UPPER.EXE", "#!/bin/sh\ntr a-z A-Z\nexit 3\n"},
      {"IN.TXT", "from file\n"},
      {"MAIN.BAT", "@ECHO OFF\nECHO piped | Q:\\TOOLS\\UPPER.EXE > OUT.TXT\nQ:\\TOOLS\\UPPER.EXE < IN.TXT\n"
                   "ECHO x | Q:\\TOOLS\\UPPER.EXE 2> NUL\n"}},
     {"/C", "MAIN.BAT"},
     "FROM FILE\r\nX \r\n",
     3,
     {{"OUT.TXT", "PIPED \r\n"}}},
    {"a construct not supported is reported with its line and nothing of the line runs",
     {{"MAIN.BAT", "@ECHO OFF\nECHO before\n(ECHO inside) & ECHO after > AFTER.TXT\nIF ERRORLEVEL 255 ECHO level\n"
                   "ECHO x > \nECHO x &&\n"}},
     {"/C", "MAIN.BAT"},
     "before\r\nlevel\r\n",
     255,
     {{"AFTER.TXT", nullptr}},
     {"MAIN.BAT line 3: ", "a block in parentheses: (ECHO inside) & ECHO after > AFTER.TXT", "MAIN.BAT line 5: ",
      "a redirect without a file", "MAIN.BAT line 6: ", "\"&&\" without a command after it"}},
    {"a batch's path on the /C line, its % outside the quotes, is read back exactly",
     {{"K%PATH%L/RUN.BAT", "@ECHO ran %1\n"}},
     {"/C", "\"Q:\\K\"^%\"PATH\"^%\"L\\RUN.BAT\" 1"},
     "ran 1\r\n",
     0,
     {}},
};

class BatchTest : public ::testing::TestWithParam<BatchCase> {};

TEST_P(BatchTest, Runs) {
    const BatchCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const BoardFile& f : c.before) {
        const QString p = dir.path() + QLatin1Char('/') + QLatin1String(f.path);
        QDir().mkpath(QFileInfo(p).path());
        QFile file(p);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const bool script = QByteArray(f.content).startsWith("#!");
        file.write(script ? QByteArray(f.content) : dosText(f.content));
        file.close();
        if (script) file.setPermissions(file.permissions() | QFile::ExeOwner);
    }
    const QString cmd = plat::findProgram(QStringLiteral("CMD.EXE"));
    ASSERT_FALSE(cmd.isEmpty()) << "CMD.EXE is built next to the tests";

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZELK_DRIVE_Q"), dir.path());
    env.insert(QStringLiteral("BOARD"), dir.path());
    env.insert(QStringLiteral("ZELK_WINDOWS"), dir.path() + QStringLiteral("/.windows"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    p.start(cmd, c.args);
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(QString::fromLatin1(p.readAllStandardOutput()), QString::fromLatin1(c.out));
    const QByteArray err = p.readAllStandardError();
    for (const char* text : c.errHas) EXPECT_TRUE(err.contains(text)) << text << " in " << err.toStdString();
    EXPECT_EQ(p.exitCode(), c.exitCode);
    for (const BoardFile& f : c.after) {
        QFile file(dir.path() + QLatin1Char('/') + QLatin1String(f.path));
        if (!f.content) {
            EXPECT_FALSE(file.exists()) << f.path;
            continue;
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << f.path;
        EXPECT_EQ(file.readAll(), QByteArray(f.content)) << f.path;
    }
}

std::string caseName(const ::testing::TestParamInfo<BatchCase>& info) {
    std::string s;
    for (const char* p = info.param.name; *p; ++p) s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return s;
}

INSTANTIATE_TEST_SUITE_P(Cmd, BatchTest, ::testing::ValuesIn(kCases), caseName);

}  // namespace
