#pragma once
// The interpreter's built-in commands: one table (BatchCommands.cpp).
#include <span>
#include <string>
#include <string_view>

#include "standins/core/Batch.h"

namespace standin {

// Every command name of the Windows interpreter is here, each run by this
// interpreter or, without a handler, reported as not supported: such a name
// never reaches the program lookup, where a host program of that name
// (mkdir, date, rmdir) would run with its DOS arguments and pass by the
// board's path rule. The lookups below answer for Windows' programs too
// (ProgramTable, BatchPrograms.h: FIND, SORT, XCOPY, ...), which answer to
// their names with ".EXE", ".COM" or a folder before them as well.
struct CommandTable {
    struct Entry {
        const char* name;
        BatchInterpreter::Handler handler;  // nullptr: reported, nothing of its line runs
        bool takesLine;  // the rest of the line is the command's own (no redirects, no operators)
        bool program = false;  // a Windows program (FIND.EXE, ProgramTable) rather than an internal command
    };

    static std::span<const Entry> entries();
    // The internal command of that name, or else the Windows program it names.
    static const Entry* find(std::string_view name);
    // The built-in command or Windows program a command text starts with,
    // and the length of its name ("FIND.EXE", "C:\WINDOWS\SORT.EXE" or
    // "\"more\"" whole for a program's).
    static const Entry* head(std::string_view s, size_t& n);
    // A program name (quotes taken off) that is one of the table's, bare,
    // or one of Windows' programs, bare or with a folder: such a name is
    // never looked up as a program.
    static bool isOwnName(std::string_view name);
    // Why a command (its text from its name on) is reported instead of run:
    // a command of the table without a handler, a SETLOCAL that asks
    // for what this interpreter does not do, a Windows program that is not
    // ours or a form of ours it does not run. Empty when it runs.
    static std::string refusal(std::string_view command);
};

}  // namespace standin
