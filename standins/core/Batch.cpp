#include "standins/core/Batch.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/Path.h"
#include "platform/posix/Wildcard.h"
#include "standins/core/Io.h"

namespace standin {

namespace posix = plat::posix;

// ---- reading a line ----------------------------------------------------------------

bool ReadLine::separates(size_t i) const { return i < text.size() && acts[i] && posix::isBlank(text[i]); }

void ReadLine::add(const ReadLine& other, size_t from, size_t to) {
    to = std::min(to, other.size());
    for (size_t i = from; i < to; ++i) add(other.text[i], other.acts[i] != 0);
}

ReadLine ReadLine::part(size_t from, size_t to) const {
    ReadLine out;
    out.add(*this, from, to);
    return out;
}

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

// ---- the command table ------------------------------------------------------

struct CommandTable {
    struct Entry {
        const char* name;
        BatchInterpreter::Handler handler;
        bool takesLine;  // the rest of the line is the command's own (no redirects, no operators)
    };

    static const Entry* find(std::string_view name) {
        static const Entry kCommands[] = {
            {"ECHO", &BatchInterpreter::cmdEcho, false},
            {"REM", &BatchInterpreter::cmdRem, true},
            {"GOTO", &BatchInterpreter::cmdGoto, false},
            {"IF", &BatchInterpreter::cmdIf, true},
            {"CALL", &BatchInterpreter::cmdCall, false},
            {"CD", &BatchInterpreter::cmdCd, false},
            {"CHDIR", &BatchInterpreter::cmdCd, false},
            {"DEL", &BatchInterpreter::cmdDel, false},
            {"ERASE", &BatchInterpreter::cmdDel, false},
            {"EXIT", &BatchInterpreter::cmdExit, false},
            {"START", &BatchInterpreter::cmdStart, false},
            {"SET", &BatchInterpreter::cmdSet, false},
            {"FOR", &BatchInterpreter::cmdFor, true},
            {"COPY", &BatchInterpreter::cmdCopy, false},
        };
        for (const Entry& e : kCommands)
            if (posix::equalsNoCase(name, e.name)) return &e;
        return nullptr;
    }

    // The built-in command a command text starts with, and the length of its name.
    static const Entry* head(std::string_view s, size_t& n) {
        n = 0;
        while (n < s.size() && ((s[n] >= 'a' && s[n] <= 'z') || (s[n] >= 'A' && s[n] <= 'Z'))) ++n;
        if (n > 0 && (n == s.size() || posix::isBlank(s[n]) || s[n] == '.' || s[n] == '/' || s[n] == '\\'))
            return find(s.substr(0, n));
        return nullptr;
    }
};

namespace {

constexpr int kNotRecognised = 9009;
constexpr int kUnsupported = 255;

using posix::endsWithNoCase;
using posix::isBlank;
using posix::startsWithNoCase;
using posix::trimmed;

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Latin-1 bytes as UTF-8, and back (a character Latin-1 lacks becomes "?").
std::string fromLatin1(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string toLatin1(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char32_t c : posix::utf8Characters(text)) out += c < 0x100 ? char(c) : '?';
    return out;
}

// The first word of a text (quotes kept) and the rest after it, untrimmed.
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

// A bare "NAME.EXE" that is one of our programs, built as "Name" beside this
// interpreter (letter case ignored); empty when there is none.
std::string builtProgram(const std::string& name) {
    if (name.find_first_of("/\\:") != std::string::npos || !endsWithNoCase(name, ".EXE") || name.size() <= 4)
        return {};
    const std::string stem = name.substr(0, name.size() - 4);
    for (const std::string& dir : posix::programFolders()) {
        std::vector<std::string> names = posix::folderNames(dir);
        std::sort(names.begin(), names.end(), posix::listingOrder);
        for (const std::string& n : names) {
            const std::string path = posix::joined(dir, n);
            if (posix::equalsNoCase(n, stem) && posix::isFile(path) && ::access(path.c_str(), X_OK) == 0)
                return path[0] == '/' ? path : posix::currentPath() + '/' + path;
        }
    }
    return {};
}

// Words with their quotes kept, as %1-%9 receive them.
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
    if (word.size() < 2 || word[0] != '/' || !isLetter(word[1])) return false;
    const std::string body = word.substr(1, word.find(':') == std::string::npos ? std::string::npos : word.find(':') - 1);
    return std::all_of(body.begin(), body.end(), isLetter);
}

bool isNul(const std::string& target) {
    const std::string t = posix::upper(target);
    return t == "NUL" || t == "NUL." || t == "NUL:";
}

struct Redirect {
    int handle = 1;  // 0 input, 1 output, 2 errors
    std::string target;
    bool append = false;
    int sameAs = -1;  // 2>&1: the handle whose destination this one takes
};

size_t skipBlanks(const ReadLine& l, size_t i) {
    while (i < l.size() && isBlank(l.text[i])) ++i;
    return i;
}

// The end of a word that starts at `i`: an acting blank, or an acting
// redirect or operator.
size_t wordEnd(const ReadLine& l, size_t i) {
    while (i < l.size() && !l.separates(i) &&
           !(l.acts[i] && std::string_view("<>&|").find(l.text[i]) != std::string_view::npos))
        ++i;
    return i;
}

// Takes the redirects out of a command; false with `why` when one has no file.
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
        if (n > 0 && rest.acts[n - 1] && (rest.text[n - 1] == '1' || rest.text[n - 1] == '2') &&
            (n == 1 || rest.separates(n - 2))) {
            r.handle = rest.text[n - 1] - '0';
            rest.text.pop_back();
            rest.acts.pop_back();
        }
        size_t j = i + 1;
        if (r.handle != 0 && command.actsAs(j, '>')) {
            r.append = true;
            ++j;
        }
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

int openTarget(const Redirect& r) {
    std::string host = "/dev/null", error;
    if (!isNul(r.target) && !posix::resolveDosPath(r.target, host, error)) return -1;
    if (r.handle == 0) return ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (r.append ? O_APPEND : O_TRUNC);
    return ::open(host.c_str(), flags, 0644);
}

// The joining of two commands at an acting & or |.
enum class Join { None, Then, And, Or, Pipe };

// Where the command that starts at `from` ends: at the next acting & or |
// (an & right after a redirect's > or < names a handle), or at the end.
size_t commandEnd(const ReadLine& l, size_t from) {
    for (size_t i = from; i < l.size(); ++i) {
        if (l.actsAs(i, '|')) return i;
        if (l.actsAs(i, '&') && !(i > from && (l.actsAs(i - 1, '>') || l.actsAs(i - 1, '<')))) return i;
    }
    return l.size();
}

Join joinAt(const ReadLine& l, size_t i, size_t& length) {
    length = 0;
    if (i >= l.size()) return Join::None;
    const bool twice = i + 1 < l.size() && l.actsAs(i + 1, l.text[i]);
    length = twice ? 2 : 1;
    if (l.text[i] == '&') return twice ? Join::And : Join::Then;
    return twice ? Join::Or : Join::Pipe;
}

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

// Where the command of an IF at `i` begins (after its condition).
size_t afterCondition(const ReadLine& l, size_t i) {
    size_t end = 0;
    upperWordAt(l, i, end);  // IF
    i = skipBlanks(l, end);
    std::string w = upperWordAt(l, i, end);
    if (w == "NOT") {
        i = skipBlanks(l, end);
        w = upperWordAt(l, i, end);
    }
    if (w == "ERRORLEVEL" || w == "EXIST") {
        i = skipBlanks(l, end);
        end = wordEnd(l, i);
    }
    return end;
}

// Where the command of a FOR at `i` begins (after DO); npos without DO.
size_t afterDo(const ReadLine& l, size_t i) {
    for (size_t close = l.text.find(')', i); close != std::string::npos; close = l.text.find(')', close + 1)) {
        const size_t w = skipBlanks(l, close + 1);
        size_t end = 0;
        if (upperWordAt(l, w, end) == "DO") return end;
    }
    return std::string::npos;
}

// What in a read line this interpreter does not run; empty when nothing.
std::string unsupportedIn(const ReadLine& l) {
    size_t i = 0;
    Join before = Join::None;
    for (;;) {
        i = skipBlanks(l, i);
        while (l.actsAs(i, '@')) i = skipBlanks(l, i + 1);
        if (i >= l.size()) {
            if (before != Join::None && before != Join::Then)
                return "\"" + joinName(before) + "\" without a command after it";
            break;
        }
        if (l.actsAs(i, '(')) return "a block in parentheses";
        size_t nameEnd = 0;
        const std::string head = upperWordAt(l, i, nameEnd);
        if (head == "REM") return {};
        if (head == "IF") {
            i = afterCondition(l, i);
            before = Join::None;
            continue;
        }
        if (head == "FOR") {
            const size_t body = afterDo(l, i);
            if (body == std::string::npos) break;  // FOR says what is wrong
            i = body;
            before = Join::None;
            continue;
        }
        const size_t end = commandEnd(l, i);
        size_t length = 0;
        const Join j = joinAt(l, end, length);
        if (end == i) return "\"" + joinName(j) + "\" without a command before it";
        ReadLine rest;
        std::vector<Redirect> redirs;
        std::string why;
        if (!takeRedirects(l.part(i, end), rest, redirs, why)) return why;
        if (j == Join::None) break;
        i = end + length;
        before = j;
    }
    return l.caretAtEnd ? "a caret at the end of a line" : std::string();
}

bool readBatch(const std::string& hostPath, std::vector<std::string>& lines) {
    std::string bytes;
    if (!posix::readWholeFile(hostPath, bytes)) return false;
    lines.clear();
    size_t i = 0;
    for (;;) {
        const size_t nl = bytes.find('\n', i);
        std::string l = bytes.substr(i, nl == std::string::npos ? std::string::npos : nl - i);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(fromLatin1(l));
        if (nl == std::string::npos) break;
        i = nl + 1;
    }
    return true;
}

bool isBatch(const std::string& hostPath) { return endsWithNoCase(hostPath, ".BAT") || endsWithNoCase(hostPath, ".CMD"); }

bool wholeNumber(const std::string& text, int& out) {
    long n = 0;
    if (!posix::toInt(text, n)) return false;
    out = int(n);
    return true;
}

// Every `what` in `text` replaced by `with`, letter case ignored; what comes
// in acts as nothing.
ReadLine replacedNoCase(const ReadLine& text, const std::string& what, const std::string& with) {
    if (what.empty()) return text;
    ReadLine out;
    size_t i = 0;
    while (i < text.size()) {
        if (startsWithNoCase(std::string_view(text.text).substr(i), what)) {
            for (const char c : with) out.add(c, false);
            i += what.size();
        } else {
            out.add(text.text[i], text.acts[i] != 0);
            ++i;
        }
    }
    return out;
}

}  // namespace

// ---- running ------------------------------------------------------------------

int BatchInterpreter::runCommand(const std::string& line) {
    runLine(line);
    return exitCode();
}

int BatchInterpreter::runLines(const std::vector<std::string>& lines) {
    for (const std::string& l : lines) {
        if (exit_) break;
        runLine(l);
    }
    return exitCode();
}

void BatchInterpreter::say(int fd, const std::string& text) const { writeAll(fd, toLatin1(text)); }

std::string BatchInterpreter::expand(const std::string& line) const {
    std::string out;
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
        } else {
            const size_t close = line.find('%', i + 1);
            const std::string name =
                close != std::string::npos && close > i + 1 ? line.substr(i + 1, close - i - 1) : std::string();
            if (!name.empty() && name.find(' ') == std::string::npos) {
                const auto it = env.find(name);
                if (it != env.end()) out += it->second;
                else if (!inBatch()) out += line.substr(i, close - i + 1);
                i = close;
            } else if (!inBatch()) {
                out += c;
            }
        }
    }
    return out;
}

void BatchInterpreter::runLine(const std::string& raw) {
    std::string line = raw;
    while (!line.empty() && line.back() == '\r') line.pop_back();
    size_t lead = 0;
    while (lead < line.size() && isBlank(line[lead])) ++lead;
    line = line.substr(lead);
    if (line.empty() || line[0] == ':') return;
    line = expand(line);
    bool quiet = false;
    while (!line.empty() && line[0] == '@') {
        quiet = true;
        line = line.substr(1);
        while (!line.empty() && isBlank(line[0])) line = line.substr(1);
    }
    if (line.empty()) return;
    if (echo_ && !quiet && inBatch()) say(1, line + "\r\n");
    const ReadLine read = readCarets(line);
    const std::string why = unsupportedIn(read);
    if (!why.empty()) {
        unsupported(why, line);
        return;
    }
    runRead(read, Io{});
}

void BatchInterpreter::unsupported(const std::string& what, const std::string& line) {
    std::string where;
    if (inBatch()) where = unquote(frames_.back().params[0]) + " line " + std::to_string(frames_.back().next) + ": ";
    say(2, where + "This command interpreter does not support " + what + ": " + line + "\r\n");
    errorLevel_ = kUnsupported;
}

void BatchInterpreter::runFrames(size_t base) {
    while (frames_.size() > base && !exit_) {
        Frame& f = frames_.back();
        if (f.next >= f.lines.size()) {
            frames_.pop_back();
            continue;
        }
        const std::string line = f.lines[f.next++];
        runLine(line);
    }
}

void BatchInterpreter::runRead(const ReadLine& line, const Io& io) {
    bool skip = false;
    for (size_t i = 0;;) {
        i = skipBlanks(line, i);
        while (line.actsAs(i, '@')) i = skipBlanks(line, i + 1);
        if (i >= line.size() || exit_) return;
        size_t n = 0;
        const CommandTable::Entry* entry = CommandTable::head(std::string_view(line.text).substr(i), n);
        if (entry && entry->takesLine) {
            if (!skip) runSimple(line.part(i), io);
            return;
        }
        std::vector<ReadLine> stages;
        size_t end = 0, length = 0;
        Join join = Join::None;
        for (;;) {
            end = commandEnd(line, i);
            join = joinAt(line, end, length);
            stages.push_back(line.part(i, end));
            if (join != Join::Pipe) break;
            i = end + length;
        }
        if (!skip) {
            if (stages.size() == 1) runSimple(stages[0], io);
            else runPipe(stages, io);
        }
        if (join == Join::None) return;
        i = end + length;
        if (join == Join::And) skip = errorLevel_ != 0;
        else if (join == Join::Or) skip = errorLevel_ == 0;
        else skip = false;
    }
}

void BatchInterpreter::runPipe(const std::vector<ReadLine>& stages, const Io& io) {
    std::vector<long> started;
    Io here = io;
    here.background = &started;
    long last = 0;
    for (size_t k = 0; k < stages.size(); ++k) {
        int fds[2] = {-1, -1};
        const bool final = k + 1 == stages.size();
        if (!final && ::pipe2(fds, O_CLOEXEC) != 0) {
            say(io.err, "The pipe could not be made.\r\n");
            errorLevel_ = 1;
            break;
        }
        here.out = final ? io.out : fds[1];
        const size_t before = started.size();
        runSimple(stages[k], here);
        if (final && started.size() > before) last = started.back();
        if (here.in != io.in) ::close(here.in);
        if (!final) ::close(fds[1]);
        here.in = fds[0];
    }
    for (const long pid : started) {
        const int code = posix::waitProcess(pid);
        if (pid == last) errorLevel_ = code;
    }
}

void BatchInterpreter::runSimple(const ReadLine& command, const Io& io) {
    const size_t lead = skipBlanks(command, 0);
    const ReadLine whole = command.part(lead);
    if (whole.size() == 0) return;
    size_t n = 0;
    const CommandTable::Entry* entry = CommandTable::head(whole.text, n);
    ReadLine s = whole;
    std::vector<Redirect> redirs;
    if (!(entry && entry->takesLine)) {
        std::string why;
        if (!takeRedirects(whole, s, redirs, why)) {
            unsupported(why, whole.text);
            return;
        }
        const size_t from = skipBlanks(s, 0);
        s = s.part(from);
        entry = CommandTable::head(s.text, n);
    }
    Io here = io;
    std::vector<int> opened;
    for (const Redirect& r : redirs) {
        int fd = -1;
        if (r.sameAs >= 0) {
            fd = r.sameAs == 0 ? here.in : r.sameAs == 1 ? here.out : here.err;
        } else {
            fd = openTarget(r);
            if (fd < 0) {
                say(io.err, "The system cannot find the path specified.\r\n");
                for (int o : opened) ::close(o);
                errorLevel_ = 1;
                return;
            }
            opened.push_back(fd);
        }
        (r.handle == 0 ? here.in : r.handle == 2 ? here.err : here.out) = fd;
    }
    if (entry)
        (this->*(entry->handler))(s.part(n), here);
    else
        runProgram(s.text, here, false);
    for (int o : opened) ::close(o);
}

void BatchInterpreter::runProgram(const std::string& command, const Io& io, bool call) {
    std::string first, rest;
    firstWord(command, first, rest);
    std::string host = posix::findProgram(unquote(first));
    std::string line = trimmed(command);
    if (host.empty()) {
        // Our own programs are built without the DOS extension ("Mopper"
        // for MOPPER.EXE): the batch files still name them the DOS way.
        host = builtProgram(unquote(first));
        if (!host.empty()) line = '"' + host + '"' + rest;
    }
    if (host.empty()) {
        say(io.err, "'" + unquote(first) +
                        "' is not recognized as an internal or external command,\r\n"
                        "operable program or batch file.\r\n");
        errorLevel_ = kNotRecognised;
        return;
    }
    if (isBatch(host)) {
        startBatch(host, first, words(rest), call);
        return;
    }
    posix::StartOptions o;
    o.commandLine = line;
    startProgram(o, io, true, true);
}

void BatchInterpreter::startProgram(posix::StartOptions o, const Io& io, bool sameWindow, bool wait) {
    o.inheritHandles = true;
    // In the batch's own window the program writes where the batch's line
    // sends its output.
    if (sameWindow) {
        if (io.in != 0) o.stdinFd = io.in;
        if (io.out != 1) o.stdoutFd = io.out;
        if (io.err != 2) o.stderrFd = io.err;
    }
    const posix::Started p = posix::startProcess(o);
    if (!p.ok()) {
        say(io.err, p.error + "\r\n");
        errorLevel_ = kNotRecognised;
        return;
    }
    if (wait && io.background) io.background->push_back(p.pid);
    else errorLevel_ = wait ? posix::waitProcess(p.pid) : 0;
}

void BatchInterpreter::startBatch(const std::string& hostPath, const std::string& invokedAs,
                                  const std::vector<std::string>& params, bool call) {
    Frame f;
    if (!readBatch(hostPath, f.lines)) {
        say(2, "The batch file cannot be found.\r\n");
        errorLevel_ = 1;
        return;
    }
    f.params.push_back(invokedAs);
    f.params.insert(f.params.end(), params.begin(), params.end());
    if (inBatch() && !call) {
        frames_.back() = f;  // a batch named without CALL does not come back
        return;
    }
    const size_t base = frames_.size();
    frames_.push_back(f);
    runFrames(base);
}

// ---- the built-in commands --------------------------------------------------------

void BatchInterpreter::cmdEcho(const ReadLine& line, const Io& io) {
    const std::string& args = line.text;
    const char* state = echo_ ? "ECHO is on.\r\n" : "ECHO is off.\r\n";
    if (args.empty()) {
        say(io.out, state);
        return;
    }
    const std::string text = args.substr(1);
    if (isBlank(args[0])) {
        const std::string word = posix::upper(trimmed(text));
        if (word == "OFF" || word == "ON") {
            echo_ = word == "ON";
            return;
        }
        if (word.empty()) {
            say(io.out, state);
            return;
        }
    }
    say(io.out, text + "\r\n");
}

void BatchInterpreter::cmdRem(const ReadLine&, const Io&) {}

void BatchInterpreter::cmdGoto(const ReadLine& line, const Io& io) {
    const std::string& args = line.text;
    if (!inBatch()) return;
    std::string label, rest;
    firstWord(args, label, rest);
    if (!label.empty() && label[0] == ':') label = label.substr(1);
    Frame& f = frames_.back();
    if (posix::equalsNoCase(label, "EOF")) {
        f.next = f.lines.size();
        return;
    }
    for (size_t i = 0; i < f.lines.size(); ++i) {
        const std::string l = trimmed(f.lines[i]);
        if (l.empty() || l[0] != ':') continue;
        std::string name, after;
        firstWord(std::string_view(l).substr(1), name, after);
        if (posix::equalsNoCase(name, label)) {
            f.next = i + 1;
            return;
        }
    }
    say(io.err, "The system cannot find the batch label specified - " + label + "\r\n");
    f.next = f.lines.size();
}

void BatchInterpreter::cmdIf(const ReadLine& line, const Io& io) {
    const std::string& args = line.text;
    std::string word, rest;
    firstWord(args, word, rest);
    bool negate = false;
    if (posix::equalsNoCase(word, "NOT")) {
        negate = true;
        firstWord(std::string(rest), word, rest);
    }
    bool cond = false;
    std::string operand;
    if (posix::equalsNoCase(word, "ERRORLEVEL")) {
        firstWord(std::string(rest), operand, rest);
        int n = 0;
        if (!wholeNumber(operand, n)) {
            say(io.err, "The syntax of the command is incorrect.\r\n");
            return;
        }
        cond = errorLevel_ >= n;
    } else if (posix::equalsNoCase(word, "EXIST")) {
        firstWord(std::string(rest), operand, rest);
        const std::string path = unquote(operand);
        if (!path.empty()) {
            std::string host, error;
            cond = (posix::resolveDosPath(path, host, error) && posix::exists(host)) ||
                   !posix::dosFind(path, true).empty();
        }
    } else {
        say(io.err, "The syntax of the command is incorrect.\r\n");
        return;
    }
    if (negate) cond = !cond;
    if (cond) runRead(line.part(args.size() - rest.size()), io);
}

void BatchInterpreter::cmdCall(const ReadLine& line, const Io& io) {
    const std::string& args = line.text;
    const std::string target = trimmed(args);
    if (target.empty()) return;
    runProgram(target, io, true);
}

void BatchInterpreter::cmdCd(const ReadLine& line, const Io& io) {
    const std::string& args = line.text;
    std::string a = trimmed(args);
    if (startsWithNoCase(a, "/D") && (a.size() == 2 || isBlank(a[2]))) a = trimmed(a.substr(2));
    a = trimmed(unquote(a));
    if (a.empty()) {
        say(io.out, posix::currentPath() + "\r\n");
        return;
    }
    std::string host, error;
    if (!posix::resolveDosPath(a, host, error) || !posix::isDir(host) || ::chdir(host.c_str()) != 0) {
        say(io.err, "The system cannot find the path specified.\r\n");
        errorLevel_ = 1;
    }
}

void BatchInterpreter::cmdDel(const ReadLine& line, const Io& io) {
    const std::string& args = line.text;
    for (const std::string& w : words(args)) {
        if (isSwitch(w)) continue;  // /Q, /F: nothing is ever asked here
        const std::string pattern = unquote(w);
        const std::vector<std::string> files = posix::dosFind(pattern);
        if (files.empty()) {
            const std::string shown = posix::hostPath(pattern);
            say(io.err, "Could Not Find " + (shown.empty() ? pattern : shown) + "\r\n");
            continue;
        }
        for (const std::string& f : files)
            if (::unlink(f.c_str()) != 0) say(io.err, "Access is denied: " + f + "\r\n");
    }
}

void BatchInterpreter::cmdExit(const ReadLine& line, const Io&) {
    const std::string& args = line.text;
    bool batchOnly = false;
    bool haveCode = false;
    int code = 0;
    for (const std::string& w : words(args)) {
        if (posix::equalsNoCase(w, "/B")) {
            batchOnly = true;
            continue;
        }
        int n = 0;
        if (!haveCode && wholeNumber(w, n)) {
            code = n;
            haveCode = true;
        }
    }
    if (batchOnly && inBatch()) {
        if (haveCode) errorLevel_ = code;
        frames_.back().next = frames_.back().lines.size();
        return;
    }
    exit_ = true;
    exitCode_ = haveCode ? code : errorLevel_;
    frames_.clear();
}

void BatchInterpreter::cmdStart(const ReadLine& line, const Io& io) {
    const std::string& args = line.text;
    std::string s = trimmed(args);
    std::string title;
    if (!s.empty() && s[0] == '"') {
        const size_t close = s.find('"', 1);
        title = s.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        s = close == std::string::npos ? std::string() : trimmed(s.substr(close + 1));
    }
    bool sameWindow = false, wait = false;
    int show = 1;  // SW_SHOWNORMAL
    for (;;) {
        std::string sw, rest;
        firstWord(s, sw, rest);
        if (!isSwitch(sw)) break;
        const std::string u = posix::upper(sw);
        if (u == "/B") sameWindow = true;
        else if (u == "/W" || u == "/WAIT") wait = true;
        else if (u == "/MIN") show = 7;  // SW_SHOWMINNOACTIVE
        else if (u == "/MAX") show = 3;  // SW_SHOWMAXIMIZED
        s = trimmed(rest);
    }
    if (s.empty()) return;
    posix::StartOptions o;
    o.commandLine = s;
    o.title = title;
    o.show = show;
    o.newWindow = !sameWindow;
    startProgram(o, io, sameWindow, wait);
}

void BatchInterpreter::cmdSet(const ReadLine& line, const Io& io) {
    const std::string& args = line.text;
    const std::string a = trimmed(args);
    const size_t eq = a.find('=');
    if (eq == std::string::npos || eq == 0) {
        for (const auto& [name, value] : posix::environmentMap())
            if (startsWithNoCase(name, a)) say(io.out, name + '=' + value + "\r\n");
        return;
    }
    const std::string name = trimmed(a.substr(0, eq));
    const std::string value = a.substr(eq + 1);
    if (value.empty())
        ::unsetenv(name.c_str());
    else
        ::setenv(name.c_str(), value.c_str(), 1);
}

void BatchInterpreter::cmdFor(const ReadLine& line, const Io& io) {
    const std::string& args = line.text;
    std::string var, rest, in;
    firstWord(args, var, rest);
    firstWord(std::string(rest), in, rest);
    const size_t open = rest.find('(');
    const size_t close = open == std::string::npos ? std::string::npos : rest.find(')', open + 1);
    std::string command, doWord;
    if (close != std::string::npos) firstWord(std::string_view(rest).substr(close + 1), doWord, command);
    if (var.size() != 2 || var[0] != '%' || !posix::equalsNoCase(in, "IN") || open == std::string::npos ||
        close == std::string::npos || !posix::equalsNoCase(doWord, "DO")) {
        say(io.err, "The syntax of the command is incorrect.\r\n");
        return;
    }
    const ReadLine body = line.part(args.size() - command.size());
    for (const std::string& item : words(rest.substr(open + 1, close - open - 1))) {
        std::vector<std::string> values;
        const std::string pattern = unquote(item);
        if (pattern.find_first_of("*?") != std::string::npos) {
            // Files as written in the set: the pattern's folder and the found name.
            const size_t cut = pattern.find_last_of("\\/");
            const std::string folder = cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
            for (const std::string& host : posix::dosFind(pattern)) values.push_back(folder + posix::fileName(host));
        } else {
            values.push_back(item);
        }
        for (const std::string& v : values) {
            if (exit_) return;
            runRead(replacedNoCase(body, var, v), io);
        }
    }
}

void BatchInterpreter::cmdCopy(const ReadLine& line, const Io& io) {
    const std::string& args = line.text;
    std::vector<std::string> operands;
    for (const std::string& w : words(args))
        if (w[0] != '/') operands.push_back(w);  // /A, /B, /Y: plain byte copies here
    if (operands.empty()) {
        say(io.err, "The syntax of the command is incorrect.\r\n");
        errorLevel_ = 1;
        return;
    }
    std::vector<std::string> sources;
    size_t i = 0;
    while (i <= operands[0].size()) {
        const size_t plus = std::min(operands[0].find('+', i), operands[0].size());
        if (plus > i) sources.push_back(unquote(operands[0].substr(i, plus - i)));
        i = plus + 1;
    }
    const bool join = operands.size() < 2;
    const std::string target = join ? (sources.empty() ? std::string() : sources[0]) : unquote(operands[1]);
    std::string bytes;
    for (size_t k = 0; k < sources.size(); ++k) {
        const std::vector<std::string> found = posix::dosFind(sources[k]);
        if (found.empty()) {
            if (join && k == 0) continue;
            say(io.err, "The system cannot find the file specified.\r\n");
            errorLevel_ = 1;
            return;
        }
        for (const std::string& host : found) {
            std::string part;
            if (!posix::readWholeFile(host, part)) {
                say(io.err, "Access is denied.\r\n");
                errorLevel_ = 1;
                return;
            }
            bytes += part;
        }
    }
    std::string host, error;
    bool ok = posix::resolveDosPath(target, host, error);
    if (ok) {
        const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        ok = fd >= 0 && writeAll(fd, bytes);
        if (fd >= 0) ok = ::close(fd) == 0 && ok;
    }
    if (!ok) {
        say(io.err, "The system cannot find the path specified.\r\n");
        errorLevel_ = 1;
        return;
    }
    say(io.out, "        1 file(s) copied.\r\n");
    errorLevel_ = 0;
}

}  // namespace standin
