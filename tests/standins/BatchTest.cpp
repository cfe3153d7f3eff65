// The command interpreter CMD.EXE on the batch language the board's batch
// files use: one table of small batch files, each run by the real program.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>
#include <map>

#include <linux/capability.h>
#include <unistd.h>

#include "platform/Process.h"
#include "tests/common/Accounts.h"
#include "tests/common/EnvScope.h"

namespace {

// One file of a case, used both to set up the board before the run and to check it afterwards. The
// path is joined to the board folder with '/', so "dir/A.TMP" names a file in a subfolder. In an
// after list, a null content checks only that the file is gone.
struct BoardFile {
    const char* path;     // relative to the board folder (drive Q:)
    const char* content;  // nullptr: the file must not exist afterwards
};

struct BatchCase {
    // This also becomes the test's name through caseName, so two names that differ only in
    // characters other than letters and digits would clash.
    const char* name;
    std::vector<BoardFile> before;  // batch files are given with "\n"; written with CR LF
    // Each entry is one argument to the program; for example, {"/C", "ECHO", "direct"} is three
    // arguments.
    QStringList args;
    // This is compared whole. ECHO lines end in CR LF, while the shell scripts' own echo lines end
    // in a lone LF, as in "kept\r\nsaid there\n".
    const char* out;
    // Only the low eight bits of an exit status reach the test, hence 9009 & 0xFF, which is 49,
    // where the interpreter's level is 9009.
    int exitCode;
    std::vector<BoardFile> after;
    // These are substrings only, so their order and any other text in the error output go
    // unchecked.
    std::vector<const char*> errHas = {};  // texts the error output holds
    // The file is set to ReadOwner alone after it is written, so the owner may still read it but
    // not change it, which the DEL case expects to be reported.
    std::vector<const char*> readOnly = {};  // files of `before` whose owner has no write bit
    // Every permission bit is cleared. A run as root also drops the two capabilities that let it
    // read past those bits, and the case is skipped where they cannot be dropped.
    std::vector<const char*> unreadable = {};  // files of `before` nobody may read (root neither: it runs without the right)
};

// Turns each LF into CR LF, so "@ECHO OFF\nECHO x\n" becomes "@ECHO OFF\r\nECHO x\r\n"; a text
// already in CR LF would gain a second CR.
QByteArray dosText(const char* text) {
    QByteArray b(text);
    b.replace("\n", "\r\n");
    return b;
}

// Each row gives name, before, args, out, exitCode and after, then the optional errHas, readOnly
// and unreadable in that order. A row that needs only unreadable therefore passes empty lists
// ahead of it. Rows with a refused line expect level 255 and list the files that line would have
// written as absent.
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
    {"DEL leaves a file it may not change, says so, and removes the others",
     {{"fdx/A.FDX", "a"},
      {"fdx/OLD.FDX", "old"},
      {"fdx/Z.FDX", "z"},
      {"MAIN.BAT", "@ECHO OFF\nDEL Q:\\FDX\\*.FDX > NUL.\nECHO done\n"}},
     {"/C", "MAIN.BAT"},
     "done\r\n",
     0,
     {{"fdx/A.FDX", nullptr}, {"fdx/OLD.FDX", "old"}, {"fdx/Z.FDX", nullptr}},
     {"Access is denied: Q:\\fdx\\OLD.FDX\r\n"},
     {"fdx/OLD.FDX"}},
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
    {"& runs one after another, && after a command that succeeded, || after one that failed",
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
     {"/C", "\"\"Q:\\K\"^%\"PATH\"^%\"L\\RUN.BAT\" 1\""},
     "ran 1\r\n",
     0,
     {}},
    {"a single & at the end of a line is no fault; a missing command before an operator or after && || | is",
     {{"MAIN.BAT", "@ECHO OFF\nECHO a>x1.txt &\n& ECHO b\nECHO c ||\nECHO d |\nECHO e>x2.txt & \n"}},
     {"/C", "MAIN.BAT"},
     "",
     255,
     // As on Windows, the blank before the & is ECHO's.
     {{"x1.txt", "a \r\n"}, {"x2.txt", "e \r\n"}},
     {"MAIN.BAT line 3: This command interpreter does not support \"&\" without a command before it: & ECHO b",
      "MAIN.BAT line 4: This command interpreter does not support \"||\" without a command after it",
      "MAIN.BAT line 5: This command interpreter does not support \"|\" without a command after it"}},
    {"a line ending in a single & after /C runs", {}, {"/C", "ECHO a>x1.txt &"}, "", 0, {{"x1.txt", "a \r\n"}}},
    // The expansions.
    {"%CD% is the current folder on its drive",
     {{"DIR/A.TMP", "a"},
      {"DIR/KEEP.TXT", "k"},
      {"MAIN.BAT", "@ECHO OFF\nECHO [%CD%]\nCD /D Q:\\DIR\nECHO [%cd%]\nECHO x>%CD%\\X.TXT\nDEL %CD%\\*.TMP\n"
                   "SET CD=mine\nECHO [%CD%]\n"}},
     {"/C", "MAIN.BAT"},
     "[Q:\\]\r\n[Q:\\DIR]\r\n[mine]\r\n",
     0,
     {{"DIR/X.TXT", "x\r\n"}, {"DIR/A.TMP", nullptr}, {"DIR/KEEP.TXT", "k"}}},
    {"%~1 takes the quotes off; d p n x f of %~0-%~9 give the parts of a full path",
     {{"MAIN.BAT", "@ECHO OFF\nCALL Q:\\DIR\\SUB.BAT \"Q:\\DIR\\my file.txt\" \"two words\" plain\n"
                   "CD /D Q:\\DIR\nCALL SUB.BAT ..\\X\\Y.TAR.GZ \\ROOTED\\R.TXT Q:NOSLASH.TXT\n"},
      {"DIR/SUB.BAT",
       "@ECHO OFF\nECHO [%~dp0] [%~nx0] [%~n0] [%~x0] [%0]\nECHO [%~1] [%~2] [%~3] [%~4]\n"
       "ECHO [%~d1] [%~p1] [%~n1] [%~x1] [%~dpn1] [%~f1] [%~nx1] [%~DPNX1]\nECHO [%~f2] [%~f3] [%~f4] [%~f5]\n"}},
     {"/C", "MAIN.BAT"},
     "[Q:\\DIR\\] [SUB.BAT] [SUB] [.BAT] [Q:\\DIR\\SUB.BAT]\r\n"
     "[Q:\\DIR\\my file.txt] [two words] [plain] []\r\n"
     "[Q:] [\\DIR\\] [my file] [.txt] [Q:\\DIR\\my file] [Q:\\DIR\\my file.txt] [my file.txt] "
     "[Q:\\DIR\\my file.txt]\r\n"
     "[Q:\\two words] [Q:\\plain] [] []\r\n"
     "[Q:\\DIR\\] [SUB.BAT] [SUB] [.BAT] [SUB.BAT]\r\n"
     "[..\\X\\Y.TAR.GZ] [\\ROOTED\\R.TXT] [Q:NOSLASH.TXT] []\r\n"
     "[Q:] [\\X\\] [Y.TAR] [.GZ] [Q:\\X\\Y.TAR] [Q:\\X\\Y.TAR.GZ] [Y.TAR.GZ] [Q:\\X\\Y.TAR.GZ]\r\n"
     "[Q:\\ROOTED\\R.TXT] [Q:\\NOSLASH.TXT] [] []\r\n",
     0,
     {}},
    {"a FOR variable takes the modifiers of %~0-%~9",
     {{"DIR/ONE.TXT", "1"},
      {"DIR/ONE.BAK", "b"},
      {"DIR/TWO.TXT", "2"},
      {"DIR/TWO.BAK", "b"},
      {"DIR/KEEP.BAK", "k"},
      {"MAIN.BAT", "@ECHO OFF\nFOR %%F IN (DIR\\O*.TXT) DO ECHO [%%~nF] [%%~xF] [%%~nxF] [%%~fF] [%%~dpF] [%%F]\n"
                   "FOR %%F IN (\"a b\" \"C:\\X Y\\Z.GZ\") DO ECHO [%%~F] [%%F] [%%~nxF] [%%~dpnF] [%%~DPNXF]\n"
                   "FOR %%n IN (N.EXT) DO ECHO [%%~nn] [%%~xn] [%%n]\n"
                   "CD /D Q:\\DIR\nFOR %%F IN (*.TXT) DO DEL %%~nF.BAK\n"}},
     {"/C", "MAIN.BAT"},
     "[ONE] [.TXT] [ONE.TXT] [Q:\\DIR\\ONE.TXT] [Q:\\DIR\\] [DIR\\ONE.TXT]\r\n"
     "[a b] [\"a b\"] [a b] [Q:\\a b] [Q:\\a b]\r\n"
     "[C:\\X Y\\Z.GZ] [\"C:\\X Y\\Z.GZ\"] [Z.GZ] [C:\\X Y\\Z] [C:\\X Y\\Z.GZ]\r\n"
     "[N] [.EXT] [N.EXT]\r\n",
     0,
     {{"DIR/ONE.BAK", nullptr}, {"DIR/TWO.BAK", nullptr}, {"DIR/KEEP.BAK", "k"}, {"DIR/ONE.TXT", "1"}}},
    {"a FOR variable's modifiers on the /C line, with a single %",
     {{"DIR/ONE.TXT", "1"}},
     {"/C", "CD /D Q:\\DIR & FOR %F IN (*.TXT) DO ECHO [%~nF] [%~xF] [%~nxF] [%~fF]"},
     "[ONE] [.TXT] [ONE.TXT] [Q:\\DIR\\ONE.TXT]\r\n",
     0,
     {}},
    {"a FOR variable's %~ form not supported is reported with its line, and nothing of the line runs",
     {{"DIR/ONE.TXT", "1"},
      {"MAIN.BAT", "@ECHO OFF\nECHO x> BEFORE.TXT & FOR %%F IN (DIR\\*.TXT) DO DEL %%~sF\n"
                   "FOR %%F IN (DIR\\*.TXT) DO ECHO %%~tF %%~zF\nFOR %%F IN (DIR\\*.TXT) DO ECHO %%~$PATH:F\n"
                   "FOR %%F IN (DIR\\*.TXT) DO ECHO %%~nxaF\nIF ERRORLEVEL 255 ECHO level\n"}},
     {"/C", "MAIN.BAT"},
     "level\r\n",
     255,
     {{"BEFORE.TXT", nullptr}, {"DIR/ONE.TXT", "1"}},
     {"MAIN.BAT line 2: This command interpreter does not support \"%~sF\": ECHO x> BEFORE.TXT & FOR %F IN "
      "(DIR\\*.TXT) DO DEL %~sF",
      "MAIN.BAT line 3: This command interpreter does not support \"%~tF\"",
      "MAIN.BAT line 4: This command interpreter does not support \"%~$PATH:F\"",
      "MAIN.BAT line 5: This command interpreter does not support \"%~nxaF\""}},
    {"%ERRORLEVEL% is the error level unless a variable ERRORLEVEL is set",
     {{"MAIN.BAT", "@ECHO OFF\nECHO [%ERRORLEVEL%]\nCMD.EXE /C EXIT 1\nECHO [%ERRORLEVEL%] [%errorlevel%]\n"
                   "NOSUCH.EXE 2> NUL\nECHO [%ERRORLEVEL%]\nSET ERRORLEVEL=mine\nCMD.EXE /C EXIT 2\nECHO [%ERRORLEVEL%]\n"}},
     {"/C", "MAIN.BAT"},
     "[0]\r\n[1] [1]\r\n[9009]\r\n[mine]\r\n",
     2,
     {}},
    // Names as Windows reads them.
    {"variable names are read without regard to case: SET errorlevel=9 is %ERRORLEVEL%",
     {{"MAIN.BAT", "@ECHO OFF\nSET errorlevel=9\nCMD.EXE /C EXIT 2\nECHO [%ERRORLEVEL%] [%ErrorLevel%]\n"
                   "IF ERRORLEVEL 2 ECHO level two\n"}},
     {"/C", "MAIN.BAT"},
     "[9] [9]\r\nlevel two\r\n",
     2,
     {}},
    {"SET Foo=bar is %FOO%, and SET FOO= changes that one variable",
     {{"tools/SHOW.EXE", "#!/bin/sh\nenv | grep -i '^foo=' | cut -d= -f2\n"},
      {"MAIN.BAT", "@ECHO OFF\nSET Foo=bar\nECHO [%FOO%] [%foo%] [%Foo%]\nSET FOO=baz\nECHO [%Foo%]\nQ:\\TOOLS\\SHOW.EXE\n"
                   "SET fOO=\nECHO [%Foo%]\nQ:\\TOOLS\\SHOW.EXE\n"}},
     {"/C", "MAIN.BAT"},
     "[bar] [bar] [bar]\r\n[baz]\r\nbaz\n[]\r\n",
     0,
     {}},
    {"SET path= is the PATH the program lookup reads",
     {{"BIN/TOOL2.EXE", "#!/bin/sh\necho second $1\n"},
      {"WORK/KEEP.TXT", "k"},
      {"MAIN.BAT", "@ECHO OFF\nCD /D Q:\\WORK\nSET path=Q:\\BIN\nTOOL2 one\nECHO [%PATH%]\nSET Path=\nTOOL2 2> NUL\n"
                   "IF ERRORLEVEL 9009 ECHO [%PATH%] gone\n"}},
     {"/C", "Q:\\MAIN.BAT"},
     "second one\n[Q:\\BIN]\r\n[] gone\r\n",
     9009 & 0xFF,
     {}},
    {"a DOS PATH of two entries: a program in the second runs",
     {{"TOOLS/OTHER.EXE", "#!/bin/sh\necho other\n"},
      {"BIN/TOOL2.EXE", "#!/bin/sh\necho second $1\n"},
      {"WORK/KEEP.TXT", "k"},
      {"MAIN.BAT", "@ECHO OFF\nCD /D Q:\\WORK\nSET PATH=Q:\\TOOLS;Q:\\BIN\nTOOL2 two\nSET PATH=\"Q:\\TOOLS\";;BIN\n"
                   "CD /D Q:\\\nTOOL2 three\n"}},
     {"/C", "MAIN.BAT"},
     "second two\nsecond three\n",
     0,
     {}},
    {"FOR variables are read with regard to case: %%f and %%F are two",
     {{"MAIN.BAT", "@ECHO OFF\nFOR %%f IN (a) DO ECHO [%%f] [%%F]\nFOR %%F IN (b.txt) DO ECHO [%%f] [%%F] [%%~nF]\n"}},
     {"/C", "MAIN.BAT"},
     "[a] [%F]\r\n[%f] [b.txt] [b]\r\n",
     0,
     {}},
    {"a file name's trailing dots and blanks are dropped",
     {{"TF.TXT", "f"},
      {"MAIN.BAT", "@ECHO OFF\nECHO x>TD.TXT.\nECHO y>>\"TD.TXT . \"\nCOPY TD.TXT.. TE.TXT. > NUL\n"
                   "IF EXIST Q:\\TE.TXT. ECHO copied\nDEL TF.TXT.\n"}},
     {"/C", "MAIN.BAT"},
     "copied\r\n",
     0,
     {{"TD.TXT", "x\r\ny\r\n"}, {"TE.TXT", "x\r\ny\r\n"}, {"TF.TXT", nullptr}, {"TD.TXT.", nullptr},
      {"TD.TXT . ", nullptr}, {"TE.TXT.", nullptr}}},
    {"a message names a file by its path on the drive, never the host's",
     {{"DIR/KEEP.TXT", "k"},
      {"HOSTED.BAT", "@ECHO OFF\nCD /D Q:\\DIR\nDEL NOSUCH.TXT\nDEL Q:\\NONE\\*.TMP\nDEL ..\\..\\GONE.TXT.\n(ECHO x)\n"}},
     {"/C", "%BOARD%/HOSTED.BAT"},
     "",
     255,
     {},
     {"Could Not Find Q:\\DIR\\NOSUCH.TXT\r\n", "Could Not Find Q:\\NONE\\*.TMP\r\n", "Could Not Find Q:\\GONE.TXT\r\n",
      "Q:\\HOSTED.BAT line 6: This command interpreter does not support a block"}},
    {"SET \"name=value\" takes the quotes off and keeps the carets inside them",
     {{"tools/SHOW.EXE", "#!/bin/sh\nprintf '%s|%s\\n' \"$V\" \"$W\"\n"},
      {"MAIN.BAT", "@ECHO OFF\nSET \"V=a^&b\"\nSET \"W=two words\" ignored\nECHO %V%\nQ:\\TOOLS\\SHOW.EXE\n"
                   "ECHO [%W%]\nSET \"V=\"\nECHO [%V%]\n"}},
     {"/C", "MAIN.BAT"},
     "a&b\r\na^&b|two words\n[two words]\r\n[]\r\n",
     0,
     {}},
    {"ECHO followed by ; , = . ( says what follows",
     {{"MAIN.BAT", "@ECHO OFF\nECHO;a\nECHO,hi\nECHO=eq\nECHO(paren\nECHO.\nECHO;\nECHO.dot\necho;lower\n"}},
     {"/C", "MAIN.BAT"},
     "a\r\nhi\r\neq\r\nparen\r\n\r\n\r\ndot\r\nlower\r\n",
     0,
     {}},
    {"a %~ form not supported is reported with its name and line, and nothing of the line runs",
     {{"MAIN.BAT", "@ECHO OFF\nECHO before\nECHO %~s1 > S.TXT\nECHO %~t1 > T.TXT\nECHO %~z1\nECHO %~a1\n"
                   "ECHO %~$PATH:1\nECHO %~q\nIF ERRORLEVEL 255 ECHO level\n"}},
     {"/C", "MAIN.BAT"},
     "before\r\nlevel\r\n",
     255,
     {{"S.TXT", nullptr}, {"T.TXT", nullptr}},
     {"MAIN.BAT line 3: This command interpreter does not support \"%~s1\": ECHO %~s1 > S.TXT",
      "MAIN.BAT line 4: This command interpreter does not support \"%~t1\"",
      "MAIN.BAT line 5: This command interpreter does not support \"%~z1\"",
      "MAIN.BAT line 6: This command interpreter does not support \"%~a1\"",
      "MAIN.BAT line 7: This command interpreter does not support \"%~$PATH:1\"",
      "MAIN.BAT line 8: This command interpreter does not support \"%~q\""}},
    {"an interpreter started from a batch line names that line; every report also goes to ZELK_REFUSED_LOG",
     {{"MAIN.BAT", "@ECHO OFF\nCMD.EXE /C (ECHO A)\nECHO x &&\n"}},
     {"/C", "MAIN.BAT"},
     "",
     255,
     {{"refused.log",
       "MAIN.BAT line 2: This command interpreter does not support a block in parentheses: (ECHO A)\r\n"
       "MAIN.BAT line 3: This command interpreter does not support \"&&\" without a command after it: ECHO x &&\r\n"}},
     {"MAIN.BAT line 2: This command interpreter does not support a block in parentheses: (ECHO A)"}},
    {"a batch file that is there but cannot be read says so, and why",
     {{"MAIN.BAT", "@ECHO OFF\nCALL SUB.BAT\nECHO after\n"}, {"SUB.BAT", "@ECHO hidden\n"}},
     {"/C", "MAIN.BAT"},
     "after\r\n",
     1,
     {},
     {"The batch file ", "SUB.BAT cannot be read: Permission denied"},
     {},
     {"SUB.BAT"}},
};

// A case's files written into the board folder: batch files with CR LF,
// "#!" scripts as programs.
void writeBoardFiles(const QString& dir, const std::vector<BoardFile>& files) {
    for (const BoardFile& f : files) {
        // Paths are read as UTF-8 and used as they stand, so names with & ( ) % ^ and blanks reach
        // the file system unchanged.
        const QString p = dir + QLatin1Char('/') + QString::fromUtf8(f.path);
        // Makes every missing parent folder first, e.g. both levels of "R&D (x)/50%off
        // ^c/RUN.BAT".
        QDir().mkpath(QFileInfo(p).path());
        QFile file(p);
        // An ASSERT here returns from this helper alone; the callers wrap it in
        // ASSERT_NO_FATAL_FAILURE so that the test stops too.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << f.path;
        const bool script = QByteArray(f.content).startsWith("#!");
        // Scripts keep their LF line ends: a CR after "#!/bin/sh" would become part of the
        // interpreter's name, and the script would not start.
        file.write(script ? QByteArray(f.content) : dosText(f.content));
        file.close();
        // The owner's execute bit lets the interpreter start the script as a program, as with
        // tools/SAY.EXE.
        if (script) file.setPermissions(file.permissions() | QFile::ExeOwner);
    }
}

// A case's files afterwards: each with its content, or gone where it has none.
void expectBoardFiles(const QString& dir, const std::vector<BoardFile>& files) {
    for (const BoardFile& f : files) {
        QFile file(dir + QLatin1Char('/') + QString::fromUtf8(f.path));
        // For a null content, absence is the only check.
        if (!f.content) {
            EXPECT_FALSE(file.exists()) << f.path;
            continue;
        }
        // A file that cannot be opened ends the check of the whole list, because the ASSERT
        // returns from this helper.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << f.path;
        // Bytes are compared as they are, with no line-end conversion, which is why the expected
        // texts spell out their CR LF.
        EXPECT_EQ(file.readAll(), QByteArray(f.content)) << f.path;
    }
}

// A case's name as a test's name: its letters and digits, "_" for the rest.
template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string s;
    // Every character that is not a letter or digit becomes '_', so "/C runs a single command"
    // gives "_C_runs_a_single_command". The cast keeps bytes above 127 from reaching std::isalnum
    // as negative values.
    for (const char* p = info.param.name; *p; ++p) s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return s;
}

class BatchTest : public ::testing::TestWithParam<BatchCase> {};

TEST_P(BatchTest, Runs) {
    const BatchCase& c = GetParam();
    // The board folder and everything written into it are removed when dir goes out of scope at
    // the end of the test.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_NO_FATAL_FAILURE(writeBoardFiles(dir.path(), c.before));
    // Rights are narrowed only after every file is written, since a file without write rights
    // could not have been filled.
    for (const char* f : c.readOnly)
        ASSERT_TRUE(QFile::setPermissions(dir.path() + QLatin1Char('/') + QString::fromUtf8(f), QFile::ReadOwner));
    for (const char* f : c.unreadable)
        ASSERT_TRUE(QFile::setPermissions(dir.path() + QLatin1Char('/') + QString::fromUtf8(f), {}));
    // The skip comes after setup and before CMD.EXE runs. It applies whenever capabilities cannot
    // be dropped, whether or not the test runs as root.
    if (!c.unreadable.empty() && !accounts::canDropCapabilities()) GTEST_SKIP() << "root cannot be made to lack its rights";
    const QString cmd = plat::findProgram(QStringLiteral("CMD.EXE"));
    ASSERT_FALSE(cmd.isEmpty()) << "CMD.EXE is built next to the tests";

    QProcess p;
    // The child starts from this process's environment, so PATH and the like stay, with the
    // entries below set or removed.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZELK_DRIVE_Q"), dir.path());
    // BOARD lets a case write a host path as %BOARD%/... wherever a board path would go.
    env.insert(QStringLiteral("BOARD"), dir.path());
    env.insert(QStringLiteral("ZELK_WINDOWS"), dir.path() + QStringLiteral("/.windows"));
    // refused.log is where the ZELK_REFUSED_LOG case expects every refusal report to land, and it
    // is checked through that case's after list.
    env.insert(QStringLiteral("ZELK_REFUSED_LOG"), dir.path() + QStringLiteral("/refused.log"));
    // An inherited ZELK_BATCH_LINE would make this top-level run report itself as started from a
    // batch line. CD and ERRORLEVEL set outside would take the place of %CD% and %ERRORLEVEL%, as
    // the cases show a set variable does.
    env.remove(QStringLiteral("ZELK_BATCH_LINE"));
    env.remove(QStringLiteral("CD"));
    env.remove(QStringLiteral("ERRORLEVEL"));
    p.setProcessEnvironment(env);
    // Relative names on the /C line, such as MAIN.BAT, resolve in the board folder.
    p.setWorkingDirectory(dir.path());
    // The modifier runs in the child after fork and before exec, so only the child loses
    // CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH, the rights by which root reads files that lack
    // permission bits. _exit(125) ends the child without running the parent's exit handlers, and
    // 125 then fails the exit code check.
    if (!c.unreadable.empty() && accounts::runningAsRoot())
        p.setChildProcessModifier([] {
            if (!accounts::dropCapabilities({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})) ::_exit(125);
        });
    p.start(cmd, c.args);
    // A run that hangs fails here after 20 seconds instead of holding up the suite.
    ASSERT_TRUE(p.waitForFinished(20000));
    // Latin-1 maps each byte to one character, so this comparison is byte for byte, including the
    // raw high byte that the Latin-1 case expects.
    EXPECT_EQ(QString::fromLatin1(p.readAllStandardOutput()), QString::fromLatin1(c.out));
    const QByteArray err = p.readAllStandardError();
    // A missing text is printed together with the whole error output.
    for (const char* text : c.errHas) EXPECT_TRUE(err.contains(text)) << text << " in " << err.toStdString();
    EXPECT_EQ(p.exitCode(), c.exitCode);
    expectBoardFiles(dir.path(), c.after);
}

// Each row becomes Cmd/BatchTest.Runs/ followed by its caseName.
INSTANTIATE_TEST_SUITE_P(Cmd, BatchTest, ::testing::ValuesIn(kCases), caseName<BatchCase>);

// ---- the command after /C and /K ----------------------------------------------

// How a command reaches the interpreter.
enum class Given {
    // Chooses which of Run's three ways builds and starts the command: Started goes through
    // plat::startProcess, and the other two go through QProcess.
    Argument,   // CMD.EXE <switch> <line>, the line one argument as the system hands it over
    BatchLine,  // the line in a batch file, run by CMD.EXE /C
    Started,    // the program started by its path as our writer starts it (plat::commandLineFor)
};

// One run of SwitchQuotes. How line and args are read depends on given; out, after and exitCode
// are checked as in BatchCase, but out is compared as UTF-8 text.
struct SwitchCase {
    const char* name;
    std::vector<BoardFile> before;
    Given given;
    const char* line;  // Started: the program's board path
    const char* args;  // Argument: the switch; Started: the arguments
    const char* out;
    std::vector<BoardFile> after;
    // This comes last, with a default, so most rows can leave it out; the row whose program is not
    // found expects 9009 & 0xFF, which is 49.
    int exitCode = 0;
};

// $* joins the script's arguments with single blanks, so "said one two" shows which words arrived
// but not how they were split.
const char* const kSay = "#!/bin/sh\necho said $*\n";

// In a BatchLine row, line may hold several lines separated by "\n", each becoming a line of
// MAIN.BAT. In the not-a-program row, err.txt names 'Q:\A', the text before the blank, so the
// quotes were dropped and the name was split there.
const SwitchCase kSwitchCases[] = {
    {"a quoted command loses its quotes", {}, Given::Argument, "\"ECHO hi\"", "/C", "hi\r\n", {}},
    {"so under /K", {}, Given::Argument, "\"ECHO k\"", "/K", "k\r\n", {}},
    {"a quoted command from a batch line", {}, Given::BatchLine, "CMD.EXE /C \"ECHO hi\"", "", "hi\r\n", {}},
    {"a quoted command with a redirect, through START",
     {},
     Given::BatchLine,
     "START \"\" /B /W CMD.EXE /C \"ECHO in>s.txt\"",
     "",
     "",
     {{"s.txt", "in\r\n"}}},
    {"a quoted batch path with & inside outer quotes",
     {{"W/x&y/in.bat", "@ECHO ran %1\n"}},
     Given::Argument,
     "\"\"Q:\\W\\x&y\\in.bat\" arg\"",
     "/C",
     "ran arg\r\n",
     {}},
    {"one quoted program with a blank, its arguments outside, keeps its quotes",
     {{"A B/SAY.EXE", kSay}},
     Given::Argument,
     "\"Q:\\A B\\SAY.EXE\" one two",
     "/C",
     "said one two\n",
     {}},
    {"a quoted name that is no program loses its quotes",
     {{"A B/SAY.EXE", kSay}},
     Given::Argument,
     "\"Q:\\A B\\NONE.EXE\" one>err.txt 2>&1",
     "/C",
     "",
     {{"err.txt", "'Q:\\A' is not recognized as an internal or external command,\r\noperable program or batch file.\r\n"}},
     9009 & 0xFF},
    {"a quoted name without a blank loses its quotes",
     {{"AB/SAY.EXE", kSay}},
     Given::Argument,
     "\"Q:\\AB\\SAY.EXE\" one",
     "/C",
     "said one\n",
     {}},
    {"our writer's start of a batch whose folder holds & ( ) % ^ and blanks",
     {{"R&D (x)/50%off ^c/RUN.BAT", "@ECHO OFF\nECHO got %1 %2\nECHO \"%~dp0\">HERE.TXT\n"}},
     Given::Started,
     "Q:\\R&D (x)\\50%off ^c\\RUN.BAT",
     "1 two",
     "got 1 two\r\n",
     {{"HERE.TXT", "\"Q:\\R&D (x)\\50%off ^c\\\"\r\n"}}},
    {"our writer's start of a batch by its host path with a blank",
     {{"a b/RUN.BAT", "@ECHO got %1\n"}},
     Given::Started,
     "%BOARD%/a b/RUN.BAT",
     "x",
     "got x\r\n",
     {}},
    {"our writer's batch lines: a quoted program path and a quoted CALL",
     {{"A B/SAY.EXE", kSay}, {"R&D (x)/SUB.BAT", "@ECHO sub %~1\n"}},
     Given::BatchLine,
     "\"Q:\\A B\\SAY.EXE\" x\nCALL \"Q:\\R&D (x)\\SUB.BAT\" \"a b\"",
     "",
     "said x\nsub a b\r\n",
     {}},
};

class SwitchQuotes : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchQuotes, Run) {
    const SwitchCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_NO_FATAL_FAILURE(writeBoardFiles(dir.path(), c.before));
    const QString cmd = plat::findProgram(QStringLiteral("CMD.EXE"));
    ASSERT_FALSE(cmd.isEmpty()) << "CMD.EXE is built next to the tests";
    // These are set in this process's own environment, which the QProcess below inherits because
    // it is given no environment of its own.
    const EnvScope drive("ZELK_DRIVE_Q", QFile::encodeName(dir.path()));
    const EnvScope windows("ZELK_WINDOWS", QFile::encodeName(dir.path() + QStringLiteral("/.windows")));
    // ZELK_BATCH_LINE is taken out for this test, so a run here is not read as one started from a
    // batch line.
    const EnvScope startedBy("ZELK_BATCH_LINE");
    ::unsetenv("ZELK_BATCH_LINE");

    QByteArray out;
    // Started goes through plat::commandLineFor and plat::startProcess, the way the programs start
    // a batch, with standard output sent to a file in the board folder.
    if (c.given == Given::Started) {
        QString path = QString::fromUtf8(c.line);
        // Only this path has %BOARD% replaced, by the folder itself; no BOARD variable is set for
        // the child.
        path.replace(QStringLiteral("%BOARD%"), dir.path());
        QFile outFile(dir.path() + QStringLiteral("/.out"));
        ASSERT_TRUE(outFile.open(QIODevice::WriteOnly));
        plat::StartOptions o;
        o.commandLine = plat::commandLineFor(path, QString::fromUtf8(c.args));
        o.console = plat::ConsoleMode::Shared;
        o.workDir = dir.path();
        // The file's descriptor becomes the child's standard output. The file is closed here once
        // the start has returned, and reopened for reading after the wait.
        o.stdoutFd = outFile.handle();
        const plat::StartedProcess p = plat::startProcess(o);
        outFile.close();
        ASSERT_TRUE(p.ok()) << p.error.toStdString();
        // waitProcess gives the exit code to compare with the row's, with the same 20 seconds as
        // the QProcess branch.
        EXPECT_EQ(plat::waitProcess(p.pid, 20000), c.exitCode);
        ASSERT_TRUE(outFile.open(QIODevice::ReadOnly));
        out = outFile.readAll();
        outFile.remove();
    } else {
        QStringList args;
        if (c.given == Given::BatchLine) {
            QFile batch(dir.path() + QStringLiteral("/MAIN.BAT"));
            ASSERT_TRUE(batch.open(QIODevice::WriteOnly));
            // @ECHO OFF goes first so the lines are not echoed into out, and dosText turns the
            // row's "\n" separators into CR LF lines.
            batch.write(dosText((std::string("@ECHO OFF\n") + c.line + "\n").c_str()));
            batch.close();
            args = QStringList{QStringLiteral("/C"), QStringLiteral("MAIN.BAT")};
        } else {
            // The switch and the line are two arguments, and the line stays one argument however
            // many blanks and quotes it holds, e.g. "ECHO hi" with its quotes.
            args = QStringList{QString::fromUtf8(c.args), QString::fromUtf8(c.line)};
        }
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(cmd, args);
        // Standard input reaches its end at once, so an interpreter run with /K that reads further
        // commands finds none; the /K row expects the run to end with k printed.
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(20000));
        out = p.readAllStandardOutput();
        // The error output is shown only when the exit code differs.
        EXPECT_EQ(p.exitCode(), c.exitCode) << p.readAllStandardError().toStdString();
    }
    // The comparison is UTF-8 here, whereas BatchTest compares as Latin-1.
    EXPECT_EQ(QString::fromUtf8(out), QString::fromUtf8(c.out));
    expectBoardFiles(dir.path(), c.after);
}

// Each row becomes Cmd/SwitchQuotes.Run/ followed by its caseName.
INSTANTIATE_TEST_SUITE_P(Cmd, SwitchQuotes, ::testing::ValuesIn(kSwitchCases), caseName<SwitchCase>);

}  // namespace
