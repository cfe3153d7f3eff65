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

namespace {

bool knownSwitch(std::string_view s, std::string_view known) {
    const auto upper = [](char c) { return char(std::toupper(static_cast<unsigned char>(c))); };
    size_t i = 0;
    while (i < known.size()) {
        while (i < known.size() && known[i] == ' ') ++i;
        size_t end = known.find(' ', i);
        if (end == std::string_view::npos) end = known.size();
        const std::string_view k = known.substr(i, end - i);
        // "/+#": the switch's letters followed by a number ("/+2", "/T4").
        if (k.size() >= 2 && k.back() == '#') {
            const std::string_view head = k.substr(0, k.size() - 1);
            bool same = s.size() > head.size();
            for (size_t j = 0; same && j < head.size(); ++j) same = upper(head[j]) == upper(s[j]);
            for (size_t j = head.size(); same && j < s.size(); ++j) same = std::isdigit(static_cast<unsigned char>(s[j]));
            if (same) return true;
            i = end;
            continue;
        }
        bool same = !k.empty() && k.size() == s.size();
        for (size_t j = 0; same && j < k.size(); ++j) same = upper(k[j]) == upper(s[j]);
        if (same) return true;
        i = end;
    }
    return false;
}

}  // namespace

std::vector<std::string> splitSwitches(std::string_view word, std::string_view known) {
    if (word.size() < 2 || word[0] != '/' || word.find('/', 1) == std::string_view::npos)
        return {std::string(word)};
    std::vector<std::string> out;
    size_t i = 0;
    while (i < word.size()) {
        size_t next = word.find('/', i + 1);
        if (next == std::string_view::npos) next = word.size();
        out.emplace_back(word.substr(i, next - i));
        i = next;
    }
    // Each part a switch's letters ("/-Y", "/A:H"): one with a dot or
    // another character of a name ("/a/b.txt") makes the word a path.
    for (const std::string& s : out) {
        if (s.size() < 2) return {std::string(word)};  // "//": no switch
        for (size_t i = 1; i < s.size(); ++i)
            if (!std::isalnum(static_cast<unsigned char>(s[i])) && s[i] != '-' && s[i] != '?' && s[i] != ':' &&
                s[i] != '+')
                return {std::string(word)};
    }
    if (!knownSwitch(out.front(), known)) return {std::string(word)};
    return out;
}

std::vector<std::string> splitGlued(std::string_view word, std::string_view known) {
    if (word.empty() || word[0] == '/') return splitSwitches(word, known);
    bool quoted = false;
    size_t at = std::string_view::npos;
    for (size_t i = 0; i < word.size() && at == std::string_view::npos; ++i) {
        if (word[i] == '"') quoted = !quoted;
        else if (word[i] == '/' && !quoted) at = i;
    }
    if (at == std::string_view::npos) return {std::string(word)};
    std::vector<std::string> out = splitSwitches(word.substr(at), known);
    for (const std::string& s : out)
        if (!knownSwitch(s, known)) return {std::string(word)};
    out.insert(out.begin(), std::string(word.substr(0, at)));
    return out;
}

}  // namespace standin
