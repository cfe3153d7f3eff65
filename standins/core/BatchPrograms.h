#pragma once
// Windows' own programs that a batch may name: the second table beside the
// interpreter's command names (BatchCommands.h). Each is the interpreter's
// own (FIND, SORT, MORE, TIMEOUT, PING's pause on 127.0.0.1) or, without a
// handler, reported with the batch and line, level 255, and nothing of its
// line runs. A name of this table never reaches the host's programs: not
// bare (ping), not with its ending (PING.EXE, sort.com), not at the end of
// a path (C:\WINDOWS\SYSTEM32\XCOPY.EXE, /usr/bin/sort), in any letter case.
// A host program named that way (the host's sort, more, ping, timeout)
// would run with Windows' arguments, or wait for ever.
//
// A program of ours runs only the forms Windows' reference gives it that
// it runs as Windows does; any other form (an unknown switch, a PING of
// another host) is reported, read by the same reader its handler uses, so
// a report comes before any redirect of its line makes a file.
#include <span>
#include <string>
#include <string_view>

#include "standins/core/BatchCommands.h"

namespace standin {

struct ProgramTable {
    struct Program {
        CommandTable::Entry entry;  // entry.program is set; no handler: reported
        // Why a form (the words after the name) is not run; empty when it
        // runs. Null: every form runs (the handler says what is wrong, as
        // FIND does).
        std::string (*refuses)(std::string_view args);
    };

    static std::span<const Program> programs();
    // The program a name stands for: NAME, NAME.EXE or NAME.COM, in any
    // letter case, bare or as a path's last part, trailing dots dropped.
    static const CommandTable::Entry* find(std::string_view name);
    // The program a command text starts with (its name quoted or not, by
    // itself or at the end of a path) and the length of that first word.
    static const CommandTable::Entry* head(std::string_view command, size_t& n);
    // Why the program's form is not run; empty when it runs.
    static std::string refusal(const CommandTable::Entry& e, std::string_view args);
};

}  // namespace standin
