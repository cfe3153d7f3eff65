#include "standins/core/Batch.h"

#include <map>

#include "platform/posix/BoardPath.h"
#include "platform/posix/Path.h"
#include "standins/core/BatchLine.h"

namespace standin {

namespace posix = plat::posix;

std::string currentDosFolder() {
    const std::string here = posix::currentPath();
    return here.empty() ? std::string() : posix::boardPath(here);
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
        whole = path.size() > 2 && isSeparator(path[2]) ? path : path.substr(0, 2) + '\\' + path.substr(2);
    } else if (!path.empty() && path[0] == '/') {
        whole = path;
    } else if (!path.empty() && path[0] == '\\') {
        whole = hasDrive(here) ? here.substr(0, 2) + path : path;
    } else {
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
    while (i <= whole.size()) {
        size_t end = i;
        while (end < whole.size() && !isSeparator(whole[end])) ++end;
        const std::string part = whole.substr(i, end - i);
        i = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out = head + sep;
    for (size_t k = 0; k < parts.size(); ++k) out += (k ? std::string(1, sep) : std::string()) + parts[k];
    return out;
}

// The parts of a full path the modifiers d p n x name, in that order.
std::string pathParts(const std::string& full, bool d, bool p, bool n, bool x) {
    const size_t driveEnd = hasDrive(full) ? 2 : 0;
    size_t cut = full.size();
    while (cut > driveEnd && !isSeparator(full[cut - 1])) --cut;
    const std::string name = full.substr(cut);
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
    if (!s.empty() && s.front() == '"') s.erase(0, 1);
    if (!s.empty() && s.back() == '"') s.pop_back();
    return s;
}

}  // namespace

// ---- expanding a line ---------------------------------------------------------

bool BatchInterpreter::expand(const std::string& line, std::string& out, std::string& refused) const {
    out.clear();
    const std::map<std::string, std::string> env = posix::environmentMap();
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
            // %~[modifiers]<digit>: the letters up to the digit, or a
            // $variable: search, which goes up to a colon.
            size_t j = i + 2;
            while (j < line.size() && isLetter(line[j])) ++j;
            if (j < line.size() && line[j] == '$') {
                const size_t colon = line.find(':', j);
                j = colon == std::string::npos ? line.size() : colon + 1;
            }
            const bool digit = j < line.size() && line[j] >= '0' && line[j] <= '9';
            const std::string form = line.substr(i, digit ? j - i + 1 : j - i);
            const std::string mods = posix::upper(line.substr(i + 2, j - i - 2));
            if (!digit || mods.find_first_not_of("DPNXF") != std::string::npos) {
                refused = "\"" + form + "\"";
                return false;
            }
            const std::vector<std::string>& params = frames_.back().params;
            const size_t k = size_t(line[j] - '0');
            const std::string value = k < params.size() ? withoutQuotes(params[k]) : std::string();
            if (mods.empty() || value.empty()) {
                out += value;
            } else {
                const bool f = mods.find('F') != std::string::npos;
                auto has = [&](char m) { return f || mods.find(m) != std::string::npos; };
                // The batch itself is where it was found, however it was named.
                const std::string full = k == 0 && !frames_.back().dosPath.empty() ? frames_.back().dosPath : fullPath(value);
                out += pathParts(full, has('D'), has('P'), has('N'), has('X'));
            }
            i = j;
        } else {
            const size_t close = line.find('%', i + 1);
            const std::string name =
                close != std::string::npos && close > i + 1 ? line.substr(i + 1, close - i - 1) : std::string();
            if (!name.empty() && name.find(' ') == std::string::npos) {
                const auto it = env.find(name);
                if (it != env.end()) out += it->second;
                else if (posix::upper(name) == "CD") out += currentDosFolder();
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
