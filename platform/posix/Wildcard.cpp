#include "platform/posix/Wildcard.h"

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/posix/Path.h"

namespace plat::posix {
namespace {

// A pattern is first turned into the tokens the file system matches with:
// "?" becomes a question mark that may also match nothing at a dot or at the
// end of the name; "*" right before a dot stops short of the name's last
// dot; a dot before "?" or "*" (or at the very end) also matches the end of a
// name that has no extension.
enum class Tok { Literal, Star, StarToLastDot, Question, DotOrEnd };

struct Token {
    Tok kind;
    char32_t ch;
};

std::vector<Token> tokenize(const std::u32string& pattern) {
    std::vector<Token> out;
    const size_t n = pattern.size();
    for (size_t i = 0; i < n; ++i) {
        const char32_t c = pattern[i];
        const char32_t next = i + 1 < n ? pattern[i + 1] : 0;
        if (c == U'?') out.push_back({Tok::Question, c});
        else if (c == U'*') out.push_back({next == U'.' ? Tok::StarToLastDot : Tok::Star, c});
        else if (c == U'.' && (i + 1 == n || next == U'?' || next == U'*')) out.push_back({Tok::DotOrEnd, c});
        else out.push_back({Tok::Literal, upperOf(c)});
    }
    return out;
}

class Matcher {
public:
    Matcher(const std::vector<Token>& toks, std::u32string name)
        : t_(toks), name_(std::move(name)), memo_((toks.size() + 1) * (name_.size() + 1), -1) {
        for (char32_t& c : name_) c = upperOf(c);
        const size_t dot = name_.rfind(U'.');
        lastDot_ = dot == std::u32string::npos ? -1 : long(dot);
    }

    bool run() { return match(0, 0); }

private:
    bool match(size_t ti, size_t ni) {
        const size_t key = ti * (name_.size() + 1) + ni;
        if (memo_[key] >= 0) return memo_[key] != 0;
        const bool r = step(ti, ni);
        memo_[key] = r ? 1 : 0;
        return r;
    }

    bool step(size_t ti, size_t ni) {
        const size_t len = name_.size();
        if (ti == t_.size()) return ni == len;
        const Token& tok = t_[ti];
        switch (tok.kind) {
        case Tok::Literal:
            return ni < len && name_[ni] == tok.ch && match(ti + 1, ni + 1);
        case Tok::Star:
            for (size_t k = ni; k <= len; ++k)
                if (match(ti + 1, k)) return true;
            return false;
        case Tok::StarToLastDot: {
            // May take any run of characters that does not swallow the last dot.
            const size_t stop = lastDot_ >= long(ni) ? size_t(lastDot_) : len;
            for (size_t k = ni; k <= stop; ++k)
                if (match(ti + 1, k)) return true;
            return false;
        }
        case Tok::Question:
            if (ni == len || name_[ni] == U'.') return match(ti + 1, ni);
            return match(ti + 1, ni + 1);
        case Tok::DotOrEnd:
            if (ni == len) return match(ti + 1, ni);
            return name_[ni] == U'.' && match(ti + 1, ni + 1);
        }
        return false;
    }

    const std::vector<Token>& t_;
    std::u32string name_;
    long lastDot_ = -1;
    std::vector<signed char> memo_;
};

// A pattern made ready once for many names.
class Pattern {
public:
    explicit Pattern(std::string_view pattern)
        : all_(pattern == "*.*" || pattern == "*"), toks_(tokenize(utf8Characters(pattern))) {}
    bool matches(std::string_view name) const {
        return all_ ? !name.empty() : Matcher(toks_, utf8Characters(name)).run();
    }

private:
    bool all_;
    std::vector<Token> toks_;
};

// The names in `dir` that match, read straight from the folder: the kind of
// entry is taken from the listing itself, and only a matching name whose
// kind the listing does not tell (or a link) costs a look at the file, so a
// folder of many files costs one pass over their names.
std::vector<std::string> matchingNames(const std::string& dir, const Pattern& pattern, bool folders, int& error) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        error = errno;
        return names;
    }
    const int dfd = ::dirfd(d);
    for (;;) {
        // readdir ends the listing with a null both at its end and on a
        // failure: only the error number tells them apart.
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e) {
            if (errno != 0) error = errno;
            break;
        }
        if (e->d_name[0] == '.') continue;  // hidden, and "." and ".."
        const std::string_view name = e->d_name;
        if (!pattern.matches(name)) continue;
        bool file = e->d_type == DT_REG;
        bool folder = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            struct stat st {};
            if (::fstatat(dfd, e->d_name, &st, 0) != 0) continue;  // a dangling link is nothing
            file = S_ISREG(st.st_mode);
            folder = S_ISDIR(st.st_mode);
        }
        if (file || (folders && folder)) names.emplace_back(name);
    }
    ::closedir(d);
    return names;
}

}  // namespace

bool dosWildcardMatch(std::string_view pattern, std::string_view name) { return Pattern(pattern).matches(name); }

bool listingOrder(std::string_view a, std::string_view b) {
    const std::u32string x = utf8Characters(a), y = utf8Characters(b);
    const size_t n = std::min(x.size(), y.size());
    for (size_t i = 0; i < n; ++i) {
        const char32_t p = lowerOf(x[i]), q = lowerOf(y[i]);
        if (p != q) return p < q;
    }
    if (x.size() != y.size()) return x.size() < y.size();
    return a < b;
}

Found dosFind(std::string_view dosPattern, bool folders) {
    const std::string p = trimmed(dosPattern);
    if (p.empty()) return {};

    // Split into the folder part and the name pattern.
    const size_t sep = p.find_last_of("\\/");
    std::string dirPart, namePart;
    if (sep != std::string_view::npos) {
        dirPart = p.substr(0, sep + 1);
        namePart = p.substr(sep + 1);
    } else if (p.size() >= 2 && p[1] == ':') {
        dirPart = p.substr(0, 2);
        namePart = p.substr(2);
    } else {
        dirPart = ".";
        namePart = p;
    }
    // A name without wildcards is read as every DOS name is ("TD.TXT." is
    // TD.TXT); a pattern keeps its dots, which say what it matches.
    if (namePart.find_first_of("*?") == std::string::npos) namePart = withoutTrailingDots(namePart);
    if (namePart.empty()) return {};

    std::string dir, error;
    if (!resolveDosPath(dirPart, dir, error)) return {};
    Found out;
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) {
        // Not there is nothing found; a path the system will not look at is
        // a folder that cannot be listed.
        if (errno != ENOENT && errno != ENOTDIR) out.error = errno;
        return out;
    }
    if (!S_ISDIR(st.st_mode)) {
        out.error = ENOTDIR;
        return out;
    }

    std::vector<std::string> names = matchingNames(dir, Pattern(namePart), folders, out.error);
    if (!out.listed()) return out;
    std::sort(names.begin(), names.end(), [](const std::string& x, const std::string& y) { return listingOrder(x, y); });

    const std::string base = !dir.empty() && dir.back() == '/' ? dir : dir + '/';
    out.paths.reserve(names.size());
    for (const std::string& n : names) out.paths.push_back(base + n);
    return out;
}

}  // namespace plat::posix
