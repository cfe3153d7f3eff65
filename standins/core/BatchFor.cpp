// FOR in its forms, and SET /A and SET /P:
//   FOR %%v IN (set) DO cmd                 each item; a wildcard's files
//   FOR /D %%v IN (set) DO cmd              a wildcard's folders
//   FOR /R [folder] %%v IN (set) DO cmd     each item in the folder and every folder below it
//   FOR /L %%v IN (start,step,end) DO cmd   the numbers
//   FOR /F ["options"] %%v IN (files | "text") DO cmd
//                                           each line's tokens (eol= skip= delims=
//                                           tokens= usebackq); over a command's
//                                           output it is reported
//   SET /A expression                       integer arithmetic on variables
//   SET /P name=prompt                      a line read from the input
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/BoardPath.h"
#include "platform/posix/Path.h"
#include "platform/posix/Process.h"
#include "platform/posix/Wildcard.h"
#include "standins/core/Batch.h"
#include "standins/core/BatchForms.h"
#include "standins/core/BatchLine.h"
#include "standins/core/Io.h"

namespace standin {

namespace posix = plat::posix;

using posix::trimmed;

namespace {

// A pattern with * or ? is searched for; any other item is used as written.
bool hasWildcard(const std::string& p) { return p.find_first_of("*?") != std::string::npos; }

}  // namespace

// ---- reading a FOR ------------------------------------------------------------

ForForm readFor(const std::string& text) {
    // Parses what follows FOR. wrong names a form that is not run and is reported as unsupported;
    // syntax marks a line that does not read as a FOR; body is the offset where the command after
    // DO starts.
    ForForm f;
    size_t i = 0;
    // Each word runs to the next blank outside double quotes, with the quotes kept; at the end of
    // the text the word is empty.
    auto next = [&](std::string& word) {
        while (i < text.size() && posix::isBlank(text[i])) ++i;
        const size_t start = i;
        bool quoted = false;
        for (; i < text.size(); ++i) {
            if (text[i] == '"') quoted = !quoted;
            else if (!quoted && posix::isBlank(text[i])) break;
        }
        word = text.substr(start, i - start);
    };
    std::string w;
    next(w);
    if (switchWord(w)) {
        const std::string u = posix::upper(w);
        if (u != "/L" && u != "/F" && u != "/D" && u != "/R") {
            f.wrong = "the switch " + u + " of FOR";
            return f;
        }
        // The kind is the switch's letter; a FOR with no switch keeps the default kind.
        f.kind = u[1];
        const size_t mark = i;
        next(w);
        // /R's folder and /F's options come before the variable.
        if (!w.empty() && w[0] != '%') {
            if (f.kind == 'R') f.root = unquote(w);
            else if (f.kind == 'F' && w.size() >= 2 && w.front() == '"' && w.back() == '"') f.options = w.substr(1, w.size() - 2);
            else {
                i = mark;
                f.syntax = true;
                return f;
            }
            next(w);
        }
    }
    f.variable = w;
    std::string in;
    next(in);
    while (i < text.size() && posix::isBlank(text[i])) ++i;
    // The variable must be exactly two characters starting with a percent. IN is matched in any
    // case, and the set must open with "(".
    if (f.variable.size() != 2 || f.variable[0] != '%' || !posix::equalsNoCase(in, "IN") || i >= text.size() ||
        text[i] != '(') {
        f.syntax = true;
        return f;
    }
    // The set ends at the first ")" outside its quotes (a /F text or command may hold one).
    size_t close = std::string::npos;
    char quote = 0;
    for (size_t k = i + 1; k < text.size(); ++k) {
        const char c = text[k];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || (f.kind == 'F' && (c == '\'' || c == '`'))) {
            quote = c;
        } else if (c == ')') {
            close = k;
            break;
        }
    }
    if (close == std::string::npos) {
        f.syntax = true;
        return f;
    }
    f.set = text.substr(i + 1, close - i - 1);
    i = close + 1;
    std::string doWord;
    next(doWord);
    if (!posix::equalsNoCase(doWord, "DO")) {
        f.syntax = true;
        return f;
    }
    while (i < text.size() && posix::isBlank(text[i])) ++i;
    // f.body points at the first non-blank character after DO.
    f.body = i;
    if (f.kind == 'F') {
        f.wrong = readForOptions(f.options, f.lines);
        if (f.wrong.empty()) {
            const std::string set = trimmed(f.set);
            // With usebackq a command stands in backquotes and a text in single quotes; without
            // it, they stand in single and double quotes.
            const char command = f.lines.backQuotes ? '`' : '\'';
            const char text = f.lines.backQuotes ? '\'' : '"';
            // A set that starts as a command is refused. A file set naming a device other than NUL
            // is refused with deviceRefusal's words; NUL is passed over later when the files are
            // read.
            if (!set.empty() && set[0] == command) f.wrong = "FOR /F over a command's output";
            else if (!set.empty() && set[0] != text)
                for (const std::string& w : words(set))
                    if (const Device d = deviceOf(w); d != Device::None && d != Device::Nul) f.wrong = deviceRefusal(w);
        }
    }
    return f;
}

// Reads the text inside /F's quotes into o, option by option, skipping the blanks between them. It
// returns empty on success, and otherwise the option that could not be read, from where that
// option starts.
std::string readForOptions(const std::string& options, ForLines& o) {
    size_t i = 0;
    const std::string text = options;
    auto startsHere = [&](const char* key) { return posix::startsWithNoCase(std::string_view(text).substr(i), key); };
    while (i < text.size()) {
        if (posix::isBlank(text[i])) {
            ++i;
            continue;
        }
        if (startsHere("usebackq")) {
            o.backQuotes = true;
            // No blank is needed after usebackq: the next option is read from the following
            // character.
            i += 8;
        } else if (startsHere("eol=")) {
            i += 4;
            // eol= takes exactly the next character, which may be a blank. At the end of the text
            // it is '\0', which forLines treats as no eol character.
            o.eol = i < text.size() ? text[i++] : '\0';
        } else if (startsHere("skip=")) {
            i += 5;
            size_t end = i;
            while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
            // skip= needs at least one digit.
            if (end == i) return "FOR /F's option \"" + text.substr(i - 5) + "\"";
            o.skip = std::atoi(text.substr(i, end - i).c_str());
            i = end;
        } else if (startsHere("delims=")) {
            i += 7;
            // The delimiters go to the next blank, or to the end when they are
            // the last option (a blank among them stands last).
            size_t end = i;
            while (end < text.size() && !posix::isBlank(text[end])) ++end;
            // With "delims=, tokens=2" the delimiters are "," alone. With "tokens=2 delims=, " the
            // trailing blanks reach the end, so the delimiters are a comma and a blank. An empty
            // "delims=" leaves no delimiter, so the whole line is one token.
            if (end < text.size()) {
                size_t after = end;
                while (after < text.size() && posix::isBlank(text[after])) ++after;
                if (after == text.size()) end = text.size();
            }
            o.delims = text.substr(i, end - i);
            i = end;
        } else if (startsHere("tokens=")) {
            i += 7;
            size_t end = i;
            while (end < text.size() && !posix::isBlank(text[end])) ++end;
            std::string spec = text.substr(i, end - i);
            i = end;
            o.tokens.clear();
            o.rest = false;
            // A trailing "*", with any comma before it, asks for the rest: "tokens=1,3-4*" gives
            // tokens 1, 3 and 4 plus the rest, and "tokens=*" gives only the rest.
            if (!spec.empty() && spec.back() == '*') {
                o.rest = true;
                spec.pop_back();
                if (!spec.empty() && spec.back() == ',') spec.pop_back();
            }
            size_t k = 0;
            while (k < spec.size()) {
                size_t comma = spec.find(',', k);
                if (comma == std::string::npos) comma = spec.size();
                const std::string part = spec.substr(k, comma - k);
                const size_t dash = part.find('-');
                char* e1 = nullptr;
                char* e2 = nullptr;
                const long a = std::strtol(part.c_str(), &e1, 10);
                long b = a;
                if (dash != std::string::npos) b = std::strtol(part.c_str() + dash + 1, &e2, 10);
                // Each part must be a number or a range a-b with nothing else in it, between 1 and
                // 31 and not falling: "0", "4-2", "40" and "1x" are each refused.
                if (part.empty() || a < 1 || b < a || b > 31 || (dash == std::string::npos ? *e1 != '\0' : (e1 != part.c_str() + dash || *e2 != '\0')))
                    return "FOR /F's option \"tokens=" + spec + "\"";
                for (long t = a; t <= b; ++t) o.tokens.push_back(int(t));
                k = comma + 1;
            }
            // Tokens are sorted and duplicates dropped, so "tokens=3,1,1" gives 1 and 3, and the
            // FOR variables take them in that rising order.
            std::sort(o.tokens.begin(), o.tokens.end());
            o.tokens.erase(std::unique(o.tokens.begin(), o.tokens.end()), o.tokens.end());
            // A "tokens=" with nothing usable in it and no "*" is refused.
            if (o.tokens.empty() && !o.rest) return "FOR /F's option \"tokens=" + spec + "\"";
        } else {
            return "FOR /F's option \"" + text.substr(i) + "\"";
        }
    }
    return {};
}

// The values of a line's tokens as FOR /F gives them: the tokens asked for,
// then with "*" the rest of the line after the last of them. Empty when the
// line has none of them.
std::vector<std::string> lineTokens(const std::string& line, const ForLines& o) {
    std::vector<std::pair<size_t, size_t>> spans;  // start and end of each token
    size_t i = 0;
    auto isDelim = [&](char c) { return o.delims.find(c) != std::string::npos; };
    // A run of delimiters counts as one, and leading ones are skipped: "a,,b c" with delims ","
    // gives the spans "a" and "b c".
    while (i < line.size()) {
        while (i < line.size() && isDelim(line[i])) ++i;
        if (i >= line.size()) break;
        const size_t start = i;
        while (i < line.size() && !isDelim(line[i])) ++i;
        spans.emplace_back(start, i);
    }
    std::vector<std::string> out;
    bool any = false;
    int last = 0;
    for (const int t : o.tokens) {
        // A token past the line's last one gives an empty value, which keeps each later token on
        // its own variable.
        if (size_t(t) <= spans.size()) {
            out.push_back(line.substr(spans[t - 1].first, spans[t - 1].second - spans[t - 1].first));
            any = true;
        } else {
            out.emplace_back();
        }
        last = t;
    }
    if (o.rest) {
        // The rest starts at the token after the last one asked for and keeps the delimiters
        // inside it. tokens=1* on "a,,b c" gives "a" and "b c"; tokens=* gives the line without
        // its leading delimiters.
        if (size_t(last) < spans.size()) {
            out.push_back(line.substr(spans[last].first));
            any = true;
        } else {
            out.emplace_back();
        }
    }
    if (!any) out.clear();
    return out;
}

// ---- running a FOR ---------------------------------------------------------------

void BatchInterpreter::runForBody(const ReadLine& body, const std::vector<std::pair<char, std::string>>& values,
                                  const Io& io) {
    // After an EXIT nothing more of the loop runs.
    if (exit_) return;
    ReadLine command = body;
    // Each variable's value is put into the body in turn before the rewritten line runs through
    // runRead.
    for (const auto& [variable, value] : values) command = withForValue(command, variable, value);
    runRead(command, io);
}

void BatchInterpreter::cmdFor(const ReadLine& line, const Io& io) {
    const ForForm f = readFor(line.text);
    // A refused form is reported as unsupported with the whole command, before the syntax check.
    if (!f.wrong.empty()) {
        unsupported(f.wrong, "FOR" + line.text);
        return;
    }
    if (f.syntax) {
        say(io.err, "The syntax of the command is incorrect.\r\n");
        setLevel(1);
        return;
    }
    const ReadLine body = line.part(f.body);
    const char v = f.variable[1];
    if (f.kind == 'L') {
        forNumbers(f, body, io);
        return;
    }
    if (f.kind == 'F') {
        forLines(f, body, io);
        return;
    }
    if (f.kind == 'R' || f.kind == 'D') {
        forFiles(f, body, io);
        return;
    }
    // The plain form: each word of the set in turn.
    for (const std::string& item : words(f.set)) {
        const std::string pattern = unquote(item);
        if (hasWildcard(pattern)) {
            // Files as written in the set: the pattern's folder and the found name.
            const size_t cut = pattern.find_last_of("\\/");
            const std::string folder = cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
            // A found file is shown as the pattern's folder as written, such as "LOGS\", followed
            // by the found file's name. A pattern that matches nothing runs no body.
            for (const std::string& host : posix::dosFind(pattern).paths) {
                if (exit_) return;
                runForBody(body, {{v, folder + posix::fileName(host)}}, io);
            }
        } else {
            if (exit_) return;
            // An item without a wildcard is passed as written, quotes kept, whether or not it
            // names a file.
            runForBody(body, {{v, item}}, io);
        }
    }
}

void BatchInterpreter::forNumbers(const ForForm& f, const ReadLine& body, const Io& io) {
    std::vector<long> n;
    std::string spec = f.set;
    // Commas count as blanks, so "(1,2,5)" and "(1 2 5)" read alike.
    std::replace(spec.begin(), spec.end(), ',', ' ');
    for (const std::string& w : words(spec)) {
        long x = 0;
        // A word that is no number counts as 0, as Windows reads it.
        if (!posix::toInt(w, x)) x = std::strtol(w.c_str(), nullptr, 0);
        // A word that toInt cannot read goes through strtol, which keeps a leading number: "5x"
        // gives 5.
        n.push_back(x);
    }
    while (n.size() < 3) n.push_back(0);
    const long start = n[0], step = n[1], end = n[2];
    // A step of 0 with a start not past the end would repeat forever, so "(0)" is refused.
    if (step == 0 && start <= end) {
        unsupported("FOR /L with a step of 0 (it never ends)", "FOR /L " + f.variable + " IN (" + f.set + ") DO " + body.text);
        return;
    }
    // "(1,2,6)" gives 1, 3, 5; "(5,-2,1)" gives 5, 3, 1; "(1,1,0)" runs nothing.
    for (long i = start; step > 0 ? i <= end : i >= end; i += step) {
        if (exit_) return;
        runForBody(body, {{f.variable[1], std::to_string(i)}}, io);
        // A step of 0 reaches this point only with the start past the end, and then runs once.
        if (step == 0) break;
    }
}

namespace {

// The folders below `dir` (it first), each before its own, in name order; a
// link is not followed.
void foldersBelow(const std::string& dir, std::vector<std::string>& out) {
    out.push_back(dir);
    std::vector<std::string> names = posix::folderNames(dir);
    std::sort(names.begin(), names.end(), posix::listingOrder);
    for (const std::string& n : names) {
        const std::string p = posix::joined(dir, n);
        struct stat st {};
        // lstat reports a link as a link, so a link to a folder is not entered; a name that cannot
        // be read is passed over.
        if (::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) foldersBelow(p, out);
    }
}

}  // namespace

// The folders from a host folder down, the folder itself first.
std::vector<std::string> foldersFrom(const std::string& host) {
    std::vector<std::string> out;
    foldersBelow(host, out);
    return out;
}

void BatchInterpreter::forFiles(const ForForm& f, const ReadLine& body, const Io& io) {
    const char v = f.variable[1];
    const std::vector<std::string> items = words(f.set);
    // For /D, an item without a wildcard runs as written with no check that it is a folder. A
    // pattern runs only for the found entries that are folders.
    if (f.kind == 'D') {
        for (const std::string& item : items) {
            const std::string pattern = unquote(item);
            if (!hasWildcard(pattern)) {
                runForBody(body, {{v, item}}, io);
                continue;
            }
            const size_t cut = pattern.find_last_of("\\/");
            const std::string folder = cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
            for (const std::string& host : posix::dosFind(pattern, true).paths) {
                if (exit_) return;
                if (posix::isDir(host)) runForBody(body, {{v, folder + posix::fileName(host)}}, io);
            }
        }
        return;
    }
    // /R: every folder from the root down, on the drive (no link followed).
    std::string top, error;
    // The root defaults to the current folder. A root that does not resolve or is not a folder
    // runs nothing and says nothing.
    if (!posix::resolveDosPath(f.root.empty() ? std::string(".") : f.root, top, error) || !posix::isDir(top)) return;
    for (const std::string& dir : foldersFrom(top)) {
        const std::string shown = posix::boardPath(dir);
        // A separator is added unless the board path already ends in one, as a drive's root does.
        const std::string sep = !shown.empty() && (shown.back() == '\\' || shown.back() == '/') ? "" : "\\";
        for (const std::string& item : items) {
            const std::string pattern = unquote(item);
            if (!hasWildcard(pattern)) {
                if (exit_) return;
                // An item without a wildcard is joined to every folder, whether or not that file
                // is there.
                runForBody(body, {{v, shown + sep + pattern}}, io);
                continue;
            }
            // A pattern is searched for in each host folder, and each found path is given whole in
            // board form.
            for (const std::string& host : posix::dosFind(dir + "/" + pattern).paths) {
                if (exit_) return;
                runForBody(body, {{v, posix::boardPath(host)}}, io);
            }
        }
    }
}

void BatchInterpreter::forLines(const ForForm& f, const ReadLine& body, const Io& io) {
    const ForLines& o = f.lines;
    std::string set = trimmed(f.set);
    // What is read: a text in quotes (with usebackq in single quotes), or files.
    std::vector<std::string> texts;
    const char textQuote = o.backQuotes ? '\'' : '"';
    // A set that both starts and ends with the text quote is one text; anything else is a list of
    // files, where NUL is passed over.
    if (set.size() >= 2 && set.front() == textQuote && set.back() == textQuote) {
        texts.push_back(set.substr(1, set.size() - 2));
    } else {
        for (const std::string& w : words(set)) {
            const std::string name = unquote(w);
            if (deviceOf(name) == Device::Nul) continue;
            std::string host, error, bytes;
            // All files are read before any body runs, so one file that cannot be read stops the
            // whole FOR with error level 1 and nothing run.
            if (!posix::resolveDosPath(name, host, error) || !posix::readWholeFile(host, bytes)) {
                say(io.err, "The system cannot find the file " + name + ".\r\n");
                setLevel(1);
                return;
            }
            texts.push_back(bytes);
        }
    }
    for (const std::string& text : texts) {
        int skipped = 0;
        size_t i = 0;
        // Lines are split at "\n" and a trailing "\r" is dropped. A text ending in "\n" leaves a
        // last empty piece, which runs no body.
        while (i <= text.size()) {
            size_t nl = text.find('\n', i);
            if (nl == std::string::npos) nl = text.size();
            std::string l = text.substr(i, nl - i);
            i = nl + 1;
            if (!l.empty() && l.back() == '\r') l.pop_back();
            // skip= counts the first lines whatever they hold, empty and eol lines included, since
            // it comes before those checks.
            if (skipped < o.skip) {
                ++skipped;
                continue;
            }
            if (l.empty() || (o.eol && l[0] == o.eol)) continue;
            const std::vector<std::string> tokens = lineTokens(l, o);
            if (tokens.empty()) continue;
            std::vector<std::pair<char, std::string>> values;
            // The tokens go to consecutive variables starting from the FOR's own: with %a and
            // tokens=1,3, the first token goes to %a and the third to %b.
            for (size_t k = 0; k < tokens.size(); ++k) values.emplace_back(char(f.variable[1] + k), tokens[k]);
            if (exit_) return;
            runForBody(body, values, io);
        }
    }
}

// ---- SET /A and SET /P ----------------------------------------------------------------

namespace {

// An expression of SET /A, read as the Windows interpreter reads it: 32-bit
// integers, variables by name, ( ) ! ~ - * / % + - << >> & ^ | and the
// assignments = *= /= %= += -= &= ^= |= <<= >>=, "," between expressions.
class Arithmetic {
public:
    // With `dry`, nothing is set: the assignments are kept in it instead.
    Arithmetic(std::string text, std::map<std::string, int32_t>* dry) : s_(std::move(text)), dry_(dry) {}
    // False with `wrong` saying what could not be read.
    bool run(int32_t& value) {
        // The whole text is read as a comma list. Text left over after it, such as the "2" of "1
        // 2", is an error that names it.
        value = list();
        skip();
        if (wrong_.empty() && i_ < s_.size()) wrong_ = "\"" + s_.substr(i_) + "\"";
        return wrong_.empty();
    }
    const std::string& wrong() const { return wrong_; }

private:
    void skip() {
        while (i_ < s_.size() && posix::isBlank(s_[i_])) ++i_;
    }
    bool take(std::string_view op) {
        skip();
        // On a mismatch the position stays after the skipped blanks.
        if (s_.compare(i_, op.size(), op) != 0) return false;
        // "<" alone or "=" after "==" are not operators of their own here.
        i_ += op.size();
        return true;
    }
    // The operator is only looked at here; the caller moves past it.
    bool peekAssign(std::string& op) {
        skip();
        for (const char* o : {"<<=", ">>=", "*=", "/=", "%=", "+=", "-=", "&=", "^=", "|=", "="}) {
            const std::string_view v(o);
            if (s_.compare(i_, v.size(), v) == 0) {
                op = o;
                return true;
            }
        }
        return false;
    }
    // Everything but blanks and operator characters belongs to a word, so numbers are read as
    // words too, and a name may hold letters, digits and dots.
    static bool nameChar(char c) {
        return !posix::isBlank(c) && std::string_view("()!~-*/%+<>&^|=,\"").find(c) == std::string_view::npos;
    }
    // Keeps the low 32 bits as a signed value: 2147483648 gives -2147483648, and 4294967295 gives
    // -1.
    static int32_t wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
    int32_t variable(const std::string& name) const {
        // In dry mode, a name set earlier in the same expression is read from the map first.
        if (dry_) {
            const auto it = dry_->find(posix::upper(name));
            if (it != dry_->end()) return it->second;
        }
        std::string v;
        // An unset variable counts as 0. A set one is trimmed and read with strtoll's base 0, so
        // "0x10" gives 16 and "abc" gives 0.
        if (!posix::environmentVariable(name, v)) return 0;
        return wrap(std::strtoll(trimmed(v).c_str(), nullptr, 0));
    }
    int32_t apply(const std::string& op, int32_t a, int32_t b) {
        if (op == "*") return wrap(int64_t(a) * b);
        if (op == "/" || op == "%") {
            if (b == 0) {
                // The division gives 0, and only the first problem found is kept.
                if (wrong_.empty()) wrong_ = "a division by zero";
                return 0;
            }
            // INT32_MIN / -1 does not fit in 32 bits, so the quotient stays INT32_MIN and the
            // remainder is 0.
            if (a == INT32_MIN && b == -1) return op == "/" ? a : 0;
            return op == "/" ? a / b : a % b;
        }
        if (op == "+") return wrap(int64_t(a) + b);
        if (op == "-") return wrap(int64_t(a) - b);
        // A shift count outside 0 to 31 gives 0 for "<<" and the sign fill for ">>". "<<" works on
        // the unsigned bits, so 1<<31 gives INT32_MIN.
        if (op == "<<") return b < 0 || b > 31 ? 0 : wrap(int64_t(uint32_t(a)) << b);
        if (op == ">>") return b < 0 || b > 31 ? (a < 0 ? -1 : 0) : a >> b;
        if (op == "&") return a & b;
        if (op == "^") return a ^ b;
        // Any other operator given here is taken as "|".
        return a | b;
    }
    int32_t list() {
        // A list takes the value of its last expression: "1,2" gives 2.
        int32_t v = assignment();
        while (wrong_.empty() && take(",")) v = assignment();
        return v;
    }
    int32_t assignment() {
        skip();
        const size_t start = i_;
        std::string name;
        while (i_ < s_.size() && nameChar(s_[i_])) name += s_[i_++];
        std::string op;
        // A word not starting with a digit and followed by an assignment operator is assigned to.
        // The right side is itself an assignment, so "a=b=3" sets b and then a to 3.
        if (!name.empty() && !(name[0] >= '0' && name[0] <= '9') && peekAssign(op)) {
            i_ += op.size();
            int32_t v = assignment();
            // A compound operator applies itself to the variable's value: with x at 5, "x*=2"
            // gives 10.
            if (op != "=") v = apply(op.substr(0, op.size() - 1), variable(name), v);
            // Dry assignments are kept under the name in capitals. A real one sets the environment
            // only while no problem has been found.
            if (dry_) (*dry_)[posix::upper(name)] = v;
            else if (wrong_.empty()) posix::setEnvironmentVariable(name, std::to_string(v));
            return v;
        }
        // Anything else is read again from its start as an expression.
        i_ = start;
        return binary(0);
    }
    // Levels from the loosest: | ^ & (<< >>) (+ -) (* / %).
    int32_t binary(int level) {
        static const std::vector<std::vector<const char*>> kLevels = {
            {"|"}, {"^"}, {"&"}, {"<<", ">>"}, {"+", "-"}, {"*", "/", "%"}};
        if (level == int(kLevels.size())) return unary();
        // Each level reads its operands one level tighter and folds left: "10-3-2" is (10-3)-2,
        // which is 5, and "1+2*3" is 7.
        int32_t v = binary(level + 1);
        for (;;) {
            std::string found;
            skip();
            for (const char* op : kLevels[size_t(level)]) {
                const std::string_view o(op);
                if (s_.compare(i_, o.size(), o) != 0) continue;
                // An assignment ("+=") or a longer operator ("<<") is not this one.
                const char after = i_ + o.size() < s_.size() ? s_[i_ + o.size()] : '\0';
                if (after == '=' || (o.size() == 1 && (o[0] == '<' || o[0] == '>'))) continue;
                found = op;
                break;
            }
            // Reading at this level stops at the first problem.
            if (found.empty() || !wrong_.empty()) return v;
            i_ += found.size();
            v = apply(found, v, binary(level + 1));
        }
    }
    int32_t unary() {
        skip();
        // "!" gives 1 for 0 and 0 for any other value. Unary operators nest, so "--5" is 5.
        if (take("!")) return unary() == 0 ? 1 : 0;
        if (take("~")) return ~unary();
        // Negation goes through 64 bits, so "-" of INT32_MIN wraps back to INT32_MIN.
        if (take("-")) return wrap(-int64_t(unary()));
        if (take("+")) return unary();
        if (take("(")) {
            // Inside parentheses a whole list is read, assignments and commas included.
            const int32_t v = list();
            if (!take(")") && wrong_.empty()) wrong_ = "an unbalanced parenthesis";
            return v;
        }
        const size_t start = i_;
        std::string word;
        while (i_ < s_.size() && nameChar(s_[i_])) word += s_[i_++];
        if (word.empty()) {
            if (wrong_.empty()) wrong_ = i_ < s_.size() ? "\"" + s_.substr(i_) + "\"" : "a missing operand";
            return 0;
        }
        if (word[0] >= '0' && word[0] <= '9') {
            errno = 0;
            char* end = nullptr;
            // Base 0 reads "0x1F" as 31 and "010" as 8, while "08" stops at the 8 and is refused.
            // Values up to 4294967295 are taken and wrap, so 4294967295 gives -1.
            const long long n = std::strtoll(word.c_str(), &end, 0);
            if (*end != '\0' || errno == ERANGE || n > UINT32_MAX) {
                if (wrong_.empty()) wrong_ = "the number " + word;
                i_ = start + word.size();
                return 0;
            }
            return wrap(n);
        }
        // A word that does not start with a digit is a variable's name.
        return variable(word);
    }

    std::string s_;
    std::map<std::string, int32_t>* dry_;
    // i_ is the read position in s_; wrong_ holds the first problem and stays empty while
    // everything reads.
    size_t i_ = 0;
    std::string wrong_;
};

}  // namespace

bool arithmetic(const std::string& expression, bool dry, int32_t& value, std::string& wrong) {
    // In dry mode the assignments go to this map, where they are checked and then dropped; the
    // environment is not touched.
    std::map<std::string, int32_t> kept;
    Arithmetic a(unquote(expression), dry ? &kept : nullptr);
    // Emptiness is checked on the expression as given, not on its unquoted form.
    if (trimmed(expression).empty()) {
        wrong = "no expression";
        return false;
    }
    if (a.run(value)) return true;
    wrong = a.wrong();
    return false;
}

void BatchInterpreter::setArithmetic(const std::string& expression, const Io& io) {
    int32_t value = 0;
    std::string wrong;
    // This runs for real, so assignments go to the environment; a problem is reported as
    // unsupported with the whole command.
    if (!arithmetic(expression, false, value, wrong)) {
        unsupported("SET /A with " + wrong, "SET /A " + expression);
        return;
    }
    // At the prompt (not in a batch) the value is said, without a line's end.
    if (!inBatch()) say(io.out, std::to_string(value));
}

void BatchInterpreter::setPrompt(const std::string& assignment, const Io& io) {
    std::string a = assignment;
    // A quoted "name=prompt" loses its opening quote and everything from its last quote on; with
    // no closing quote, only the opening one is taken off.
    if (!a.empty() && a[0] == '"') {
        const size_t last = a.rfind('"');
        a = last == 0 ? a.substr(1) : a.substr(1, last - 1);
    }
    const size_t eq = a.find('=');
    // A line with no "=", or with an empty name before it, is a syntax error.
    if (eq == std::string::npos || eq == 0) {
        say(io.err, "The syntax of the command is incorrect.\r\n");
        setLevel(1);
        return;
    }
    // The prompt is written as it stands, with no line end after it.
    say(io.out, a.substr(eq + 1));
    std::string answer;
    char c = 0;
    ssize_t n = 0;
    while ((n = ::read(io.in, &c, 1)) == 1 && c != '\n') answer += c;
    if (!answer.empty() && answer.back() == '\r') answer.pop_back();
    // Nothing typed leaves the variable as it was, with error level 1.
    if (answer.empty()) {
        setLevel(1);
        return;
    }
    // The name is trimmed; the answer is kept as typed, blanks included.
    posix::setEnvironmentVariable(trimmed(a.substr(0, eq)), answer);
    setLevel(0);
}

}  // namespace standin
