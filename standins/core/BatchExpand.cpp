/*
 * Expands the percent forms of a batch line before it runs: a doubled percent, the parameters %0
 * to %9, the %~ forms with their path modifiers, and %NAME% from the environment or the dynamic
 * names CD and ERRORLEVEL. For the %~ modifiers, fullPath first builds a whole DOS path against
 * the current folder, and pathParts then cuts it into drive, folder, name and extension.
 * withForValue puts one FOR variable's value into a line that has already been read. Each
 * character it substitutes goes in with false as its acts flag.
 */
#include "standins/core/Batch.h"

#include "platform/posix/BoardPath.h"
#include "platform/posix/Path.h"
#include "platform/posix/Process.h"
#include "standins/core/BatchLine.h"

namespace standin {

namespace posix = plat::posix;

std::string currentDosFolder() {
    const std::string here = posix::currentPath();
    // An unreadable current folder stays empty instead of being made a board path, and fullPath
    // gives up on that empty value.
    return here.empty() ? std::string() : posix::boardPath(here);
}

std::string shownPath(const std::string& path) {
    std::string host, error;
    if (!posix::resolveDosPath(path, host, error)) return path;
    return posix::boardPath(host);
}

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }
bool hasDrive(std::string_view p) { return p.size() >= 2 && p[1] == ':' && isLetter(p[0]); }

// A path as a full DOS path: a drive path as written, a rooted one on the
// current folder's drive, anything else below the current folder; "." and
// ".." taken out. A host path ("/srv/bbs/X") stays a host path. Empty when
// the current folder is needed and cannot be read.
std::string fullPath(const std::string& path) {
    std::string whole;
    const std::string here = currentDosFolder();
    const bool ownRoot = hasDrive(path) || (!path.empty() && path[0] == '/');
    if (here.empty() && !ownRoot) return {};
    if (hasDrive(path)) {
        // A drive path gets a separator after its colon when it has none: "C:X" becomes "C:\X",
        // and "C:" becomes "C:\".
        whole = path.size() > 2 && isSeparator(path[2]) ? path : path.substr(0, 2) + '\\' + path.substr(2);
    } else if (!path.empty() && path[0] == '/') {
        whole = path;
    } else if (!path.empty() && path[0] == '\\') {
        // A rooted path takes the current folder's drive: "\X" with the current folder "C:\A"
        // gives "C:\X".
        whole = hasDrive(here) ? here.substr(0, 2) + path : path;
    } else {
        // "B" below "C:\A" gives "C:\A\B"; below "C:\" no second separator is added.
        whole = here + (!here.empty() && isSeparator(here.back()) ? "" : "\\") + path;
    }
    std::string head;
    size_t i = 0;
    if (hasDrive(whole)) {
        head = whole.substr(0, 2);
        i = 2;
    }
    const bool host = head.empty() && !whole.empty() && whole[0] == '/';
    const char sep = host ? '/' : '\\';
    std::vector<std::string> parts;
    // Running while i is at most the size also takes the part after the last separator; each step
    // moves i one past the separator that ended the part.
    while (i <= whole.size()) {
        size_t end = i;
        while (end < whole.size() && !isSeparator(whole[end])) ++end;
        const std::string part = whole.substr(i, end - i);
        i = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A ".." with nothing left to take away is dropped, so it stops at the root.
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    // "C:\A\..\B\.\C" gives "C:\B\C"; a path with no parts left gives its root alone, "C:\".
    std::string out = head + sep;
    for (size_t k = 0; k < parts.size(); ++k) out += (k ? std::string(1, sep) : std::string()) + parts[k];
    return out;
}

// The parts of a full path the modifiers d p n x name, in that order.
std::string pathParts(const std::string& full, bool d, bool p, bool n, bool x) {
    const size_t driveEnd = hasDrive(full) ? 2 : 0;
    // The name starts after the last separator, never inside the drive. For "C:\A\B.TXT" the cut
    // is 5, so d gives "C:", p gives "\A\", n gives "B" and x gives ".TXT".
    size_t cut = full.size();
    while (cut > driveEnd && !isSeparator(full[cut - 1])) --cut;
    const std::string name = full.substr(cut);
    // The last dot splits name from extension: "A.B.C" gives n "A.B" and x ".C". A name with no
    // dot has no extension.
    const size_t dot = name.rfind('.');
    std::string out;
    if (d) out += full.substr(0, driveEnd);
    if (p) out += full.substr(driveEnd, cut - driveEnd);
    if (n) out += dot == std::string::npos ? name : name.substr(0, dot);
    if (x && dot != std::string::npos) out += name.substr(dot);
    return out;
}

// A parameter without its surrounding quotes.
std::string withoutQuotes(std::string s) {
    // A leading and a trailing quote are each taken off on their own, so a lone quote gives an
    // empty value.
    if (!s.empty() && s.front() == '"') s.erase(0, 1);
    if (!s.empty() && s.back() == '"') s.pop_back();
    return s;
}

}  // namespace

std::string modifiedValue(const std::string& value, const std::string& modifiers, const std::string& ownPath) {
    const std::string plain = withoutQuotes(value);
    if (modifiers.empty() || plain.empty()) return plain;
    const bool f = modifiers.find('F') != std::string::npos;
    auto has = [&](char m) { return f || modifiers.find(m) != std::string::npos; };
    // A path given as ownPath is used as it is; an empty fullPath result gives empty parts.
    const std::string full = ownPath.empty() ? fullPath(plain) : ownPath;
    // The parts always come out in d p n x order, however the modifiers were written.
    return pathParts(full, has('D'), has('P'), has('N'), has('X'));
}

ReadLine withForValue(const ReadLine& command, char variable, const std::string& value) {
    ReadLine out;
    auto put = [&](const std::string& text) {
        for (const char c : text) out.add(c, false);
    };
    const std::string_view text = command.text;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '%' && i + 1 < text.size()) {
            if (text[i + 1] == '~') {
                const TildeForm t = tildeForm(text, i, variable);
                // A tilde form that does not name this variable falls through, and its percent is
                // copied as text.
                if (t.names) {
                    put(modifiedValue(value, t.modifiers));
                    i = t.end;
                    continue;
                }
            } else if (text[i + 1] == variable) {
                put(value);
                i += 2;
                continue;
            }
        }
        // Characters of the line keep their own acts flag; substituted text is added with it off.
        out.add(text[i], command.acts[i] != 0);
        ++i;
    }
    return out;
}

// ---- expanding a line ---------------------------------------------------------

bool BatchInterpreter::dynamicVariable(const std::string& name, std::string& value) const {
    const std::string n = posix::upper(name);
    if (n == "CD") value = currentDosFolder();
    else if (n == "ERRORLEVEL") value = std::to_string(errorLevel_);
    else return false;
    return true;
}

bool BatchInterpreter::expand(const std::string& line, std::string& out, std::string& refused) const {
    out.clear();
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c != '%') {
            out += c;
            continue;
        }
        const char next = i + 1 < line.size() ? line[i + 1] : '\0';
        if (next == '%' && inBatch()) {
            out += c;
            ++i;
        } else if (next >= '0' && next <= '9' && inBatch()) {
            const std::vector<std::string>& params = frames_.back().params;
            const size_t k = size_t(next - '0');
            if (k < params.size()) out += params[k];
            ++i;
        } else if (next == '~' && inBatch()) {
            const TildeForm t = tildeForm(line, i, 0);
            // An unsupported tilde form stops the expansion, with the form in quotes in refused
            // and out left part-built.
            if (!t.supported()) {
                refused = "\"" + line.substr(i, t.end - i) + "\"";
                return false;
            }
            const Frame& frame = frames_.back();
            // A supported form is taken to end in its parameter's digit: "%~dp0" gives k 0.
            const size_t k = size_t(line[t.end - 1] - '0');
            // The batch itself is where it was found, however it was named.
            if (k < frame.params.size())
                out += modifiedValue(frame.params[k], t.modifiers, k == 0 && frame.ownZero ? frame.dosPath : "");
            i = t.end - 1;
        } else {
            const size_t close = line.find('%', i + 1);
            const std::string name =
                close != std::string::npos && close > i + 1 ? line.substr(i + 1, close - i - 1) : std::string();
            // A name may hold blanks: SET E F=1 sets "E F", which %E F% reads.
            if (!name.empty()) {
                std::string value;
                // The environment is asked first, so a variable of the name CD or ERRORLEVEL hides
                // the dynamic value.
                if (posix::environmentVariable(name, value) || dynamicVariable(name, value)) out += value;
                else if (!inBatch()) out += line.substr(i, close - i + 1);
                i = close;
            } else if (!inBatch()) {
                out += c;
            }
        }
    }
    return true;
}

}  // namespace standin
