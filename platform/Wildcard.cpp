#include "platform/Wildcard.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/DosPath.h"

namespace plat {
namespace {

// A pattern is first turned into the tokens the file system matches with:
// "?" becomes a question mark that may also match nothing at a dot or at the
// end of the name; "*" right before a dot stops short of the name's last
// dot; a dot before "?" or "*" (or at the very end) also matches the end of a
// name that has no extension.
enum class Tok { Literal, Star, StarToLastDot, Question, DotOrEnd };

struct Token {
    Tok kind;
    QChar ch;
};

std::vector<Token> tokenize(const QString& pattern) {
    std::vector<Token> out;
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = pattern[i];
        const QChar next = i + 1 < n ? pattern[i + 1] : QChar();
        if (c == QLatin1Char('?')) {
            out.push_back({Tok::Question, c});
        } else if (c == QLatin1Char('*')) {
            out.push_back({next == QLatin1Char('.') ? Tok::StarToLastDot : Tok::Star, c});
        } else if (c == QLatin1Char('.') &&
                   (i + 1 == n || next == QLatin1Char('?') || next == QLatin1Char('*'))) {
            out.push_back({Tok::DotOrEnd, c});
        } else {
            out.push_back({Tok::Literal, c.toUpper()});
        }
    }
    return out;
}

class Matcher {
public:
    Matcher(const std::vector<Token>& toks, const QString& name)
        : t_(toks), name_(name.toUpper()), lastDot_(name.lastIndexOf(QLatin1Char('.'))),
          memo_((toks.size() + 1) * size_t(name.size() + 1), -1) {}

    bool run() { return match(0, 0); }

private:
    bool match(size_t ti, qsizetype ni) {
        const size_t key = ti * size_t(name_.size() + 1) + size_t(ni);
        if (memo_[key] >= 0) return memo_[key] != 0;
        const bool r = step(ti, ni);
        memo_[key] = r ? 1 : 0;
        return r;
    }

    bool step(size_t ti, qsizetype ni) {
        const qsizetype len = name_.size();
        if (ti == t_.size()) return ni == len;
        const Token& tok = t_[ti];
        switch (tok.kind) {
        case Tok::Literal:
            return ni < len && name_[ni] == tok.ch && match(ti + 1, ni + 1);
        case Tok::Star:
            for (qsizetype k = ni; k <= len; ++k)
                if (match(ti + 1, k)) return true;
            return false;
        case Tok::StarToLastDot: {
            // May take any run of characters that does not swallow the last dot.
            const qsizetype stop = (lastDot_ >= ni) ? lastDot_ : len;
            for (qsizetype k = ni; k <= stop; ++k)
                if (match(ti + 1, k)) return true;
            return false;
        }
        case Tok::Question:
            if (ni == len || name_[ni] == QLatin1Char('.')) return match(ti + 1, ni);
            return match(ti + 1, ni + 1);
        case Tok::DotOrEnd:
            if (ni == len) return match(ti + 1, ni);
            return name_[ni] == QLatin1Char('.') && match(ti + 1, ni + 1);
        }
        return false;
    }

    const std::vector<Token>& t_;
    QString name_;
    qsizetype lastDot_;
    std::vector<signed char> memo_;
};

// A pattern made ready once for many names.
class Pattern {
public:
    explicit Pattern(const QString& pattern)
        : all_(pattern == QLatin1String("*.*") || pattern == QLatin1String("*")), toks_(tokenize(pattern)) {}
    bool matches(const QString& name) const { return all_ ? !name.isEmpty() : Matcher(toks_, name).run(); }

private:
    bool all_;
    std::vector<Token> toks_;
};

// The names in `dir` that match, read straight from the folder: the kind of
// entry is taken from the listing itself, and only a matching name whose
// kind the listing does not tell (or a link) costs a look at the file, so a
// folder of many files costs one pass over their names.
QStringList matchingNames(const QString& dir, const Pattern& pattern, bool folders) {
    QStringList names;
    DIR* d = ::opendir(QFile::encodeName(dir).constData());
    if (!d) return names;
    const int dfd = ::dirfd(d);
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;  // hidden, and "." and ".."
        const QString name = QFile::decodeName(e->d_name);
        if (!pattern.matches(name)) continue;
        bool isFile = e->d_type == DT_REG;
        bool isDir = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            struct stat st {};
            if (::fstatat(dfd, e->d_name, &st, 0) != 0) continue;  // a dangling link is nothing
            isFile = S_ISREG(st.st_mode);
            isDir = S_ISDIR(st.st_mode);
        }
        if (isFile || (folders && isDir)) names << name;
    }
    ::closedir(d);
    return names;
}

}  // namespace

bool dosWildcardMatch(const QString& pattern, const QString& name) { return Pattern(pattern).matches(name); }

QStringList dosFind(const QString& dosPattern, bool folders) {
    const QString p = dosPattern.trimmed();
    if (p.isEmpty()) return {};

    // Split into the folder part and the name pattern.
    qsizetype sep = -1;
    for (qsizetype i = p.size() - 1; i >= 0; --i) {
        if (p[i] == QLatin1Char('\\') || p[i] == QLatin1Char('/')) {
            sep = i;
            break;
        }
    }
    QString dirPart;
    QString namePart;
    if (sep >= 0) {
        dirPart = p.left(sep + 1);
        namePart = p.mid(sep + 1);
    } else if (p.size() >= 2 && p[1] == QLatin1Char(':')) {
        dirPart = p.left(2);
        namePart = p.mid(2);
    } else {
        dirPart = QStringLiteral(".");
        namePart = p;
    }
    if (namePart.isEmpty()) return {};

    const ResolvedPath dir = resolveDosPath(dirPart);
    if (!dir.ok() || !QFileInfo(dir.host).isDir()) return {};

    QStringList names = matchingNames(dir.host, Pattern(namePart), folders);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });

    const QString base = dir.host.endsWith(QLatin1Char('/')) ? dir.host : dir.host + QLatin1Char('/');
    QStringList out;
    out.reserve(names.size());
    for (const QString& n : names) out << base + n;
    return out;
}

}  // namespace plat
