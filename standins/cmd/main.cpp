// CMD.EXE: our command interpreter for the board's batch files.
//   CMD.EXE /C <command>   runs the command (a batch file included) and ends
//   CMD.EXE /K <command>   runs the command, then reads commands from input
//   CMD.EXE                reads commands from input
// The exit code is the last error level, or the code given to EXIT.
#include <QCoreApplication>
#include <QStringList>
#include <iostream>
#include <string>

#include "standins/common/Batch.h"
#include "standins/common/Standin.h"

namespace {

// Joins the words after /C back into one line, quoting words with blanks.
QString joinWords(const QStringList& words) {
    QStringList out;
    for (const QString& w : words)
        out << (w.contains(QLatin1Char(' ')) && !w.contains(QLatin1Char('"')) && words.size() > 1
                    ? QLatin1Char('"') + w + QLatin1Char('"')
                    : w);
    return out.join(QLatin1Char(' '));
}

int readInput(standin::BatchInterpreter& cmd) {
    std::string line;
    while (!cmd.exitRequested() && std::getline(std::cin, line))
        cmd.runLines({QString::fromLocal8Bit(line.c_str())});
    return cmd.runLines({});
}

}  // namespace

int main(int argc, char** argv) {
    const QStringList args = standin::arguments(argc, argv);
    QCoreApplication app(argc, argv);
    standin::BatchInterpreter cmd;
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args[i].toUpper();
        if (a == QLatin1String("/C")) return cmd.runCommand(joinWords(args.mid(i + 1)));
        if (a == QLatin1String("/K")) {
            cmd.runCommand(joinWords(args.mid(i + 1)));
            return readInput(cmd);
        }
        if (!a.startsWith(QLatin1Char('/'))) break;  // /Q, /D and the like change nothing here
    }
    return readInput(cmd);
}
