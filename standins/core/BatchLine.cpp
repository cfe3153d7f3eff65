/*
 * Reads and checks one batch line before any of it runs. readCarets turns the raw line into a
 * ReadLine, whose text sits beside a per-character flag saying whether that character still acts
 * as an operator or blank, or was quoted or escaped by a caret. The rest of the file works on
 * those flags: words and switches, DOS device names, redirects, the & && || | joins, and IF
 * conditions. unsupportedIn walks the joined commands of a line and returns the first form
 * refused, drawing on readIf, takeRedirects, formRefusal and CommandTable::refusal. openTarget
 * records what it opened so that undoTarget can later remove the file it made or cut it back to
 * its earlier length.
 */
#include "standins/core/BatchLine.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/AtomicFile.h"
#include "platform/posix/Path.h"
#include "standins/core/BatchCommands.h"
#include "standins/core/BatchForms.h"

namespace standin {

namespace posix = plat::posix;

using posix::isBlank;
using posix::startsWithNoCase;

// ---- reading a line ----------------------------------------------------------------

bool ReadLine::separates(size_t i) const { return i < text.size() && acts[i] && posix::isBlank(text[i]); }

// `to` is clamped to the other line's size, so a bound past its end copies up to the end; each
// character keeps its acting flag.
void ReadLine::add(const ReadLine& other, size_t from, size_t to) {
    to = std::min(to, other.size());
    for (size_t i = from; i < to; ++i) add(other.text[i], other.acts[i] != 0);
}

ReadLine ReadLine::part(size_t from, size_t to) const {
    ReadLine out;
    out.add(*this, from, to);
    return out;
}

// Quote characters toggle quoting and never act. Outside quotes a caret makes the next character
// literal and is dropped, so in `a^&b` the `&` does not act. Inside quotes every character, carets
// included, is kept and none acts. A lone caret at the very end adds nothing and sets caretAtEnd
// instead.
ReadLine readCarets(std::string_view line) {
    ReadLine out;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            quoted = !quoted;
            out.add(c, false);
        } else if (c == '^' && !quoted) {
            if (i + 1 == line.size()) out.caretAtEnd = true;
            else out.add(line[++i], false);
        } else {
            out.add(c, !quoted);
        }
    }
    return out;
}

// ---- its words ------------------------------------------------------------------

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Leading blanks are skipped, and a blank inside quotes does not end the word; the quotes stay in
// `word`. `rest` starts at the blank that ended it. Blank or empty text gives an empty word.
void firstWord(std::string_view text, std::string& word, std::string& rest) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    const size_t start = i;
    bool quoted = false;
    for (; i < text.size(); ++i) {
        if (text[i] == '"') quoted = !quoted;
        else if (!quoted && isBlank(text[i])) break;
    }
    word = std::string(text.substr(start, i - start));
    rest = std::string(text.substr(i));
}

std::string unquote(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '"'), s.end());
    return s;
}

// Stops at the first empty word, so `a "b c"  d` gives `a`, `"b c"` and `d`.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::string rest = text;
    for (;;) {
        std::string w, after;
        firstWord(rest, w, after);
        rest = after;
        if (w.empty()) break;
        out.push_back(w);
    }
    return out;
}

// "/Q", "/MIN", "/A:H": a switch. A word that goes on past its first
// component ("/srv/bbs/X.BAT") is a host path instead.
bool isSwitch(const std::string& word) {
    // The body is everything after the slash up to the first ':'. "/A:H" has body "A" and is a
    // switch; "/srv/bbs/X.BAT" has body "srv/bbs/X.BAT", whose slashes and dot are not letters.
    if (word.size() < 2 || word[0] != '/' || !isLetter(word[1])) return false;
    const std::string body = word.substr(1, word.find(':') == std::string::npos ? std::string::npos : word.find(':') - 1);
    return std::all_of(body.begin(), body.end(), isLetter);
}

// Trace: `"C:\dir\nul .txt"` loses its quotes, is cut to `nul .txt` after the last backslash, then
// to `nul ` at the first dot, then to `nul` after trailing blanks, giving Nul. A bare `COM1:`
// loses its colon and gives Other.
Device deviceOf(const std::string& path) {
    std::string name = unquote(path);
    const size_t cut = name.find_last_of("\\/");
    if (cut != std::string::npos) name = name.substr(cut + 1);
    else if (name.size() >= 2 && name[1] == ':' && isLetter(name[0])) name = name.substr(2);
    while (!name.empty() && (name.back() == ':' || name.back() == '.' || isBlank(name.back()))) name.pop_back();
    // The ending does not count: NUL.TXT is NUL.
    const size_t dot = name.find('.');
    if (dot != std::string::npos) name = name.substr(0, dot);
    while (!name.empty() && isBlank(name.back())) name.pop_back();
    const std::string u = posix::upper(name);
    if (u == "NUL") return Device::Nul;
    if (u == "CON") return Device::Con;
    if (u == "PRN" || u == "AUX") return Device::Other;
    // Only a single digit from 1 to 9 makes a device, so COM0 and COM10 are ordinary names.
    if (u.size() == 4 && (startsWithNoCase(u, "COM") || startsWithNoCase(u, "LPT")) && u[3] >= '1' && u[3] <= '9')
        return Device::Other;
    return Device::None;
}

std::string deviceRefusal(const std::string& path) {
    return "a device as a file name (" + posix::upper(unquote(path)) + ")";
}

// Looser than isSwitch: any word beginning with one slash and holding no second one, so "/1" and
// "/-Y" count, while "/Q/S" does not.
bool switchWord(const std::string& word) {
    return word.size() >= 2 && word[0] == '/' && word.find('/', 1) == std::string::npos;
}

// Applies a COPY- or REN-style mask to a name. Trace: source "report.txt", mask "*.bak": '*' takes
// up to the last '.', giving "report"; '.' adds a dot and moves past the source's dot; 'b', 'a'
// and 'k' are copied while stepping over "txt", giving "report.bak".
std::string maskedName(const std::string& source, const std::string& mask) {
    std::string out;
    size_t s = 0;
    for (size_t m = 0; m < mask.size(); ++m) {
        const char c = mask[m];
        if (c == '?') {
            if (s < source.size() && source[s] != '.') out += source[s++];
        } else if (c == '*') {
            if (m + 1 == mask.size()) {
                out += source.substr(s);
                s = source.size();
            } else {
                // rfind looks at the whole source, so "*" runs to the last occurrence of the
                // mask's next character; when that occurrence lies before `s`, it takes the rest.
                const size_t j = source.rfind(mask[m + 1]);
                const size_t end = j == std::string::npos || j < s ? source.size() : j;
                out += source.substr(s, end - s);
                s = end;
            }
        } else if (c == '.') {
            out += '.';
            const size_t dot = source.find('.', s);
            s = dot == std::string::npos ? source.size() : dot + 1;
        } else {
            out += c;
            if (s < source.size() && source[s] != '.') ++s;
        }
    }
    // Trailing dots are dropped, so source "a" with mask "*." gives "a", not "a.".
    return posix::withoutTrailingDots(out);
}

bool wholeNumber(const std::string& text, int& out) {
    long n = 0;
    if (!posix::toInt(text, n)) return false;
    out = int(n);
    return true;
}

// ---- its redirects and joins ------------------------------------------------------

size_t skipBlanks(const ReadLine& l, size_t i) {
    while (i < l.size() && isBlank(l.text[i])) ++i;
    return i;
}

// Only an acting blank or an acting < > & | ends the word; quoted or caret-escaped ones stay
// inside it.
size_t wordEnd(const ReadLine& l, size_t i) {
    while (i < l.size() && !l.separates(i) &&
           !(l.acts[i] && std::string_view("<>&|").find(l.text[i]) != std::string_view::npos))
        ++i;
    return i;
}

// Splits a command into its redirects and the rest. Every character outside a redirect is copied
// to `rest` with its flag. Each acting < or > starts a Redirect, with handle 0 for input and 1 for
// output unless a handle digit precedes it. Fails, with `why` set, on a redirect that names no
// file.
bool takeRedirects(const ReadLine& command, ReadLine& rest, std::vector<Redirect>& out, std::string& why) {
    rest = ReadLine{};
    for (size_t i = 0; i < command.size();) {
        if (!command.actsAs(i, '>') && !command.actsAs(i, '<')) {
            rest.add(command.text[i], command.acts[i] != 0);
            ++i;
            continue;
        }
        Redirect r;
        r.handle = command.text[i] == '<' ? 0 : 1;
        // A handle number written right before it ("2>") belongs to it.
        const size_t n = rest.size();
        // A lone acting '1' or '2' at the start or after a blank is the handle: in "x 2>err" it is
        // taken from `rest` and the handle becomes 2, while in "x2>err" the '2' stays with the
        // word.
        if (n > 0 && rest.acts[n - 1] && (rest.text[n - 1] == '1' || rest.text[n - 1] == '2') &&
            (n == 1 || rest.separates(n - 2))) {
            r.handle = rest.text[n - 1] - '0';
            rest.text.pop_back();
            rest.acts.pop_back();
        }
        size_t j = i + 1;
        // Only an output handle can append; a second '>' after '<' starts another redirect.
        if (r.handle != 0 && command.actsAs(j, '>')) {
            r.append = true;
            ++j;
        }
        // ">&1" duplicates handle 0 to 2 and names no file. The digit is read from the text
        // whatever its flag.
        if (command.actsAs(j, '&') && j + 1 < command.size() && command.text[j + 1] >= '0' &&
            command.text[j + 1] <= '2') {
            r.sameAs = command.text[j + 1] - '0';
            j += 2;
        } else {
            j = skipBlanks(command, j);
            const size_t end = wordEnd(command, j);
            if (end == j) {
                why = "a redirect without a file";
                return false;
            }
            r.target = unquote(command.text.substr(j, end - j));
            j = end;
        }
        out.push_back(r);
        i = j;
    }
    return true;
}

// The console is duplicated from the interpreter's own 0 or 1. Other devices, and paths
// resolveDosPath refuses, are returned unopened. NUL opens the null device. Output to a regular
// file also records name, size and identity for undoTarget.
OpenedTarget openTarget(const Redirect& r) {
    OpenedTarget o;
    const Device d = deviceOf(r.target);
    // The console is where this interpreter itself reads and writes.
    if (d == Device::Con) {
        // The copy is placed at descriptor 3 or above and closes on exec.
        o.fd = ::fcntl(r.handle == 0 ? 0 : 1, F_DUPFD_CLOEXEC, 3);
        return o;
    }
    if (d == Device::Other) return o;  // redirectRefusal reports it first
    std::string host = "/dev/null", error;
    if (d != Device::Nul && !posix::resolveDosPath(r.target, host, error)) return o;
    if (d == Device::Nul) {
        o.fd = posix::openNullDevice(r.handle == 0 ? O_RDONLY : O_WRONLY);
        return o;
    }
    if (r.handle == 0) {
        o.fd = posix::openFile(host, O_RDONLY | O_CLOEXEC);
        return o;
    }
    struct stat before {};
    // Whether the file existed is taken before opening, since O_CREAT would make it exist.
    const bool there = ::lstat(host.c_str(), &before) == 0;
    o.fd = posix::openFile(host, O_WRONLY | O_CREAT | O_CLOEXEC | (r.append ? O_APPEND : O_TRUNC));
    struct stat now {};
    // Anything that is not a regular file after opening leaves `host` empty, so undoTarget leaves
    // it alone.
    if (o.fd < 0 || d == Device::Nul || ::fstat(o.fd, &now) != 0 || !S_ISREG(now.st_mode)) return o;
    o.host = host;
    o.made = !there;
    // Under O_TRUNC this is 0; under O_APPEND it is the old size, so undoTarget cuts off only what
    // was appended.
    o.length = now.st_size;
    o.device = now.st_dev;
    o.inode = now.st_ino;
    return o;
}

// A file the redirect made is removed if its name still leads to the same device and inode.
// Otherwise, or if removal fails, the file is truncated to the recorded length through the open
// descriptor, or through a fresh one opened without following links.
void undoTarget(const OpenedTarget& o) {
    if (o.host.empty()) return;
    struct stat now {};
    // Only the file the redirect opened, still at its name.
    if (o.made && ::lstat(o.host.c_str(), &now) == 0 && now.st_dev == o.device && now.st_ino == o.inode) {
        int why = 0;
        if (posix::removeFile(o.host, why)) return;
    }
    // Its descriptor, or once that is closed the file at its name if it is
    // still the one the redirect opened.
    int fd = o.fd;
    if (fd < 0 && ::lstat(o.host.c_str(), &now) == 0 && now.st_dev == o.device && now.st_ino == o.inode)
        fd = posix::openFile(o.host, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && ::ftruncate(fd, o.length) != 0) {
        // Nothing more can be done with it: the failure is said already.
    }
    // Only a descriptor opened here is closed; the caller's `o.fd` stays open.
    if (fd >= 0 && fd != o.fd) ::close(fd);
}

// Targets of "&N" duplicates are skipped. The first PRN, AUX, COMn or LPTn target is reported.
std::string redirectRefusal(const std::vector<Redirect>& redirects) {
    for (const Redirect& r : redirects)
        if (r.sameAs < 0 && deviceOf(r.target) == Device::Other) return deviceRefusal(r.target);
    return {};
}

// An acting '&' right after an acting '>' or '<' belongs to a redirect, so "dir 2>&1 | more" ends
// at the '|'.
size_t commandEnd(const ReadLine& l, size_t from) {
    for (size_t i = from; i < l.size(); ++i) {
        if (l.actsAs(i, '|')) return i;
        if (l.actsAs(i, '&') && !(i > from && (l.actsAs(i - 1, '>') || l.actsAs(i - 1, '<')))) return i;
    }
    return l.size();
}

// Reads the join at `i`: "&&" gives And with length 2, "|" gives Pipe with length 1; past the end
// gives None with length 0.
Join joinAt(const ReadLine& l, size_t i, size_t& length) {
    length = 0;
    if (i >= l.size()) return Join::None;
    const bool twice = i + 1 < l.size() && l.actsAs(i + 1, l.text[i]);
    length = twice ? 2 : 1;
    if (l.text[i] == '&') return twice ? Join::And : Join::Then;
    return twice ? Join::Or : Join::Pipe;
}

namespace {

std::string joinName(Join j) {
    switch (j) {
        case Join::Then: return "&";
        case Join::And: return "&&";
        case Join::Or: return "||";
        case Join::Pipe: return "|";
        case Join::None: break;
    }
    return {};
}

// The word at `i` (letters) in capitals, and where it ends.
std::string upperWordAt(const ReadLine& l, size_t i, size_t& end) {
    end = wordEnd(l, i);
    return posix::upper(l.text.substr(i, end - i));
}

// Where the command of a FOR at `i` begins (after DO); npos without DO.
size_t afterDo(const ReadLine& l, size_t i) {
    // Tries each ')' in turn and accepts the first one followed, after blanks, by the word DO,
    // returning where DO ends.
    for (size_t close = l.text.find(')', i); close != std::string::npos; close = l.text.find(')', close + 1)) {
        const size_t w = skipBlanks(l, close + 1);
        size_t end = 0;
        if (upperWordAt(l, w, end) == "DO") return end;
    }
    return std::string::npos;
}

// The first %~ form of the FOR variable named after `from` that this
// interpreter does not give, quoted, in the FOR's command (the rest of the
// line from `body`); empty when there is none.
std::string unsupportedForForm(const ReadLine& l, size_t from, size_t body) {
    // The variable stands after FOR's switch and its folder or options.
    const std::string variable = readFor(l.text.substr(from)).variable;
    // Only a two-character "%x" variable is checked here.
    if (variable.size() != 2 || variable[0] != '%') return {};  // FOR says what is wrong
    for (size_t at = l.text.find("%~", body); at != std::string::npos; at = l.text.find("%~", at + 1)) {
        const TildeForm t = tildeForm(l.text, at, variable[1]);
        if (t.names && !t.supported()) return "\"" + l.text.substr(at, t.end - at) + "\"";
    }
    return {};
}

// The end of an IF's operand that starts at `i`: an acting blank, an acting
// "=" when `atEquals`, or an acting redirect or operator.
size_t operandEnd(const ReadLine& l, size_t i, bool atEquals) {
    // Like wordEnd, but with `atEquals` an acting '=' also ends the operand, so "a==b" yields "a".
    size_t e = i;
    while (e < l.size() && !l.separates(e) && !(atEquals && l.actsAs(e, '=')) &&
           !(l.acts[e] && std::string_view("<>&|").find(l.text[e]) != std::string_view::npos))
        ++e;
    return e;
}

// Base 0 reads "0x1A" as 26 and "010" as 8. The whole string must be consumed, with no range
// error.
bool readNumber(const std::string& s, long& out) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtol(s.c_str(), &end, 0);
    return errno == 0 && end && *end == '\0' && (std::isdigit(static_cast<unsigned char>(s[0])) || s.size() > 1);
}

}  // namespace

// Reads optional /I, then optional NOT, in that order, then either a keyword test or "left ==
// right" / "left OP right". `command` is left at the offset in `l` where the IF's command begins.
// Any problem fills `wrong` and returns early.
IfCondition readIf(const ReadLine& l) {
    IfCondition c;
    size_t i = skipBlanks(l, 0);
    auto word = [&](size_t from, size_t& end, bool atEquals) {
        end = operandEnd(l, from, atEquals);
        return l.text.substr(from, end - from);
    };
    size_t end = 0;
    std::string w = word(i, end, true);
    // "/I" followed by an acting '=' is the left string of a comparison, as in "IF /I==x".
    if (posix::upper(w) == "/I" && !l.actsAs(end, '=')) {
        c.anyCase = true;
        i = skipBlanks(l, end);
        w = word(i, end, true);
    }
    if (posix::upper(w) == "NOT" && !l.actsAs(end, '=')) {
        c.negate = true;
        i = skipBlanks(l, end);
        w = word(i, end, true);
    }
    const std::string key = posix::upper(w);
    const bool keyword = key == "ERRORLEVEL" || key == "EXIST" || key == "DEFINED" || key == "CMDEXTVERSION";
    if (keyword) {
        // "IF EXIST==x" is refused rather than read as a comparison of the word EXIST.
        if (l.actsAs(end, '=')) {
            c.wrong = "IF " + key + " followed by \"=\"";
            return c;
        }
        i = skipBlanks(l, end);
        c.left = word(i, end, false);
        c.kind = key == "ERRORLEVEL" ? IfCondition::Kind::ErrorLevel
                 : key == "EXIST"    ? IfCondition::Kind::Exist
                 : key == "DEFINED"  ? IfCondition::Kind::Defined
                                     : IfCondition::Kind::CmdExtVersion;
        int n = 0;
        if (c.left.empty()) {
            c.wrong = "IF " + key + " without what it tests";
            return c;
        }
        if ((c.kind == IfCondition::Kind::ErrorLevel || c.kind == IfCondition::Kind::CmdExtVersion) &&
            !wholeNumber(c.left, n)) {
            c.wrong = "IF " + key + " without a number";
            return c;
        }
    } else {
        c.left = w;
        if (c.left.empty()) {
            c.wrong = "an IF without a string before its comparison";
            return c;
        }
        i = skipBlanks(l, end);
        // Exactly two acting '=' form "=="; "===" falls through to the comparison words and is
        // refused there.
        if (l.actsAs(i, '=') && l.actsAs(i + 1, '=') && !l.actsAs(i + 2, '=')) {
            c.kind = IfCondition::Kind::Equal;
            i = skipBlanks(l, i + 2);
        } else {
            const std::string op = posix::upper(word(i, end, false));
            if (op != "EQU" && op != "NEQ" && op != "LSS" && op != "LEQ" && op != "GTR" && op != "GEQ") {
                c.wrong = "an IF without \"==\" or a comparison word";
                return c;
            }
            c.kind = IfCondition::Kind::Compare;
            c.op = op;
            i = skipBlanks(l, end);
        }
        c.right = word(i, end, true);
        // A right operand followed by an acting '=' (as in "a==b==c") is refused.
        if (c.right.empty() || l.actsAs(end, '=')) {
            c.wrong = "an IF without a string after its comparison";
            return c;
        }
    }
    c.command = skipBlanks(l, end);
    // An IF with nothing after it, or followed straight by an acting & or |, has no command.
    if (c.command >= l.size() || (l.acts[c.command] && (l.text[c.command] == '&' || l.text[c.command] == '|')))
        c.wrong = "an IF without a command";
    return c;
}

// When both sides read as numbers they are compared as numbers, so "10" GTR "9". Otherwise /I
// compares the capitalised text byte by byte, and the default uses wordOrder.
int compareOperands(const std::string& a, const std::string& b, bool anyCase) {
    long x = 0, y = 0;
    if (readNumber(a, x) && readNumber(b, y)) return x < y ? -1 : x > y ? 1 : 0;
    if (anyCase) {
        const std::string ua = posix::upper(a), ub = posix::upper(b);
        return ua < ub ? -1 : ua > ub ? 1 : 0;
    }
    return wordOrder(a, b);
}

// With ASCII a small letter has the larger code, so `a > b` returning -1 puts "abc" before "ABC".
int wordOrder(std::string_view a, std::string_view b) {
    // Letters without regard to case first, then a small letter before its
    // capital, as Windows orders words.
    const std::string ua = posix::upper(a), ub = posix::upper(b);
    if (ua != ub) return ua < ub ? -1 : 1;
    if (a == b) return 0;
    return a > b ? -1 : 1;
}

// Walks each command of the line. Leading '@' is skipped. REM ends the check. IF and CALL continue
// at the command they run. A FOR continues at its body after its tilde forms and FOR form are
// checked. Any other command is checked for redirects, devices and CommandTable's refusal up to
// its join.
std::string unsupportedIn(const ReadLine& l) {
    size_t i = 0;
    Join before = Join::None;
    for (;;) {
        i = skipBlanks(l, i);
        while (l.actsAs(i, '@')) i = skipBlanks(l, i + 1);
        if (i >= l.size()) {
            // A trailing "&" is accepted; "&&", "||" or "|" at the end is refused.
            if (before != Join::None && before != Join::Then)
                return "\"" + joinName(before) + "\" without a command after it";
            break;
        }
        if (l.actsAs(i, '(')) return "a block in parentheses";
        size_t nameEnd = 0;
        const CommandTable::Entry* entry = CommandTable::head(std::string_view(l.text).substr(i), nameEnd);
        nameEnd += i;
        const std::string head = entry ? std::string(entry->name) : std::string();
        if (head == "REM") return {};
        if (head == "IF") {
            const IfCondition c = readIf(l.part(nameEnd));
            if (!c.wrong.empty()) return c.wrong;
            // `c.command` counts from the part after the name, so `nameEnd` is added back.
            i = nameEnd + c.command;
            before = Join::None;
            continue;
        }
        if (head == "CALL") {
            // What CALL runs is looked at as a command of its own.
            i = skipBlanks(l, nameEnd);
            before = Join::None;
            continue;
        }
        if (head == "FOR") {
            const size_t body = afterDo(l, i);
            // A FOR without DO stops the check here.
            if (body == std::string::npos) break;  // FOR says what is wrong
            const std::string form = unsupportedForForm(l, nameEnd, body);
            if (!form.empty()) return form;
            if (const std::string f = formRefusal("FOR", l.text.substr(nameEnd, body - nameEnd)); !f.empty()) return f;
            i = body;
            before = Join::None;
            continue;
        }
        const size_t end = commandEnd(l, i);
        size_t length = 0;
        const Join j = joinAt(l, end, length);
        // The command is empty when a join stands where it should begin, as in "& dir".
        if (end == i) return "\"" + joinName(j) + "\" without a command before it";
        ReadLine rest;
        std::vector<Redirect> redirs;
        std::string why;
        if (!takeRedirects(l.part(i, end), rest, redirs, why)) return why;
        if (const std::string device = redirectRefusal(redirs); !device.empty()) return device;
        const std::string refused = CommandTable::refusal(rest.part(skipBlanks(rest, 0)).text);
        if (!refused.empty()) return refused;
        if (j == Join::None) break;
        i = end + length;
        before = j;
    }
    // Checked only after every command passes.
    return l.caretAtEnd ? "a caret at the end of a line" : std::string();
}

// Reads a %~ form starting at `at`. For a parameter (`variable` 0) any letters may be modifiers
// and a digit is named; for a FOR variable only d p n x f s a t z are modifiers and the variable's
// letter is named. "%~$NAME:1" names what follows the colon.
TildeForm tildeForm(std::string_view text, size_t at, char variable) {
    TildeForm t;
    // The letters that may be modifiers: for a parameter any (those not
    // given are refused), for a FOR variable those of the system's.
    auto modifier = [&](char c) {
        return variable ? std::string_view("dpnxfsatzDPNXFSATZ").find(c) != std::string_view::npos : isLetter(c);
    };
    size_t j = at + 2;
    while (j < text.size() && modifier(text[j])) ++j;
    size_t named = j;  // where the digit or variable stands
    if (j < text.size() && text[j] == '$') {
        const size_t colon = text.find(':', j);
        named = colon == std::string_view::npos ? text.size() : colon + 1;
    }
    auto isNamed = [&](size_t k) {
        if (k >= text.size()) return false;
        if (!variable) return text[k] >= '0' && text[k] <= '9';
        return text[k] == variable;
    };
    // Trace "%~nf" with variable 'f': the scan eats 'n' and 'f' as modifiers and finds nothing
    // after them, so the scan goes back and takes that 'f' as the variable, leaving modifier "N".
    if (!isNamed(named) && variable) {
        // "%~nF": the F that ends the form is read as a modifier first.
        for (size_t k = j; k > at + 2; --k) {
            if (isNamed(k - 1)) {
                named = k - 1;
                break;
            }
        }
    }
    t.names = isNamed(named);
    t.end = t.names ? named + 1 : named;
    // For "%~dp0" this gives modifiers "DP", `names` true, and `end` just past the '0'; for a $
    // form the text up to its colon is included.
    t.modifiers = posix::upper(std::string(text.substr(at + 2, (t.names ? named : t.end) - at - 2)));
    return t;
}

}  // namespace standin
