// CMD.EXE: our command interpreter for the board's batch files.
//   CMD.EXE /C <command>   runs the command (a batch file included) and ends
//   CMD.EXE /K <command>   runs the command, then reads commands from input
// A command that starts with a double quote loses it and the last one, as
// the system's interpreter has it (standin::commandOfSwitch):
// CMD.EXE /C "ECHO hi", CMD.EXE /C ""C:\A&B\RUN.BAT" 1".
//   CMD.EXE                reads commands from input
// /V:ON (delayed expansion) is reported and nothing runs.
// The exit code is the last error level, or the code given to EXIT.
// It runs every node's batch file, so it links no Qt.
#include <iostream>
#include <string>
#include <vector>

#include "platform/posix/Path.h"
#include "standins/core/Batch.h"
#include "standins/core/Io.h"

namespace {

// Joins the words from `from` on back into one line, quoting words with blanks.
std::string joinWords(int argc, char** argv, int from) {
    std::string out;
    const bool several = argc - from > 1;
    for (int i = from; i < argc; ++i) {
        const std::string w = argv[i];
        if (i > from) out += ' ';
        const bool quote = several && w.find(' ') != std::string::npos && w.find('"') == std::string::npos;
        out += quote ? '"' + w + '"' : w;
    }
    return out;
}

int readInput(standin::BatchInterpreter& cmd) {
    std::string line;
    while (!cmd.exitRequested() && std::getline(std::cin, line)) cmd.runLines({line});
    return cmd.runLines({});
}

}  // namespace

int main(int argc, char** argv) {
    // The left side of a pipe whose reader has gone finishes its work: a
    // write to the closed pipe is an error of that write, not its end.
    standin::prepareProcess();
    standin::BatchInterpreter cmd;
    for (int i = 1; i < argc; ++i) {
        const std::string a = plat::posix::upper(argv[i]);
        // Delayed expansion (!name!) reads every line otherwise: reported,
        // never run as if it were off.
        if (a == "/V" || a == "/V:ON")
            return cmd.refuseStart("delayed expansion (CMD " + a + ")", "CMD " + joinWords(argc, argv, 1));
        if (a == "/C") return cmd.runCommand(standin::commandOfSwitch(joinWords(argc, argv, i + 1)));
        if (a == "/K") {
            cmd.runCommand(standin::commandOfSwitch(joinWords(argc, argv, i + 1)));
            return readInput(cmd);
        }
        if (a.empty() || a[0] != '/') break;  // /Q, /D and the like change nothing here
    }
    return readInput(cmd);
}
