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
// Paths are board paths (Process.h and DosPath.h). A batch file is read whole
// before it runs, so it may delete itself.
//
// The built-in commands are one table (Batch.cpp, kCommands): a command that
// a new batch file needs goes there.
#include <QString>
#include <QStringList>
#include <vector>

#include "platform/Process.h"

namespace standin {

class BatchInterpreter {
public:
    // Where a command's output goes.
    struct Io {
        int out = 1;
        int err = 2;
    };

    // "/C <command>": runs one command line, a batch file included; returns
    // the interpreter's exit code.
    int runCommand(const QString& line);
    // Runs command lines one after the other until EXIT (reading standard
    // input when there is no /C).
    int runLines(const QStringList& lines);

    int errorLevel() const { return errorLevel_; }
    bool exitRequested() const { return exit_; }

    using Handler = void (BatchInterpreter::*)(const QString& args, const Io& io);

private:
    struct Frame {
        QStringList params;  // %0 .. %9
        QStringList lines;
        int next = 0;
    };

    void runLine(const QString& raw);
    void runFrames(size_t base);
    void execute(const QString& command, const Io& io);
    void runProgram(const QString& command, const Io& io, bool call);
    void startBatch(const QString& hostPath, const QString& invokedAs, const QStringList& params, bool call);
    // Starts a program for a line of the batch; with `wait`, the batch waits
    // for it and takes its exit code as the error level.
    void startProgram(plat::StartOptions o, const Io& io, bool sameWindow, bool wait);
    QString expand(const QString& line) const;
    int exitCode() const { return exit_ ? exitCode_ : errorLevel_; }

    void say(int fd, const QString& text) const;
    bool inBatch() const { return !frames_.empty(); }

    // The built-in commands.
    void cmdEcho(const QString& args, const Io& io);
    void cmdRem(const QString& args, const Io& io);
    void cmdGoto(const QString& args, const Io& io);
    void cmdIf(const QString& args, const Io& io);
    void cmdCall(const QString& args, const Io& io);
    void cmdCd(const QString& args, const Io& io);
    void cmdDel(const QString& args, const Io& io);
    void cmdExit(const QString& args, const Io& io);
    void cmdStart(const QString& args, const Io& io);
    void cmdSet(const QString& args, const Io& io);
    void cmdFor(const QString& args, const Io& io);
    void cmdCopy(const QString& args, const Io& io);

    friend struct CommandTable;

    std::vector<Frame> frames_;
    int errorLevel_ = 0;
    bool echo_ = true;
    bool exit_ = false;
    int exitCode_ = 0;
};

}  // namespace standin
