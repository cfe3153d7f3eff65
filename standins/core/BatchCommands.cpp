#include "standins/core/BatchCommands.h"

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/AtomicFile.h"
#include "platform/posix/Path.h"
#include "platform/posix/Process.h"
#include "platform/posix/Wildcard.h"
#include "standins/core/BatchLine.h"
#include "standins/core/Io.h"

namespace standin {

namespace posix = plat::posix;

using posix::isBlank;
using posix::startsWithNoCase;
using posix::trimmed;

// ---- the command table ------------------------------------------------------

const CommandTable::Entry* CommandTable::find(std::string_view name) {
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

const CommandTable::Entry* CommandTable::head(std::string_view s, size_t& n) {
    n = 0;
    while (n < s.size() && ((s[n] >= 'a' && s[n] <= 'z') || (s[n] >= 'A' && s[n] <= 'Z'))) ++n;
    if (n == 0) return nullptr;
    if (n == s.size() || posix::isBlank(s[n]) || s[n] == '.' || s[n] == '/' || s[n] == '\\') return find(s.substr(0, n));
    // ECHO; ECHO, ECHO= ECHO( say what follows, as ECHO. does.
    if (std::string_view(";,=(").find(s[n]) != std::string_view::npos && posix::equalsNoCase(s.substr(0, n), "ECHO"))
        return find(s.substr(0, n));
    return nullptr;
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
    std::string host, error;
    if (a.empty()) {
        // Shown as %CD% shows it; a current folder that is gone is an error,
        // as it is to every relative path.
        const std::string here = currentDosFolder();
        if (here.empty()) {
            say(io.err, "The system cannot find the path specified.\r\n");
            errorLevel_ = 1;
            return;
        }
        say(io.out, here + "\r\n");
        return;
    }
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
            say(io.err, "Could Not Find " + shownPath(pattern) + "\r\n");
            continue;
        }
        // A file the rule of who may change a file refuses (read-only, as
        // DEL without /F refuses it; not ours to write; append-only or
        // immutable) stays, with its line; the others go.
        for (const std::string& f : files) {
            int why = 0;
            if (!posix::removeFile(f, why)) say(io.err, "Access is denied: " + shownPath(f) + "\r\n");
        }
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
    std::string a = trimmed(args);
    // SET "name=value": what the quotes hold, up to the last quote of the line.
    if (!a.empty() && a[0] == '"') {
        const size_t last = a.rfind('"');
        a = last == 0 ? a.substr(1) : a.substr(1, last - 1);
    }
    const size_t eq = a.find('=');
    if (eq == std::string::npos || eq == 0) {
        for (const auto& [name, value] : posix::environmentMap())
            if (startsWithNoCase(name, a)) say(io.out, name + '=' + value + "\r\n");
        return;
    }
    // One variable whatever the letter case it is named in: SET path= is PATH.
    posix::setEnvironmentVariable(trimmed(a.substr(0, eq)), a.substr(eq + 1));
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
            runRead(withForValue(body, var[1], v), io);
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
        const int fd = posix::openFile(host, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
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
