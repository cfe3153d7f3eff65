#pragma once
// The batch language of our command interpreter (CMD.EXE): the part of the
// DOS batch language that the board's batch files and the sysop's own use.
//
//   @ before a line            the line is not echoed
//   ECHO OFF / ON / text       echo state, or a line of output; ECHO followed
//                              by . ; , = or ( says the rest (ECHO. an empty line)
//   REM                        a remark
//   :label, GOTO label         jumps (GOTO :EOF ends the batch)
//   IF [/I] [NOT] cond cmd     every form of the Windows interpreter
//                              (readIf, BatchLine.h); one of none is reported
//   CALL batch [args]          runs another batch and comes back; %0-%9
//   CD /D path, CHDIR          changes the current folder
//   DEL / ERASE path           deletes files, wildcards allowed
//   MD, RD [/S /Q], REN, MOVE, TYPE, CLS, TITLE, PAUSE, SETLOCAL, ENDLOCAL,
//   SHIFT [/n]                 as on Windows (BatchFiles.cpp, BatchCommands.cpp)
//   FIND [/V /C /N /I] "text"  the Windows program, ours (BatchFind.cpp);
//                              SORT, MORE, TIMEOUT and PING's pause too, and
//                              every other Windows program reported
//                              (BatchPrograms.h)
//   EXIT [/B] [code]           ends the interpreter (or with /B the batch)
//   START ["title"] [/B] [/W] [/MIN] [/MAX] cmd   starts a program
//   SET name=value             sets (an empty value removes) a variable,
//                              its name without regard to letter case
//                              (SET path= sets PATH, %Path% reads it);
//   SET "name=value"           the same, the quotes taken off (what the
//                              quotes hold is read as it is, carets and all)
//   SET /A expression, SET /P name=prompt   arithmetic; a line of input
//   FOR [/D | /R [dir] | /L | /F ["opts"]] %%v IN (set) DO cmd
//                              cmd once per item; wildcards list files;
//                              %%v and %%V are two variables (BatchFor.cpp)
//   COPY a[+b...] [target]     copies into a folder or joins (in ASCII mode
//                              up to each Ctrl-Z unless /B) (BatchCopy.cpp)
//   CALL :label args           the batch again from the label, as a batch
//   > file, >> file, 2> file   output to a file; NUL (NUL., NUL:) discards;
//   < file, 2>&1, >&2          input from a file; one output where the other goes
//   a & b                      a, then b
//   a && b, a || b             b when a succeeded / failed (not by the level
//                              left over from before it)
//   a | b                      a's output is b's input; a whose reader has
//                              gone finishes its work, its level its own
//   a write that fails         said in Windows' words ("There is not enough
//                              space on the disk."), level 1; a redirect's
//                              file it left half written removed or cut back
//   switches                   together or apart: RD /S/Q is RD /S /Q
//                              (commandWords, BatchForms.h)
//   the other internal command names of the Windows interpreter are
//                              reported: no name of the table is ever
//                              looked up as a program
//   anything else              a program by name or path, waited for; its
//                              exit code becomes the error level. A batch
//                              named without CALL takes over and does not
//                              come back. A bare name is looked for in the
//                              current folder, beside this program, then
//                              in PATH's folders read as DOS reads them
//                              (";" between, each a board path; the host's
//                              ":" list as inherited too).
//
// A line is read as the system's command interpreter reads it: %...%
// first, then outside double quotes a "^" makes the next character plain and
// is removed (inside quotes it stays), and only the plain & | < > act. A
// command after IF ... or FOR ... DO takes the rest of its line.
//
// In a batch, %0-%9 are its parameters and %% is one %; %~1 is the first
// without its surrounding quotes, and the modifiers d p n x f of %~ give the
// drive, folder, name, extension or whole path of a parameter as a full DOS
// path (%~dp0 is the batch's own folder, %~nx1 the first's file name). A
// FOR variable takes the same forms (%%~nxF, %%~fF; %~nF on a /C line).
// %CD% is the current folder on its drive ("C:\BBS") and %ERRORLEVEL% the
// error level, unless a variable of that name is set (in any letter case).
//
// A DOS name loses its trailing dots and blanks ("TD.TXT." is TD.TXT), and
// a message names a file by its path on its drive ("Could Not Find
// C:\MAIN\NOSUCH.TXT"), never by the host's (shownPath).
//
// What this interpreter does not run (a block in parentheses, a missing
// command before an operator or after && || |, a redirect without a file, a
// caret that ends the line, a %~ form other than the ones above, also of a
// FOR variable) is reported
// on the error output with its batch and line and sets error level 255;
// nothing of that line runs. A program started from a batch line is told
// that line (ZELK_BATCH_LINE), so that an interpreter it runs names it in its
// own reports; when ZELK_REFUSED_LOG names a file, every report is appended
// to it as well, for whoever started the batch in a window nobody reads.
//
// Paths are board paths (platform/Process.h and platform/DosPath.h). A batch file is read whole
// before it runs, so it may delete itself.
//
// The built-in commands are one table (BatchCommands.cpp, kCommands): a command that
// a new batch file needs goes there; the switches and devices each takes are
// a table beside it (BatchForms.cpp), where a form not run is reported. The reading of a line is BatchLine.cpp,
// the expansions BatchExpand.cpp, the running of lines and programs Batch.cpp.
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/Process.h"

namespace standin {

struct ForForm;

// A line as the interpreter reads it: the carets taken out, and for each
// character whether it acts (as an operator, a redirect or a block): one
// outside double quotes that no caret made plain.
struct ReadLine {
    std::string text;
    std::vector<char> acts;
    bool caretAtEnd = false;  // the line ended in a caret

    size_t size() const { return text.size(); }
    bool actsAs(size_t i, char c) const { return i < text.size() && text[i] == c && acts[i]; }
    bool separates(size_t i) const;  // an acting blank
    void add(char c, bool act) {
        text += c;
        acts.push_back(act);
    }
    void add(const ReadLine& other, size_t from = 0, size_t to = std::string::npos);
    ReadLine part(size_t from, size_t to = std::string::npos) const;
};

// Reads the carets of an (expanded) line.
ReadLine readCarets(std::string_view line);

// The command after /C or /K as the system's interpreter takes it: when it
// starts with a double quote, that quote and the last one of the line are
// taken off, unless the line is one quoted program name with its arguments
// after it (exactly two quotes, a blank and none of & < > ( ) @ ^ | between
// them, and a program by that name exists).
std::string commandOfSwitch(std::string_view line);

// The interpreter holds its text as UTF-8; a batch file's bytes are read as
// Latin-1 and what it says goes out as Latin-1. It links no Qt: it runs on
// every node start.
class BatchInterpreter {
public:
    // Where a command's output goes.
    struct Io {
        int in = 0;
        int out = 1;
        int err = 2;
        // Set in a pipe: the programs started are not waited for but noted here.
        std::vector<long>* background = nullptr;
    };

    // "/C <command>": runs one command line, a batch file included; returns
    // the interpreter's exit code.
    int runCommand(const std::string& line);
    // Runs command lines one after the other until EXIT (reading standard
    // input when there is no /C).
    int runLines(const std::vector<std::string>& lines);

    bool exitRequested() const { return exit_; }

    // A form of the interpreter's own start it does not run (CMD /V:ON):
    // reported as every form not run is; the exit code.
    int refuseStart(const std::string& what, const std::string& line);

    using Handler = void (BatchInterpreter::*)(const ReadLine& args, const Io& io);

private:
    // What SETLOCAL keeps for ENDLOCAL: every variable and the current folder.
    struct Local {
        std::vector<std::pair<std::string, std::string>> variables;
        std::string folder;  // host path; empty when it could not be read
    };
    struct Frame {
        std::vector<std::string> params;  // %0 .. %9
        std::string dosPath;              // the batch file's full path, as %~f0 gives it
        bool ownZero = true;              // %0 is still the batch (no SHIFT moved it)
        std::vector<std::string> lines;
        size_t next = 0;
        size_t locals = 0;  // SETLOCALs of this batch still open (on locals_)
        std::string name;   // the batch as it was named, for its reports
        Io io;              // where its lines' output goes (the redirects of its CALL line)
    };

    void runLine(const std::string& raw);
    void runFrames(size_t base);
    // Runs the commands of a read line, joined by & && || |.
    void runRead(const ReadLine& line, const Io& io);
    void runPipe(const std::vector<ReadLine>& stages, const Io& io);
    // One command with its redirects.
    void runSimple(const ReadLine& command, const Io& io);
    void unsupported(const std::string& what, const std::string& line);
    void runProgram(const std::string& command, const Io& io, bool call);
    void startBatch(const std::string& hostPath, const std::string& invokedAs, const std::vector<std::string>& params,
                    bool call, const Io& io);
    // CALL :label args: the batch again from the label, as a batch of its
    // own that GOTO :EOF and EXIT /B end.
    void callLabel(const std::string& label, const std::vector<std::string>& params, const Io& io);
    // The index of the line after the label in the running batch, searched
    // from its next line on and then from its top; npos when it has none.
    size_t labelLine(const std::string& label) const;
    // Starts a program for a line of the batch; with `wait`, the batch waits
    // for it and takes its exit code as the error level.
    void startProgram(plat::posix::StartOptions o, const Io& io, bool sameWindow, bool wait);
    // The line with its %...% put in; false with `refused` naming a form
    // this interpreter does not expand.
    bool expand(const std::string& line, std::string& out, std::string& refused) const;
    // The value of a variable the interpreter knows itself (%CD%,
    // %ERRORLEVEL%) when none of that name is set; false for another name.
    bool dynamicVariable(const std::string& name, std::string& value) const;
    // "<batch> line <n>: " for a report, or the batch line that started this
    // interpreter; empty when neither.
    std::string where() const;
    int exitCode() const { return exit_ ? exitCode_ : errorLevel_; }

    void say(int fd, const std::string& text) const;
    // Writes a command's output. A reader that has gone is no failure of
    // the command: it finishes its work and its level is its own. Any other
    // failure (a full disk) is noted and said after the command, in
    // Windows' words, with error level 1 (writeFailed). Every write of
    // the interpreter's commands goes through here.
    bool put(int fd, std::string_view bytes) const;
    // After a command: a write of it that failed said, level 1.
    void writeFailed(const Io& io);
    // The error level a command leaves; a level other than 0 that it sets
    // is its failure, which && and || go by.
    void setLevel(int level) {
        errorLevel_ = level;
        failed_ = level != 0;
    }
    bool inBatch() const { return !frames_.empty(); }

    // The built-in commands.
    void cmdEcho(const ReadLine& args, const Io& io);
    void cmdRem(const ReadLine& args, const Io& io);
    void cmdGoto(const ReadLine& args, const Io& io);
    void cmdIf(const ReadLine& args, const Io& io);
    void cmdCall(const ReadLine& args, const Io& io);
    void cmdCd(const ReadLine& args, const Io& io);
    void cmdDel(const ReadLine& args, const Io& io);
    void cmdExit(const ReadLine& args, const Io& io);
    void cmdStart(const ReadLine& args, const Io& io);
    void cmdSet(const ReadLine& args, const Io& io);
    void cmdFor(const ReadLine& args, const Io& io);
    void cmdCopy(const ReadLine& args, const Io& io);
    // A file command's words that do not fit it: said as Windows says it,
    // error level 1.
    void badSyntax(const Io& io);
    void cmdMd(const ReadLine& args, const Io& io);
    void cmdRd(const ReadLine& args, const Io& io);
    void cmdRen(const ReadLine& args, const Io& io);
    void cmdMove(const ReadLine& args, const Io& io);
    void cmdType(const ReadLine& args, const Io& io);
    void cmdCls(const ReadLine& args, const Io& io);
    void cmdTitle(const ReadLine& args, const Io& io);
    void cmdPause(const ReadLine& args, const Io& io);
    void cmdSetlocal(const ReadLine& args, const Io& io);
    void cmdEndlocal(const ReadLine& args, const Io& io);
    void cmdShift(const ReadLine& args, const Io& io);
    void cmdFind(const ReadLine& args, const Io& io);
    // Windows' programs of ours beside FIND (BatchPrograms.cpp).
    void cmdSort(const ReadLine& args, const Io& io);
    void cmdMore(const ReadLine& args, const Io& io);
    void cmdTimeout(const ReadLine& args, const Io& io);
    void cmdPing(const ReadLine& args, const Io& io);
    // A batch that runs where nobody reads it: its reports go to a file
    // (ZELK_REFUSED_LOG), and nobody is there to press a key.
    static bool unseen();
    // Waits for a key (from the window's key channel, else the input) for
    // at most `ms` milliseconds, for ever when `ms` is negative; true when
    // one came.
    static bool keyWithin(const Io& io, long ms);
    // The forms of FOR and SET beside their plain one (BatchForms.cpp's
    // table names them): FOR /L /D /R /F, SET /A and SET /P.
    void forNumbers(const ForForm& form, const ReadLine& body, const Io& io);
    void forFiles(const ForForm& form, const ReadLine& body, const Io& io);
    void forLines(const ForForm& form, const ReadLine& body, const Io& io);
    void setArithmetic(const std::string& expression, const Io& io);
    void setPrompt(const std::string& assignment, const Io& io);
    // The FOR's command run once for the variables given.
    void runForBody(const ReadLine& body, const std::vector<std::pair<char, std::string>>& values, const Io& io);
    // The Io of the running batch: where a line's output goes before its
    // own redirects.
    Io baseIo() const { return inBatch() ? frames_.back().io : Io{}; }
    // Ends the newest SETLOCAL: its variables and current folder come back.
    void endLocal();

    friend struct CommandTable;
    friend struct ProgramTable;

    std::vector<Frame> frames_;
    std::vector<Local> locals_;
    int errorLevel_ = 0;
    bool failed_ = false;  // the last command run failed (&& and || go by it)
    // A write that failed (its error number and descriptor), not said yet,
    // and the descriptors whose writes failed, for the redirect that opened
    // them to put its file back.
    mutable int writeError_ = 0;
    mutable std::vector<int> failedOutputs_;
    bool echo_ = true;
    bool exit_ = false;
    int exitCode_ = 0;
};

}  // namespace standin
