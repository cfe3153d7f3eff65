#pragma once
// The batch language of our command interpreter (CMD.EXE): the part of the
// DOS batch language that the board's batch files use.
//
//   @ before a line            the line is not echoed
//   ECHO OFF / ON / text / .   echo state, or a line of output
//   REM                        a remark
//   :label, GOTO label         jumps (GOTO :EOF ends the batch)
//   IF [NOT] ERRORLEVEL n cmd  true when the last exit code is n or more
//   IF [NOT] EXIST path cmd    true when a file (wildcards allowed) exists
//   CALL batch [args]          runs another batch and comes back; %0-%9
//   CD /D path, CHDIR          changes the current folder
//   DEL / ERASE path           deletes files, wildcards allowed
//   EXIT [/B] [code]           ends the interpreter (or with /B the batch)
//   START ["title"] [/B] [/W] [/MIN] [/MAX] cmd   starts a program
//   SET name=value             sets (an empty value removes) a variable
//   FOR %%v IN (set) DO cmd    cmd once per item; wildcards list files
//   COPY a[+b...] [target]     copies or joins files; without a target
//                              the rest are appended to the first
//   > file, >> file, 2> file   output to a file; NUL (NUL., NUL:) discards
//   anything else              a program by name or path, waited for; its
//                              exit code becomes the error level. A batch
//                              named without CALL takes over and does not
//                              come back.
//
// Paths are board paths (platform/Process.h and platform/DosPath.h). A batch file is read whole
// before it runs, so it may delete itself.
//
// The built-in commands are one table (Batch.cpp, kCommands): a command that
// a new batch file needs goes there.
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/Process.h"

namespace standin {

// The interpreter holds its text as UTF-8; a batch file's bytes are read as
// Latin-1 and what it says goes out as Latin-1. It links no Qt: it runs on
// every node start.
class BatchInterpreter {
public:
    // Where a command's output goes.
    struct Io {
        int out = 1;
        int err = 2;
    };

    // "/C <command>": runs one command line, a batch file included; returns
    // the interpreter's exit code.
    int runCommand(const std::string& line);
    // Runs command lines one after the other until EXIT (reading standard
    // input when there is no /C).
    int runLines(const std::vector<std::string>& lines);

    int errorLevel() const { return errorLevel_; }
    bool exitRequested() const { return exit_; }

    using Handler = void (BatchInterpreter::*)(const std::string& args, const Io& io);

private:
    struct Frame {
        std::vector<std::string> params;  // %0 .. %9
        std::vector<std::string> lines;
        size_t next = 0;
    };

    void runLine(const std::string& raw);
    void runFrames(size_t base);
    void execute(const std::string& command, const Io& io);
    void runProgram(const std::string& command, const Io& io, bool call);
    void startBatch(const std::string& hostPath, const std::string& invokedAs, const std::vector<std::string>& params,
                    bool call);
    // Starts a program for a line of the batch; with `wait`, the batch waits
    // for it and takes its exit code as the error level.
    void startProgram(plat::posix::StartOptions o, const Io& io, bool sameWindow, bool wait);
    std::string expand(const std::string& line) const;
    int exitCode() const { return exit_ ? exitCode_ : errorLevel_; }

    void say(int fd, const std::string& text) const;
    bool inBatch() const { return !frames_.empty(); }

    // The built-in commands.
    void cmdEcho(const std::string& args, const Io& io);
    void cmdRem(const std::string& args, const Io& io);
    void cmdGoto(const std::string& args, const Io& io);
    void cmdIf(const std::string& args, const Io& io);
    void cmdCall(const std::string& args, const Io& io);
    void cmdCd(const std::string& args, const Io& io);
    void cmdDel(const std::string& args, const Io& io);
    void cmdExit(const std::string& args, const Io& io);
    void cmdStart(const std::string& args, const Io& io);
    void cmdSet(const std::string& args, const Io& io);
    void cmdFor(const std::string& args, const Io& io);
    void cmdCopy(const std::string& args, const Io& io);

    friend struct CommandTable;

    std::vector<Frame> frames_;
    int errorLevel_ = 0;
    bool echo_ = true;
    bool exit_ = false;
    int exitCode_ = 0;
};

}  // namespace standin
