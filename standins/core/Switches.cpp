#include "standins/core/Switches.h"

#include <cctype>

namespace standin {

bool switchValue(std::string_view arg, char letter, std::string& value) {
    if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) return false;
    const auto upper = [](char c) { return char(std::toupper(static_cast<unsigned char>(c))); };
    if (upper(arg[1]) != upper(letter)) return false;
    value.assign(arg.substr(2));
    return true;
}

}  // namespace standin
