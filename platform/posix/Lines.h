#pragma once
// The one rule by which text becomes lines, in plain C++ so that the programs
// without Qt read lines as the others do: CR LF, a lone CR and a lone LF all
// end a line, so text written on either side reads the same; a last line
// without an ending still counts, an ending at the very end starts no
// further line; no lines for no text. plat::splitLines and
// plat::splitLineBytes (platform/WholeFile.h) are built on it.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace plat::posix {

// Hands each line of `text` to `take` as its start and length, in turn.
template <class Ch, class Take>
void eachLine(const Ch* text, size_t n, Take&& take) {
    size_t start = 0;
    for (size_t i = 0; i < n; ++i) {
        const Ch c = text[i];
        if (c != Ch('\r') && c != Ch('\n')) continue;
        take(text + start, i - start);
        if (c == Ch('\r') && i + 1 < n && text[i + 1] == Ch('\n')) ++i;
        start = i + 1;
    }
    if (start < n) take(text + start, n - start);
}

// The lines of `text` as their bytes.
inline std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    eachLine(text.data(), text.size(), [&lines](const char* p, size_t n) { lines.emplace_back(p, n); });
    return lines;
}

}  // namespace plat::posix
