// FIND, the Windows program the board's poll batch pipes FTP's output into:
//   FIND [/V] [/C] [/N] [/I] "text" [file ...]
// the lines that hold the text (/V: that do not; /I: letter case ignored;
// /N: each after its number in brackets; /C: only how many), from each file
// or, without one, from the input. Exit code 0 when a line was found (with
// /V: a line without the text), 1 when none, 2 when the command is not
// right (no quoted text, an unknown switch, a file that is not there).
#include <cerrno>

#include <unistd.h>

#include "platform/posix/Path.h"
#include "platform/posix/Wildcard.h"
#include "standins/core/Batch.h"
#include "standins/core/BatchForms.h"
#include "standins/core/BatchLine.h"
#include "standins/core/Io.h"

namespace standin {

namespace posix = plat::posix;

namespace {

struct FindOptions {
    bool without = false, count = false, numbers = false, anyCase = false;
    std::string text;  // as bytes, to match the bytes read
};

std::string foldedBytes(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// The matching lines of `bytes` added to `out` (or only their count); how many.
long findIn(const std::string& bytes, const FindOptions& o, std::string& out) {
    const std::string wanted = o.anyCase ? foldedBytes(o.text) : o.text;
    long found = 0, number = 0;
    size_t i = 0;
    while (i < bytes.size()) {
        size_t nl = bytes.find('\n', i);
        if (nl == std::string::npos) nl = bytes.size();
        std::string l = bytes.substr(i, nl - i);
        i = nl + 1;
        ++number;
        if (!l.empty() && l.back() == '\r') l.pop_back();
        // An empty text is in no line, as Windows' FIND has it: /V "" counts them all.
        const bool holds = !wanted.empty() && (o.anyCase ? foldedBytes(l) : l).find(wanted) != std::string::npos;
        if (holds == o.without) continue;
        ++found;
        if (!o.count) out += (o.numbers ? "[" + std::to_string(number) + "]" : std::string()) + l + "\r\n";
    }
    return found;
}

}  // namespace

void BatchInterpreter::cmdFind(const ReadLine& line, const Io& io) {
    FindOptions o;
    std::vector<std::string> files;
    bool haveText = false;
    for (const std::string& w : commandWords("FIND", line.text)) {
        if (!haveText && w.size() >= 2 && w[0] == '/') {
            const std::string u = posix::upper(w);
            if (u == "/V") o.without = true;
            else if (u == "/C") o.count = true;
            else if (u == "/N") o.numbers = true;
            else if (u == "/I") o.anyCase = true;
            else {
                say(io.err, "FIND: Invalid switch\r\n");
                setLevel(2);
                return;
            }
        } else if (!haveText) {
            // The text stands in double quotes, as Windows' FIND wants it.
            if (w.size() < 2 || w.front() != '"' || w.back() != '"') break;
            std::string latin;
            for (const char32_t c : posix::utf8Characters(w.substr(1, w.size() - 2))) latin += c < 0x100 ? char(c) : '?';
            o.text = latin;
            haveText = true;
        } else {
            files.push_back(unquote(w));
        }
    }
    if (!haveText) {
        say(io.err, "FIND: Parameter format not correct\r\n");
        setLevel(2);
        return;
    }
    long found = 0;
    bool fault = false;
    if (files.empty()) {
        std::string bytes;
        readAll(io.in, bytes);
        std::string lines;
        found = findIn(bytes, o, lines);
        put(io.out, lines);
        if (o.count) say(io.out, std::to_string(found) + "\r\n");
    }
    for (const std::string& p : files) {
        const posix::Found search = posix::dosFind(p);
        if (!search.listed()) {
            say(io.err, "Access denied - " + posix::upper(p) + "\r\n");
            fault = true;
            continue;
        }
        const std::vector<std::string>& hosts = search.paths;
        if (hosts.empty()) {
            say(io.err, "File not found - " + posix::upper(p) + "\r\n");
            fault = true;
            continue;
        }
        for (const std::string& h : hosts) {
            std::string bytes;
            if (!posix::readWholeFile(h, bytes)) {
                say(io.err, "File not found - " + posix::upper(posix::fileName(h)) + "\r\n");
                fault = true;
                continue;
            }
            const std::string name = posix::upper(posix::fileName(h));
            if (!o.count) say(io.out, "\r\n---------- " + name + "\r\n");
            std::string lines;
            const long here = findIn(bytes, o, lines);
            put(io.out, lines);
            if (o.count) say(io.out, "\r\n---------- " + name + ": " + std::to_string(here) + "\r\n");
            found += here;
        }
    }
    setLevel(found > 0 ? 0 : fault ? 2 : 1);
}

}  // namespace standin
