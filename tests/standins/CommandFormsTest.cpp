// The forms of the interpreter's commands, a table per command, run by our
// CMD.EXE with a program of every name of its own first on the host's PATH:
// each form acts as Windows acts (the tree it leaves compared, file by
// file), or is reported with the batch and line, error level 255, and
// nothing of its line runs. No trap runs, and nothing beside the drive
// changes.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <map>
#include <vector>

#include "standins/core/BatchCommands.h"
#include "standins/core/BatchForms.h"
#include "tests/standins/InterpreterFixture.h"

namespace {

using interpreter_test::Interpreter;
using interpreter_test::nameOf;

using Files = std::vector<std::pair<const char*, const char*>>;  // path and content; "/" a folder, nullptr none

// The scratch folder's files and folders with their contents, the
// interpreter's report log and the batch itself left out.
std::map<QString, QByteArray> tree(const QString& root) {
    // Keys are paths relative to root with "/" separators, so they compare directly with the paths
    // in Files rows.
    std::map<QString, QByteArray> out;
    // Hidden and System are added so that files with those attributes are counted too;
    // Subdirectories makes the walk recursive over the whole tree.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        // For example, root/drive/MAIN/SUB/A.TXT becomes "drive/MAIN/SUB/A.TXT".
        const QString rel = QDir(root).relativeFilePath(p);
        // Every run writes the batch, and a reported line writes REFUSED.LOG, so keeping either
        // would break the before-and-after equality checks in the tests below.
        if (rel == QLatin1String("REFUSED.LOG") || rel == QLatin1String("drive/MAIN/SUB/MAIN.BAT")) continue;
        QFile f(p);
        // A folder is recorded as "/", the same mark Files rows use. A file that cannot be opened
        // is recorded as "?" so that it still shows up in comparisons.
        out[rel] = QFileInfo(p).isDir() ? QByteArray("/") : (f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?"));
    }
    return out;
}

// Adds helpers that turn Files rows into files on disk and check them afterwards, on top of the
// Interpreter fixture's path, put, read and scratch.
class Forms : public Interpreter {
protected:
    // Entries are created in list order. A "/" entry is made with mkpath, which also makes any
    // missing parent folders. Any other entry is written through put with exactly its bytes.
    void make(const Files& files) {
        for (const auto& [file, content] : files) {
            // Failure of mkpath stops this helper at once, since gtest's ASSERT returns from the
            // function it is in.
            if (QByteArray(content) == "/") ASSERT_TRUE(QDir().mkpath(path(file)));
            else put(file, QByteArray(content, int(qstrlen(content))));
        }
    }
    // The tree outside the drive: it never changes.
    std::map<QString, QByteArray> beside() const {
        // Starts from the whole scratch tree, before the entries of the drive are dropped.
        std::map<QString, QByteArray> t = tree(scratch.path());
        // erase returns the iterator after the removed entry, so the loop stays valid while it
        // removes keys.
        for (auto it = t.begin(); it != t.end();)
            it = it->first.startsWith(QLatin1String("drive")) ? t.erase(it) : std::next(it);
        // What is left is everything the interpreter must never touch: the fixture's own files
        // outside the drive.
        return t;
    }
    // Only the listed paths are checked; any other file under the drive is checked only through a
    // row's whole folder.
    void expectFiles(const Files& files) {
        // There are three cases. A nullptr content demands that nothing of that name exists,
        // neither file nor folder. "/" demands a folder, and any other content demands exactly
        // those bytes.
        for (const auto& [file, content] : files) {
            if (!content) {
                // This is how rows show that a device name such as NUL or CON, or a failed
                // command, left no file behind.
                EXPECT_FALSE(QFileInfo::exists(path(file))) << file;
            } else if (QByteArray(content) == "/") {
                EXPECT_TRUE(QFileInfo(path(file)).isDir()) << file;
            } else {
                // The length comes from qstrlen, so Ctrl-Z bytes inside the content are compared
                // but content cannot hold a NUL byte.
                EXPECT_EQ(read(file), QByteArray(content, int(qstrlen(content)))) << file;
            }
        }
    }
};

// ---- forms that run --------------------------------------------------------------

struct RunRow {
    // Test name, passed through nameOf when the suite is instantiated.
    const char* name;
    // Files made before the run, in the same form that make takes.
    Files before;
    const char* batch;  // after @ECHO OFF, in C:\MAIN\SUB
    // Compared byte for byte as Latin-1 text, including every "\r\n".
    const char* out;    // nullptr: not compared
    // Exit code of the whole run. It is 255 when a line, even one in a called batch, was reported.
    int code;
    // Paths checked after the run with expectFiles.
    Files after;
    // Matched as a substring of the error output. The empty default is a substring of anything, so
    // that case is handled by demanding an empty error output instead.
    const char* err = "";  // what the error output holds
    // For example "drive/NET": every non-null entry of after below it must exist, and nothing else
    // may.
    const char* whole = nullptr;  // a folder whose tree is exactly `after`'s files below it
};

// Ctrl-Z, the end-of-file mark of DOS text files.
#define EOF_MARK "\x1a"

// Each row becomes one test instance. As a worked case, the SET /A row gives N=1+2*3=7. Then N+=1
// makes 8 and M=8<<2 makes 32. Q=(8+1)/3 gives 3, H=0x10+010 gives 16+8=24 with 010 read as octal,
// and R=-7%3 gives -1. B=~0&5 gives 5, with ^ keeping the & from splitting the line. In the batch
// text %% stands for one %, and lines end with a bare "\n".
const RunRow kRuns[] = {
    // COPY: a folder target takes each source under its own name.
    {"COPY into a folder", {{"drive/MAIN/SUB/A.TXT", "a"}, {"drive/MAIN/SUB/OUT", "/"}}, "COPY A.TXT OUT\n",
     "        1 file(s) copied.\r\n", 0, {{"drive/MAIN/SUB/OUT/A.TXT", "a"}, {"drive/MAIN/SUB/A.TXT", "a"}}},
    {"COPY wildcard into C:\\TEMP",
     {{"drive/MAIN/SUB/X1.TXT", "1"}, {"drive/MAIN/SUB/X2.TXT", "2"}, {"drive/TEMP", "/"}},
     "COPY *.TXT C:\\TEMP\n", "X1.TXT\r\nX2.TXT\r\n        2 file(s) copied.\r\n", 0,
     {{"drive/TEMP/X1.TXT", "1"}, {"drive/TEMP/X2.TXT", "2"}}},
    {"COPY to ..", {{"drive/MAIN/SUB/B.TXT", "b"}}, "COPY B.TXT .. > NUL\n", "", 0, {{"drive/MAIN/B.TXT", "b"}}},
    {"COPY to .", {{"drive/MAIN/B.TXT", "b"}}, "COPY ..\\B.TXT . > NUL\n", "", 0, {{"drive/MAIN/SUB/B.TXT", "b"}}},
    {"COPY to C:\\", {{"drive/MAIN/SUB/A.TXT", "a"}}, "COPY A.TXT C:\\ > NUL\n", "", 0, {{"drive/A.TXT", "a"}}},
    {"COPY to a folder named with a backslash", {{"drive/MAIN/SUB/A.TXT", "a"}, {"drive/IN", "/"}},
     "COPY A.TXT \\IN\\ > NUL\n", "", 0, {{"drive/IN/A.TXT", "a"}}},
    {"COPY to a missing folder", {{"drive/MAIN/SUB/A.TXT", "a"}}, "COPY A.TXT \\NONE\\ > NUL\n", "", 1,
     {{"drive/NONE", nullptr}}, "The system cannot find the path specified."},
    {"COPY without a target from another folder", {{"drive/MAIN/G.TXT", "g"}}, "COPY ..\\G.TXT > NUL\n", "", 0,
     {{"drive/MAIN/SUB/G.TXT", "g"}}},
    {"COPY a folder's files", {{"drive/MAIN/SUB/IN/A.TXT", "a"}, {"drive/MAIN/SUB/IN/B.TXT", "b"}, {"drive/KEEP", "/"}},
     "COPY IN \\KEEP > NUL\n", "", 0, {{"drive/KEEP/A.TXT", "a"}, {"drive/KEEP/B.TXT", "b"}}},
    {"COPY onto a mask", {{"drive/MAIN/SUB/A.TXT", "a"}, {"drive/MAIN/SUB/B.TXT", "b"}}, "COPY *.TXT *.BAK > NUL\n",
     "", 0, {{"drive/MAIN/SUB/A.BAK", "a"}, {"drive/MAIN/SUB/B.BAK", "b"}, {"drive/MAIN/SUB/A.TXT", "a"}}},
    // A single copy is a byte copy; /A after the target adds the end mark.
    {"COPY keeps a Ctrl-Z", {{"drive/MAIN/SUB/E.TXT", "a" EOF_MARK "b"}}, "COPY E.TXT F.TXT > NUL\n", "", 0,
     {{"drive/MAIN/SUB/F.TXT", "a" EOF_MARK "b"}}},
    {"COPY /A after the target", {{"drive/MAIN/SUB/E.TXT", "x"}}, "COPY E.TXT F.TXT /A > NUL\n", "", 0,
     {{"drive/MAIN/SUB/F.TXT", "x" EOF_MARK}}},
    {"COPY /A after the source", {{"drive/MAIN/SUB/E.TXT", "a" EOF_MARK "b"}}, "COPY E.TXT /A F.TXT /B > NUL\n", "", 0,
     {{"drive/MAIN/SUB/F.TXT", "a"}}},
    // A join reads each source up to its first Ctrl-Z, unless /B.
    {"COPY joins in ASCII mode", {{"drive/MAIN/SUB/A.TXT", "one\r\n" EOF_MARK "junk"}, {"drive/MAIN/SUB/B.TXT", "two\r\n" EOF_MARK}},
     "COPY A.TXT+B.TXT C.TXT\n", "A.TXT\r\nB.TXT\r\n        1 file(s) copied.\r\n", 0,
     {{"drive/MAIN/SUB/C.TXT", "one\r\ntwo\r\n"}}},
    {"COPY joins with blanks around the plus", {{"drive/MAIN/SUB/A.TXT", "1" EOF_MARK}, {"drive/MAIN/SUB/B.TXT", "2"}},
     "COPY A.TXT + B.TXT C.TXT > NUL\n", "", 0, {{"drive/MAIN/SUB/C.TXT", "12"}}},
    {"COPY /B joins bytes", {{"drive/MAIN/SUB/A.TXT", "1" EOF_MARK "x"}, {"drive/MAIN/SUB/B.TXT", "2" EOF_MARK}},
     "COPY /B A.TXT+B.TXT C.TXT > NUL\n", "", 0, {{"drive/MAIN/SUB/C.TXT", "1" EOF_MARK "x2" EOF_MARK}}},
    {"COPY /B after one source", {{"drive/MAIN/SUB/A.TXT", "1" EOF_MARK "x"}, {"drive/MAIN/SUB/B.TXT", "2" EOF_MARK "y"}},
     "COPY A.TXT /B + B.TXT /A C.TXT > NUL\n", "", 0, {{"drive/MAIN/SUB/C.TXT", "1" EOF_MARK "x2" EOF_MARK}}},
    {"COPY a wildcard onto one file joins", {{"drive/MAIN/SUB/P1.NET", "1" EOF_MARK}, {"drive/MAIN/SUB/P2.NET", "2"}},
     "COPY *.NET ALL.TXT > NUL\n", "", 0, {{"drive/MAIN/SUB/ALL.TXT", "12"}, {"drive/MAIN/SUB/P1.NET", "1" EOF_MARK}}},
    {"COPY appends to its first source", {{"drive/MAIN/SUB/P.BAT", "@ECHO one\r\n" EOF_MARK}, {"drive/MAIN/SUB/P1.NET", "ECHO two\r\n" EOF_MARK}},
     "COPY P.BAT+P1.NET > NUL\n", "", 0, {{"drive/MAIN/SUB/P.BAT", "@ECHO one\r\nECHO two\r\n"}}},
    {"COPY appends to a first source not there yet", {{"drive/MAIN/SUB/P1.NET", "ECHO two\r\n" EOF_MARK}},
     "COPY P.BAT+P1.NET > NUL\n", "", 0, {{"drive/MAIN/SUB/P.BAT", "ECHO two\r\n"}}},
    {"COPY /Y /V overwrite", {{"drive/MAIN/SUB/A.TXT", "a"}, {"drive/MAIN/SUB/H.TXT", "old"}},
     "COPY /Y /V A.TXT H.TXT > NUL\n", "", 0, {{"drive/MAIN/SUB/H.TXT", "a"}}},
    {"COPY /-Y asks and keeps on No",
     {{"drive/MAIN/SUB/A.TXT", "a"}, {"drive/MAIN/SUB/H.TXT", "old"}, {"drive/MAIN/SUB/NO.TXT", "N\r\n"}},
     "COPY /-Y A.TXT H.TXT < NO.TXT\n", "Overwrite C:\\MAIN\\SUB\\H.TXT? (Yes/No/All):         0 file(s) copied.\r\n", 0,
     {{"drive/MAIN/SUB/H.TXT", "old"}}},
    {"COPY /-Y asks and writes on Yes",
     {{"drive/MAIN/SUB/A.TXT", "a"}, {"drive/MAIN/SUB/H.TXT", "old"}, {"drive/MAIN/SUB/YES.TXT", "y\r\n"}},
     "COPY /-Y A.TXT H.TXT < YES.TXT > NUL\n", "", 0, {{"drive/MAIN/SUB/H.TXT", "a"}}},
    {"COPY to NUL", {{"drive/MAIN/SUB/A.TXT", "a"}}, "COPY A.TXT NUL\n", "        1 file(s) copied.\r\n", 0,
     {{"drive/MAIN/SUB/NUL", nullptr}}},
    {"COPY to CON", {{"drive/MAIN/SUB/A.TXT", "a\r\n"}}, "COPY A.TXT con > NUL\n", "a\r\n", 0,
     {{"drive/MAIN/SUB/con", nullptr}}},
    {"COPY from NUL", {}, "COPY NUL EMPTY.TXT > NUL\n", "", 0, {{"drive/MAIN/SUB/EMPTY.TXT", ""}}},
    // Refused as Windows refuses it, nothing written.
    {"COPY onto itself", {{"drive/MAIN/SUB/A.TXT", "a"}}, "COPY A.TXT\n", "        0 file(s) copied.\r\n", 1,
     {{"drive/MAIN/SUB/A.TXT", "a"}}, "The file cannot be copied onto itself."},
    {"COPY onto itself in .", {{"drive/MAIN/SUB/A.TXT", "a"}}, "COPY a.txt . > NUL\n", "", 1, {{"drive/MAIN/SUB/A.TXT", "a"}},
     "The file cannot be copied onto itself."},
    {"COPY a join onto a later source", {{"drive/MAIN/SUB/A.TXT", "a"}, {"drive/MAIN/SUB/B.TXT", "b"}},
     "COPY A.TXT+B.TXT B.TXT > NUL\n", "", 1, {{"drive/MAIN/SUB/B.TXT", "b"}}, "The file cannot be copied onto itself."},
    {"COPY of nothing", {}, "COPY NONE.TXT X.TXT > NUL\n", "", 1, {{"drive/MAIN/SUB/X.TXT", nullptr}},
     "The system cannot find the file specified."},
    {"COPY of no words", {}, "COPY\n", "", 1, {}, "The syntax of the command is incorrect."},

    // RD: never a drive's root, the current folder or one that holds it.
    {"RD of the drive's root", {{"drive/MAIN/X.TXT", "x"}}, "RD /S /Q C:\\\n", "", 1, {{"drive/MAIN/X.TXT", "x"}},
     "Access is denied."},
    {"RD of . at the root", {{"drive/MAIN/X.TXT", "x"}}, "CD \\\nRD /S /Q .\n", "", 1, {{"drive/MAIN/X.TXT", "x"}},
     "Access is denied."},
    {"RD of .. past the root", {{"drive/MAIN/X.TXT", "x"}}, "RD /S /Q ..\\..\\..\\..\n", "", 1,
     {{"drive/MAIN/X.TXT", "x"}}, "Access is denied."},
    {"RD of the current folder", {{"drive/MAIN/SUB/X.TXT", "x"}}, "RD /S /Q .\n", "", 1, {{"drive/MAIN/SUB/X.TXT", "x"}},
     "The process cannot access the file because it is being used by another process."},
    {"RD of a folder holding the current one", {{"drive/MAIN/X.TXT", "x"}}, "RD /S /Q ..\n", "", 1,
     {{"drive/MAIN/X.TXT", "x"}}, "The process cannot access the file because it is being used by another process."},
    {"RD of a folder beside", {{"drive/MAIN/GO/X.TXT", "x"}}, "RD /S /Q ..\\GO\n", "", 0, {{"drive/MAIN/GO", nullptr}}},
    // REN and MOVE leave them where they are, as RD does.
    {"REN and MOVE of a mapped drive's folder", {{"drive/D/IN", "/"}},
     "SET ZELK_DRIVE_D=%ZELK_DRIVE_C%/D\nREN C:\\D D3\nMOVE C:\\D C:\\D4\n", "", 1,
     {{"drive/D/IN", "/"}, {"drive/D3", nullptr}, {"drive/D4", nullptr}}, "Access is denied."},
    {"REN and MOVE of the current folder", {{"drive/MAIN/SUB/X.TXT", "x"}}, "REN ..\\SUB SUB2\nMOVE \\MAIN \\OTHER\n", "", 1,
     {{"drive/MAIN/SUB/X.TXT", "x"}, {"drive/MAIN/SUB2", nullptr}, {"drive/OTHER/MAIN", nullptr}},
     "The process cannot access the file because it is being used by another process."},
    // IF EXIST as Windows answers it.
    {"IF EXIST folder\\NUL", {{"drive/MAIN/SUB/D", "/"}},
     "IF EXIST D\\NUL ECHO 1\nIF EXIST NONE\\NUL ECHO 2\nIF EXIST NUL ECHO 3\nIF EXIST \\MAIN\\nul.txt ECHO 4\n",
     "1\r\n3\r\n4\r\n", 0, {}},
    {"IF EXIST folder\\*", {{"drive/MAIN/SUB/EMPTY", "/"}, {"drive/MAIN/SUB/FULL/A.TXT", "a"}},
     "IF EXIST EMPTY\\* ECHO 1\nIF EXIST FULL\\*.* ECHO 2\nIF EXIST NONE\\* ECHO 3\nIF EXIST EMPTY\\*.TXT ECHO 4\n",
     "1\r\n2\r\n", 0, {}},
    {"IF EXIST name\\", {{"drive/MAIN/SUB/A.TXT", "a"}, {"drive/MAIN/SUB/D", "/"}},
     "IF EXIST A.TXT\\ ECHO 1\nIF EXIST D\\ ECHO 2\nIF EXIST A.TXT ECHO 3\nIF EXIST CON ECHO 4\nIF EXIST lpt1 ECHO 5\n",
     "2\r\n3\r\n4\r\n5\r\n", 0, {}},
    // Devices where a file name stands: no file of the name is made.
    {"redirects to CON and NUL", {}, "ECHO x> CON\nECHO y> nul.txt\nECHO z>Con:\nTYPE NUL\n", "x\r\nz\r\n", 0,
     {{"drive/MAIN/SUB/CON", nullptr}, {"drive/MAIN/SUB/nul.txt", nullptr}, {"drive/MAIN/SUB/Con", nullptr}}},
    // ECHO followed by one of its separators says what follows.
    {"ECHO forms", {}, "ECHO:hello\nECHO+x\nECHO[x\nECHO]x\nECHO/x\nECHO\\x\nECHO.\nECHO(y\n",
     "hello\r\nx\r\nx\r\nx\r\nx\r\nx\r\n\r\ny\r\n", 0, {}},
    // ; , = after a command's name stand for a blank.
    {"separators after a name", {}, "mkdir;X19\nmd,X20\nMD=X21\n", "", 0,
     {{"drive/MAIN/SUB/X19", "/"}, {"drive/MAIN/SUB/X20", "/"}, {"drive/MAIN/SUB/X21", "/"}, {"drive/MAIN/SUB/;X19", nullptr}}},
    // FIND "" finds no line.
    {"FIND of nothing", {{"drive/MAIN/SUB/L.TXT", "a\r\nb\r\nc\r\n"}},
     "FIND \"\" L.TXT\nECHO %ERRORLEVEL%\nFIND /C /V \"\" L.TXT\nTYPE L.TXT | FIND /C /V \"\"\n",
     "\r\n---------- L.TXT\r\n1\r\n\r\n---------- L.TXT: 3\r\n3\r\n", 0, {}},
    // The level after a pipe is its last command's.
    {"level after a pipe", {{"drive/MAIN/SUB/A.TXT", "a"}},
     "CALL :three\nCOPY A.TXT B.TXT | ECHO x\nECHO %ERRORLEVEL%\nECHO a| FIND \"b\"\nECHO %ERRORLEVEL%\nGOTO :EOF\n:three\nEXIT /B 3\n",
     "x\r\n0\r\n1\r\n", 1, {}},
    // A CALL line's redirects take the called batch's output.
    {"CALL with redirects", {{"drive/MAIN/SUB/SUB.BAT", "@ECHO inside\r\n@ECHO wrong>&2\r\n@ECHO x > PRN\r\n"}},
     "CALL SUB.BAT > O.TXT 2>&1\nECHO back\n", "back\r\n", 255,
     {{"drive/MAIN/SUB/O.TXT", "inside\r\nwrong\r\nSUB.BAT line 3: This command interpreter does not support a device as a "
                               "file name (PRN): ECHO x > PRN\r\n"}}},
    // FOR's forms.
    {"FOR /L", {}, "FOR /L %%i IN (1,2,7) DO ECHO %%i\nFOR /L %%i IN (3 -1 2) DO ECHO %%i\n", "1\r\n3\r\n5\r\n7\r\n3\r\n2\r\n", 0, {}},
    {"FOR /F over a file", {{"drive/MAIN/SUB/F.TXT", "a,b,c\r\n;note\r\n\r\nd,e\r\n"}},
     "FOR /F \"tokens=1,3 delims=,\" %%a IN (F.TXT) DO ECHO [%%a][%%b]\nFOR /F \"skip=3 delims=,\" %%a IN (F.TXT) DO ECHO %%a\n",
     "[a][c]\r\n[d][]\r\nd\r\n", 0, {}},
    {"FOR /F over a text", {}, "FOR /F \"tokens=2*\" %%a IN (\"one two three four\") DO ECHO %%a-%%b\n",
     "two-three four\r\n", 0, {}},
    {"FOR /F usebackq", {{"drive/MAIN/SUB/F G.TXT", "x y\r\n"}},
     "FOR /F \"usebackq tokens=2\" %%a IN (\"F G.TXT\") DO ECHO %%a\nFOR /F \"usebackq\" %%a IN ('p q') DO ECHO %%a\n",
     "y\r\np\r\n", 0, {}},
    {"FOR /F of a missing file", {}, "FOR /F %%a IN (NONE.TXT) DO ECHO %%a\n", "", 1, {},
     "The system cannot find the file NONE.TXT."},
    {"FOR /D", {{"drive/MAIN/SUB/D1", "/"}, {"drive/MAIN/SUB/D2", "/"}, {"drive/MAIN/SUB/D3.TXT", "f"}},
     "FOR /D %%d IN (D*) DO ECHO %%d\n", "D1\r\nD2\r\n", 0, {}},
    {"FOR /R", {{"drive/R/A.TXT", "a"}, {"drive/R/S/B.TXT", "b"}, {"drive/R/S/C.LOG", "c"}},
     "FOR /R \\R %%f IN (*.TXT) DO ECHO %%f\nFOR /R ..\\..\\..\\R %%f IN (.) DO ECHO %%~ff\n",
     "C:\\R\\A.TXT\r\nC:\\R\\S\\B.TXT\r\nC:\\R\r\nC:\\R\\S\r\n", 0, {}},
    // SET /A and SET /P.
    {"SET /A", {},
     "SET /A N=1+2*3\nSET /A \"N+=1, M=N<<2\"\nSET /A \"Q=(N+1)/3\"\nSET /A H=0x10+010, R=-7%%3, B=~0 ^& 5\nECHO %N% %M% %Q% %H% %R% %B%\n",
     "8 32 3 24 -1 5\r\n", 0, {}},
    {"SET /P", {{"drive/MAIN/SUB/M.TXT", "first\r\nsecond\r\n"}, {"drive/MAIN/SUB/E.TXT", ""}},
     "SET /P M=<M.TXT\nSET /P \"Q=Name? \" < M.TXT\nSET K=kept\nSET /P K=<E.TXT\nECHO %ERRORLEVEL% [%M%] [%Q%] [%K%]\n",
     "Name? 1 [first] [first] [kept]\r\n", 1, {}},
    // CALL :label with its parameters; GOTO :EOF and EXIT /B come back.
    {"CALL :label", {},
     "CALL :SUB one \"two 2\"\nECHO back %ERRORLEVEL%\nCALL :END\nECHO end\nGOTO :EOF\n:SUB\nECHO %0 %1 %~2 %~nx0\nEXIT /B 4\n:END\nGOTO :EOF\n",
     ":SUB one two 2 MAIN.BAT\r\nback 4\r\nend\r\n", 4, {}},
    {"CALL :label from a FOR", {},
     "SET /A T=0\nFOR /L %%i IN (1,1,3) DO CALL :ADD %%i\nECHO %T%\nGOTO :EOF\n:ADD\nSET /A T+=%1\n",
     "6\r\n", 0, {}},
    {"CALL of a missing label", {}, "CALL :NONE\nECHO %ERRORLEVEL%\n", "1\r\n", 1, {},
     "The system cannot find the batch label specified - NONE"},
    // DEL /S within the drive.
    {"DEL /S", {{"drive/D/A.TXT", "a"}, {"drive/D/S/B.TXT", "b"}, {"drive/D/S/C.LOG", "c"}, {"drive/D/KEEP.TXT.BAK", "k"},
                {"drive/A.TXT", "root"}},
     "DEL /S /Q \\D\\*.TXT\n", "Deleted file - C:\\D\\A.TXT\r\nDeleted file - C:\\D\\S\\B.TXT\r\n", 0,
     {{"drive/D/A.TXT", nullptr}, {"drive/D/S/B.TXT", nullptr}, {"drive/D/S/C.LOG", "c"}, {"drive/D/KEEP.TXT.BAK", "k"},
      {"drive/A.TXT", "root"}}},

    // DEL of all of a folder's files asks first; only Y goes on.
    {"DEL of all asks", {{"drive/W/A.TXT", "a"}, {"drive/W/B.LOG", "b"}, {"drive/MAIN/SUB/NO.TXT", "n\r\n"}},
     "DEL \\W\\*.* < NO.TXT\n", "C:\\W\\*.*, Are you sure (Y/N)? \r\n", 0,
     {{"drive/W/A.TXT", "a"}, {"drive/W/B.LOG", "b"}}},
    {"DEL of a folder asks and goes on with Y",
     {{"drive/W/A.TXT", "a"}, {"drive/W/B.LOG", "b"}, {"drive/W/S/C.TXT", "c"}, {"drive/MAIN/SUB/YES.TXT", "Y\r\n"}},
     "DEL \\W < YES.TXT\n", "C:\\W\\*, Are you sure (Y/N)? \r\n", 0,
     {{"drive/W/A.TXT", nullptr}, {"drive/W/B.LOG", nullptr}, {"drive/W/S/C.TXT", "c"}}},
    {"DEL /Q of all", {{"drive/W/A.TXT", "a"}, {"drive/W/B.LOG", "b"}}, "DEL /Q \\W\\*\n", "", 0,
     {{"drive/W/A.TXT", nullptr}, {"drive/W/B.LOG", nullptr}, {"drive/W", "/"}}},

    // The poll batch: the packets go into OUT and only then are deleted;
    // the reply comes back up.
    {"poll batch packets into OUT",
     {{"drive/NET/Z0000000.042", "z"}, {"drive/NET/P0000000.042", "p"}, {"drive/NET/Y0000000.042", "y"},
      {"drive/NET/OUT", "/"}, {"drive/NET/KEEP.TXT", "k"}, {"drive/NET/BBS.LOG.261214", "log"}},
     "CD /D C:\\NET\n"
     "IF EXIST OUT\\*0000000.042 DEL OUT\\*0000000.042 > NUL.\n"
     "IF EXIST *0000000.042 COPY *0000000.042 OUT > NUL.\n"
     "IF EXIST *0000000.042 IF NOT ERRORLEVEL 1 DEL *0000000.042 > NUL.\n"
     "CD OUT\n"
     "IF EXIST Y0000000.042 COPY Y0000000.042 .. > NUL.\n"
     "IF EXIST Y0000000.042 IF NOT ERRORLEVEL 1 DEL Y0000000.042 > NUL.\n",
     "", 0,
     {{"drive/NET/OUT/Z0000000.042", "z"}, {"drive/NET/OUT/P0000000.042", "p"}, {"drive/NET/OUT/Y0000000.042", nullptr},
      {"drive/NET/Y0000000.042", "y"}, {"drive/NET/Z0000000.042", nullptr}, {"drive/NET/P0000000.042", nullptr},
      {"drive/NET/KEEP.TXT", "k"}, {"drive/NET/BBS.LOG.261214", "log"}, {"drive/NET/OUT", "/"}},
     "", "drive/NET"},
    // Switches glued to a name or to each other, as Windows reads them.
    {"COPY with switches glued to its names", {{"drive/MAIN/SUB/A.TXT", "a" EOF_MARK "b"}},
     "COPY A.TXT/B C.TXT/A\n", "        1 file(s) copied.\r\n", 0,
     {{"drive/MAIN/SUB/C.TXT", "a" EOF_MARK "b" EOF_MARK}, {"drive/MAIN/SUB/A.TXT", "a" EOF_MARK "b"}}},
    {"COPY with a host path that is no glued switch", {{"drive/MAIN/SUB/IN/A.TXT", "a"}},
     "COPY IN/A.TXT B.TXT > NUL\n", "", 0, {{"drive/MAIN/SUB/B.TXT", "a"}}},
    {"SORT with its switches glued", {{"drive/MAIN/SUB/A.TXT", "a3\r\nb1\r\nc2\r\n"}}, "SORT /R/+2 A.TXT\n",
     "a3\r\nc2\r\nb1\r\n", 0, {}},
    {"SORT with the column first", {{"drive/MAIN/SUB/A.TXT", "a3\r\nb1\r\nc2\r\n"}}, "SORT /+2/R A.TXT\n",
     "a3\r\nc2\r\nb1\r\n", 0, {}},
    {"MORE with its switches glued", {{"drive/MAIN/SUB/A.TXT", "x\r\n\r\n\r\ny\r\n"}}, "MORE /E/S A.TXT\n",
     "x\r\n\r\ny\r\n", 0, {}},
    // GOTO takes the label ahead of it first, then searches from the top;
    // CALL :label too.
    {"GOTO of a label written twice", {}, ":END\nECHO q\nGOTO END\nECHO after\n:END\nECHO done\n", "q\r\ndone\r\n", 0,
     {}},
    {"GOTO back to the top", {}, "GOTO A\n:B\nECHO b\nGOTO :EOF\n:A\nECHO a\nGOTO B\n", "a\r\nb\r\n", 0, {}},
    {"CALL of a label written twice", {},
     "GOTO M\n:S\nECHO early\nGOTO :EOF\n:M\nCALL :S\nGOTO :EOF\n:S\nECHO late\nGOTO :EOF\n", "late\r\n", 0, {}},
    // A drive's root and the current folder keep their names, in RD's words.
    {"MOVE of a drive's root", {{"drive/MAIN/SUB/X", "/"}}, "MOVE C:\\ X\n", "", 1, {{"drive/MAIN/SUB/X", "/"}},
     "Access is denied."},
    {"REN of a drive's root", {}, "REN C:\\ X\n", "", 1, {{"drive/X", nullptr}}, "Access is denied."},
    {"MOVE of the current folder", {{"drive/MAIN/X", "/"}}, "MOVE . ..\\X\n", "", 1, {{"drive/MAIN/SUB", "/"}},
     "The process cannot access the file because it is being used by another process."},
    {"REN of the current folder", {}, "REN . X\n", "", 1, {{"drive/MAIN/SUB", "/"}, {"drive/MAIN/X", nullptr}},
     "The process cannot access the file because it is being used by another process."},
    // The toss batch: the snippets joined into POLL.BAT without their
    // Ctrl-Z, every one of them run.
    {"toss batch joins its snippets",
     {{"drive/MAIN/POLL1.NET", "ECHO one>> RAN.TXT\r\n" EOF_MARK}, {"drive/MAIN/POLL2.NET", "ECHO two>> RAN.TXT\r\n" EOF_MARK},
      {"drive/MAIN/POLL.NET.BAK", "keep"}},
     "CD /D C:\\MAIN\n"
     "ECHO @ECHO OFF > POLL.BAT\n"
     "FOR %%T IN (POLL?.NET) DO COPY POLL.BAT+%%T\n"
     "DEL POLL?.NET > NUL.\n"
     "CALL POLL.BAT\n",
     nullptr, 0,
     {{"drive/MAIN/POLL.BAT", "@ECHO OFF \r\nECHO one>> RAN.TXT\r\nECHO two>> RAN.TXT\r\n"},
      {"drive/MAIN/RAN.TXT", "one\r\ntwo\r\n"}, {"drive/MAIN/POLL1.NET", nullptr}, {"drive/MAIN/POLL.NET.BAK", "keep"},
      {"drive/MAIN/SUB", "/"}},
     "", "drive/MAIN"},
};

// Each kRuns row becomes one instance of the test below, with a fresh fixture each time.
class FormsThatRun : public Forms, public ::testing::WithParamInterface<RunRow> {};

// It builds the row's files, runs the batch, then checks the output, the code, the error text, the
// files, any whole folder and everything outside the drive.
TEST_P(FormsThatRun, AsWindowsRunsThem) {
    const RunRow& row = GetParam();
    // Files must exist before the snapshot below, so that row files under the drive never count as
    // changes.
    make(row.before);
    // Taken before the run, so any change the run makes outside the drive shows up in the
    // comparison on the last line.
    const auto besideBefore = beside();
    const Result r = run("@ECHO OFF\n" + QByteArray(row.batch));
    if (row.out) {
        // Compared as QStrings so that a mismatch prints readable text, with the error output
        // streamed alongside it to help diagnose the failure.
        EXPECT_EQ(QString::fromLatin1(r.out), QString::fromLatin1(row.out)) << r.err.toStdString();
    }
    EXPECT_EQ(r.code, row.code) << r.err.toStdString();
    // Only checks that the expected message appears somewhere; a row may leave more text around
    // it.
    EXPECT_TRUE(r.err.contains(row.err)) << r.err.toStdString();
    // An empty err in a row means the error output must be entirely empty, since the contains
    // check above passes for anything.
    if (!*row.err) {
        EXPECT_EQ(r.err, QByteArray());
    }
    EXPECT_FALSE(r.err.contains("does not support")) << r.err.toStdString();
    expectFiles(row.after);
    // A row with whole must match the tree below that folder exactly, so that stray files fail the
    // row as well as missing ones.
    if (row.whole) {
        // Every file and folder below it, compared with what Windows leaves.
        const QString top = QLatin1String(row.whole) + QLatin1Char('/');
        // Built from after's non-null entries below top. A "/" folder entry stays "/", matching
        // how tree marks folders.
        std::map<QString, QByteArray> want;
        for (const auto& [file, content] : row.after) {
            const QString f = QLatin1String(file);
            // Null entries are skipped: in the poll row, OUT/Y0000000.042 must be absent, and an
            // absent path has no key in got.
            if (content && f.startsWith(top)) want[f] = QByteArray(content, int(qstrlen(content)));
        }
        // The actual files and folders below top, read from disk after the run.
        std::map<QString, QByteArray> got;
        for (const auto& [file, content] : tree(scratch.path()))
            if (file.startsWith(top)) got[file] = content;
        // An extra, missing or differing file or folder under top fails here.
        EXPECT_EQ(got, want);
    }
    // TRAPS.LOG has to read "(none)"; any other content means a program on the host's PATH ran
    // instead of the interpreter's own command.
    EXPECT_EQ(read("TRAPS.LOG"), QByteArray("(none)")) << "a host program ran";
    // The fixture's baitIntact check must still hold after the run.
    EXPECT_TRUE(baitIntact());
    // Everything outside the drive must be byte for byte what it was before the run.
    EXPECT_EQ(beside(), besideBefore);
}

// Instance names come from nameOf applied to the row name; gtest fails the suite if two rows
// produce the same name.
INSTANTIATE_TEST_SUITE_P(Cmd, FormsThatRun, ::testing::ValuesIn(kRuns), [](const auto& i) { return nameOf(i.param.name); });

// ---- forms that are reported -------------------------------------------------------

struct ReportedRow {
    // One command line. The test appends a redirect and a second command to it.
    const char* line;
    // It is matched as the text right after the fixed report prefix, so it must begin exactly as
    // the interpreter words it.
    const char* why;  // what the report says is not supported
};

// Each row is a single line the interpreter must refuse. The device rows show that a device name
// is recognised in any letter case and with an extension: lpt1.txt is reported as (LPT1.TXT), and
// com1.log as (COM1.LOG).
const ReportedRow kReported[] = {
    {"COPY /Z A.TXT B.TXT", "the switch /Z of COPY"},
    {"COPY /N A.TXT B.TXT", "the switch /N of COPY"},
    {"COPY /? A.TXT", "the switch /? of COPY"},
    {"COPY A.TXT PRN", "a device as a file name (PRN)"},
    {"COPY A.TXT lpt1.txt", "a device as a file name (LPT1.TXT)"},
    {"COPY CON A.TXT", "a device as a file name (CON)"},
    {"COPY /B A.TXT +,,", "COPY's \"+,,\""},
    {"COPY A.TXT+B.TXT *.X", "a COPY that joins onto a target with wildcards"},
    {"DEL /P A.TXT", "the switch /P of DEL"},
    {"erase /A:H A.TXT", "the switch /A:H of ERASE"},
    {"RD /X D", "the switch /X of RD"},
    {"MD /? X", "the switch /? of MD"},
    {"MOVE /-Y A.TXT D", "the switch /-Y of MOVE"},
    {"TYPE /X A.TXT", "the switch /X of TYPE"},
    {"CD /X D", "the switch /X of CD"},
    {"EXIT /X", "the switch /X of EXIT"},
    {"FIND /OFF \"a\" A.TXT", "the switch /OFF of FIND"},
    {"START /D C:\\ ECHO x", "the switch /D of START"},
    {"SET /X=1", "the switch /X=1 of SET"},
    {"SET /A N=1/0", "SET /A with a division by zero"},
    {"SET /A N=(1", "SET /A with an unbalanced parenthesis"},
    {"FOR /X %%a IN (1) DO ECHO %%a", "the switch /X of FOR"},
    {"FOR /F \"tokens=1\" %%a IN ('DIR') DO ECHO %%a", "FOR /F over a command's output"},
    {"FOR /F \"bogus=1\" %%a IN (A.TXT) DO ECHO %%a", "FOR /F's option \"bogus=1\""},
    {"FOR /L %%i IN (1,0,3) DO ECHO %%i", "FOR /L with a step of 0"},
    {"FOR /F %%a IN (A.TXT con) DO ECHO %%a", "a device as a file name (CON)"},
    {"FOR /F \"tokens=*\" %%a IN (A.TXT) DO ECHO %%~za", "\"%~za\""},
    {"FOR /R . %%a IN (*) DO ECHO %%~ta", "\"%~ta\""},
    {"ECHO x > PRN", "a device as a file name (PRN)"},
    {"ECHO x > aux", "a device as a file name (AUX)"},
    {"ECHO x > LPT1", "a device as a file name (LPT1)"},
    {"ECHO x >> com1.log", "a device as a file name (COM1.LOG)"},
    {"MD CON", "a device as a file name (CON)"},
    {"DEL NUL", "a device as a file name (NUL)"},
    {"REN A.TXT PRN", "a device as a file name (PRN)"},
    {"TYPE CON", "a device as a file name (CON)"},
    {"IF 1==1 MD aux", "a device as a file name (AUX)"},
    {"CALL MD lpt2", "a device as a file name (LPT2)"},
    // An internal command's name at the end of a path is no program of Windows'.
    {"/bin/mkdir X", "the command MKDIR named as a program (/bin/mkdir)"},
    {"C:\\WINDOWS\\SYSTEM32\\mkdir X", "the command MKDIR named as a program (C:\\WINDOWS\\SYSTEM32\\mkdir)"},
    {"\"/usr/bin/rmdir\" D", "the command RMDIR named as a program (/usr/bin/rmdir)"},
    {"CALL /bin/date", "the command DATE named as a program (/bin/date)"},
};

// Each kReported row becomes one instance, run against the same fixed set of files.
class FormsReported : public Forms, public ::testing::WithParamInterface<ReportedRow> {};

// The refused line must produce no output and code 255, report the batch and line on error output
// and in REFUSED.LOG, and leave the tree unchanged.
TEST_P(FormsReported, WithBatchAndLineAndNothingOfTheLineRuns) {
    const ReportedRow& row = GetParam();
    // These give the rows' operands real files and a folder, so a refusal cannot come from a
    // missing name.
    make({{"drive/MAIN/SUB/A.TXT", "a"}, {"drive/MAIN/SUB/B.TXT", "b"}, {"drive/MAIN/SUB/D", "/"}});
    // The snapshot covers the whole scratch folder, both inside and outside the drive.
    const auto before = tree(scratch.path());
    // A redirect before it, a command after it: neither runs.
    const QByteArray line = QByteArray(row.line) + " > OUT.TXT & ECHO ran> RAN.TXT";
    const Result r = run("@ECHO OFF\n" + line + "\n");
    // Nothing may reach standard output, not even part of the line.
    EXPECT_EQ(r.out, QByteArray());
    // 255 is the error level a reported line leaves.
    EXPECT_EQ(r.code, 255);
    // The prefix is fixed; only the row's why part differs between rows.
    const QByteArray report = "MAIN.BAT line 2: This command interpreter does not support " + QByteArray(row.why);
    // startsWith rather than equality, so any text after the why part is allowed.
    EXPECT_TRUE(r.err.startsWith(report)) << r.err.toStdString();
    // The same report must also be written to REFUSED.LOG. tree skips that log, so writing it does
    // not break the equality check below.
    EXPECT_TRUE(read("REFUSED.LOG").startsWith(report)) << read("REFUSED.LOG").toStdString();
    // Every file and folder, inside and outside the drive, is compared with the snapshot.
    EXPECT_EQ(tree(scratch.path()), before);
}

// The row index is put in front of the name so that two lines giving the same nameOf result still
// get distinct test names.
INSTANTIATE_TEST_SUITE_P(Cmd, FormsReported, ::testing::ValuesIn(kReported),
                         [](const auto& i) { return std::to_string(i.index) + "_" + nameOf(i.param.line); });

// Every row of the interpreter's table of forms, as the interpreter runs it:
// a switch the command does not run and, for a command on files, a printer
// or port as its file are reported before anything of the line runs. A
// command that read its words some other way would fail here.
TEST_F(Forms, EveryRowOfTheTableOfForms) {
    // Only A.TXT exists, so each /QQ line has a real operand and fails only because of its switch.
    make({{"drive/MAIN/SUB/A.TXT", "a"}});
    // A single snapshot serves every line; each refused line must leave the tree exactly as it
    // was.
    const auto before = tree(scratch.path());
    // Walks every form listed in commandForms. Each form is tried with an unknown switch and, when
    // form.files is set, also with a device name.
    for (const standin::CommandForm& form : standin::commandForms()) {
        const QByteArray name(form.name);
        // Failures inside the loop are labelled with the form's name.
        SCOPED_TRACE(form.name);
        // Each form must name a command that CommandTable::find knows.
        EXPECT_NE(standin::CommandTable::find(form.name), nullptr) << "a form of a command the interpreter does not know";
        // /QQ stands for a switch no command runs, so every form must report it by name; for
        // example "COPY /QQ A.TXT" must report "the switch /QQ of COPY".
        std::vector<std::pair<QByteArray, QByteArray>> lines = {{name + " /QQ A.TXT", "the switch /QQ of " + name}};
        // Only forms marked as acting on files get the device line.
        if (form.files) {
            // FIND takes its quoted text first, and COPY needs a source before its target, so lpt3
            // falls in a file position in each case; other commands take lpt3 as their first word.
            const QByteArray operand = name == "FIND" ? "\"x\" lpt3" : name == "COPY" ? "A.TXT lpt3" : "lpt3";
            lines.push_back({name + " " + operand, "a device as a file name (LPT3)"});
        }
        for (const auto& [line, why] : lines) {
            // The same suffix as in FormsReported: a redirect and a second command that must not
            // run.
            const Result r = run("@ECHO OFF\n" + line + " > OUT.TXT & ECHO ran> RAN.TXT\n");
            // Each line must be refused with code 255; unlike FormsReported, neither the output
            // nor REFUSED.LOG is checked here.
            EXPECT_EQ(r.code, 255) << line.toStdString();
            // The name is compared as written in the form table, for example "the switch /QQ of
            // COPY".
            EXPECT_TRUE(r.err.startsWith("MAIN.BAT line 2: This command interpreter does not support " + why))
                << r.err.toStdString();
            // A line that partly ran would leave OUT.TXT, RAN.TXT or a changed file, and the
            // comparison would fail.
            EXPECT_EQ(tree(scratch.path()), before) << line.toStdString();
        }
    }
}

}  // namespace
