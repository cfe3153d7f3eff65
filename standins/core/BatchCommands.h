#pragma once
// The interpreter's built-in commands: one table (BatchCommands.cpp).
#include <string_view>

#include "standins/core/Batch.h"

namespace standin {

struct CommandTable {
    struct Entry {
        const char* name;
        BatchInterpreter::Handler handler;
        bool takesLine;  // the rest of the line is the command's own (no redirects, no operators)
    };

    static const Entry* find(std::string_view name);
    // The built-in command a command text starts with, and the length of its name.
    static const Entry* head(std::string_view s, size_t& n);
};

}  // namespace standin
