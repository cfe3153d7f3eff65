#include "standins/core/BatchCommands.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/AtomicFile.h"
#include "platform/posix/Path.h"
#include "platform/posix/Process.h"
#include "platform/posix/Wildcard.h"
#include "platform/posix/Windows.h"
#include "standins/core/BatchForms.h"
#include "standins/core/BatchLine.h"
#include "standins/core/BatchPrograms.h"
#include "standins/core/Io.h"

namespace standin {

namespace posix = plat::posix;

using posix::isBlank;
using posix::startsWithNoCase;
using posix::trimmed;

// ---- the command table ------------------------------------------------------

// The internal commands of the Windows interpreter, every one of them
// (Windows' programs are the second table, BatchPrograms.cpp).
std::span<const CommandTable::Entry> CommandTable::entries() {
    using I = BatchInterpreter;
    static const Entry kCommands[] = {
    {"ASSOC", nullptr, false},
    {"BREAK", nullptr, false},
    {"CALL", &I::cmdCall, false},
    {"CD", &I::cmdCd, false},
    {"CHDIR", &I::cmdCd, false},
    {"CLS", &I::cmdCls, false},
    {"COLOR", nullptr, false},
    {"COPY", &I::cmdCopy, false},
    {"DATE", nullptr, false},
    {"DEL", &I::cmdDel, false},
    {"DIR", nullptr, false},
    {"ECHO", &I::cmdEcho, false},
    {"ENDLOCAL", &I::cmdEndlocal, false},
    {"ERASE", &I::cmdDel, false},
    {"EXIT", &I::cmdExit, false},
    {"FOR", &I::cmdFor, true},
    {"FTYPE", nullptr, false},
    {"GOTO", &I::cmdGoto, false},
    {"IF", &I::cmdIf, true},
    {"MD", &I::cmdMd, false},
    {"MKDIR", &I::cmdMd, false},
    {"MKLINK", nullptr, false},
    {"MOVE", &I::cmdMove, false},
    {"PATH", nullptr, false},
    {"PAUSE", &I::cmdPause, false},
    {"POPD", nullptr, false},
    {"PROMPT", nullptr, false},
    {"PUSHD", nullptr, false},
    {"RD", &I::cmdRd, false},
    {"REM", &I::cmdRem, true},
    {"REN", &I::cmdRen, false},
    {"RENAME", &I::cmdRen, false},
    {"RMDIR", &I::cmdRd, false},
    {"SET", &I::cmdSet, false},
    {"SETLOCAL", &I::cmdSetlocal, false},
    {"SHIFT", &I::cmdShift, false},
    {"START", &I::cmdStart, false},
    {"TIME", nullptr, false},
    {"TITLE", &I::cmdTitle, false},
    {"TYPE", &I::cmdType, false},
    {"VER", nullptr, false},
    {"VERIFY", nullptr, false},
    {"VOL", nullptr, false},
    };
    return kCommands;
}

namespace {

// An internal command by its name alone.
const CommandTable::Entry* internalCommand(std::string_view name) {
    for (const CommandTable::Entry& e : CommandTable::entries())
        if (posix::equalsNoCase(name, e.name)) return &e;
    return nullptr;
}

// The internal command a program's name ends in: its last part after a
// folder ("/bin/mkdir", "C:\\WINDOWS\\SYSTEM32\\mkdir"), quotes, trailing
// dots and an ending .EXE or .COM taken off; nullptr when it names none.
const CommandTable::Entry* internalAtPathEnd(std::string_view word) {
    std::string n = posix::withoutTrailingDots(trimmed(unquote(std::string(word))));
    const size_t cut = n.find_last_of("/\\:");
    if (cut != std::string::npos) n = n.substr(cut + 1);
    if (n.size() > 4 && (posix::endsWithNoCase(n, ".EXE") || posix::endsWithNoCase(n, ".COM"))) n.resize(n.size() - 4);
    return internalCommand(n);
}

}  // namespace

const CommandTable::Entry* CommandTable::find(std::string_view name) {
    if (const Entry* e = internalCommand(name)) return e;
    return ProgramTable::find(name);
}

const CommandTable::Entry* CommandTable::head(std::string_view s, size_t& n) {
    n = 0;
    while (n < s.size() && ((s[n] >= 'a' && s[n] <= 'z') || (s[n] >= 'A' && s[n] <= 'Z'))) ++n;
    const Entry* e = nullptr;
    // A name ends where Windows ends it: at a blank, "." "/" "\\", and ";" ","
    // "=" (ECHO; ECHO, ECHO= ECHO( ECHO: ECHO+ ECHO[ ECHO] say what follows,
    // as ECHO. does).
    if (n > 0 && (n == s.size() || posix::isBlank(s[n]) || std::string_view("./\\;,=").find(s[n]) != std::string_view::npos ||
                  (std::string_view("(:+[]").find(s[n]) != std::string_view::npos &&
                   posix::equalsNoCase(s.substr(0, n), "ECHO"))))
        e = internalCommand(s.substr(0, n));
    if (e) return e;
    // Else one of Windows' programs, by its name, its file name or a path.
    return ProgramTable::head(s, n);
}

bool CommandTable::isOwnName(std::string_view name) {
    return ProgramTable::find(name) || internalAtPathEnd(name);
}

std::string CommandTable::refusal(std::string_view command) {
    size_t n = 0;
    const Entry* e = head(command, n);
    if (!e) {
        // An internal command's name at the end of a path names no program
        // of Windows' (it has none of that name): reported, never a host
        // program of that name.
        std::string first, rest;
        firstWord(command, first, rest);
        const bool path = unquote(first).find_first_of("/\\:") != std::string::npos;
        if (const Entry* named = path ? internalAtPathEnd(first) : nullptr)
            return std::string("the command ") + named->name + " named as a program (" + unquote(first) + ")";
        return {};
    }
    if (e->program) {
        if (std::string why = ProgramTable::refusal(*e, command.substr(n)); !why.empty()) return why;
    }
    if (!e->handler) return std::string("the command ") + e->name;
    if (posix::equalsNoCase(e->name, "SETLOCAL")) {
        // !variable! and a batch without extensions read lines otherwise.
        for (const std::string& w : words(std::string(command.substr(n)))) {
            const std::string u = posix::upper(w);
            if (u == "ENABLEDELAYEDEXPANSION" || u == "DISABLEEXTENSIONS") return "SETLOCAL " + u;
        }
    }
    return formRefusal(e->name, std::string(command.substr(n)));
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
    const size_t at = labelLine(label);
    if (at != std::string::npos) {
        f.next = at;
        return;
    }
    say(io.err, "The system cannot find the batch label specified - " + label + "\r\n");
    f.next = f.lines.size();
}

void BatchInterpreter::cmdIf(const ReadLine& line, const Io& io) {
    const IfCondition c = readIf(line);
    if (!c.wrong.empty()) {
        // Reported with the batch and line, as every form not run is.
        unsupported(c.wrong, "IF" + line.text);
        return;
    }
    bool cond = false;
    switch (c.kind) {
    case IfCondition::Kind::ErrorLevel: {
        int n = 0;
        wholeNumber(c.left, n);
        cond = errorLevel_ >= n;
        break;
    }
    case IfCondition::Kind::CmdExtVersion: {
        int n = 0;
        wholeNumber(c.left, n);
        cond = n <= 2;  // the version of the extensions this interpreter reads
        break;
    }
    case IfCondition::Kind::Exist: {
        cond = existsAsWindows(c.left);
        break;
    }
    case IfCondition::Kind::Defined: {
        std::string value;
        cond = posix::environmentVariable(c.left, value);
        break;
    }
    case IfCondition::Kind::Equal:
        cond = c.anyCase ? posix::equalsNoCase(c.left, c.right) : c.left == c.right;
        break;
    case IfCondition::Kind::Compare: {
        const int k = compareOperands(c.left, c.right, c.anyCase);
        cond = c.op == "EQU"   ? k == 0
               : c.op == "NEQ" ? k != 0
               : c.op == "LSS" ? k < 0
               : c.op == "LEQ" ? k <= 0
               : c.op == "GTR" ? k > 0
                               : k >= 0;
        break;
    }
    }
    if (c.negate) cond = !cond;
    if (cond) runRead(line.part(c.command), io);
}

void BatchInterpreter::cmdCall(const ReadLine& line, const Io& io) {
    const std::string& args = line.text;
    const std::string target = trimmed(args);
    if (target.empty()) return;
    if (target[0] == ':') {
        std::string label, rest;
        firstWord(target, label, rest);
        callLabel(label, words(rest), io);
        // A CALL succeeded when what it called left level 0 (EXIT /B n).
        failed_ = errorLevel_ != 0;
        return;
    }
    // CALL of a command of the interpreter's own runs that command.
    size_t n = 0;
    if (CommandTable::head(target, n)) {
        runSimple(line.part(skipBlanks(line, 0)), io);
        return;
    }
    runProgram(target, io, true);
    failed_ = errorLevel_ != 0;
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
            setLevel(1);
            return;
        }
        say(io.out, here + "\r\n");
        return;
    }
    if (!posix::resolveDosPath(a, host, error) || !posix::isDir(host) || ::chdir(host.c_str()) != 0) {
        say(io.err, "The system cannot find the path specified.\r\n");
        setLevel(1);
    }
}

void BatchInterpreter::cmdDel(const ReadLine& line, const Io& io) {
    const std::string& args = line.text;
    bool below = false, quiet = false;
    const std::vector<std::string> ws = commandWords("DEL", args);
    for (const std::string& w : ws) {
        if (posix::equalsNoCase(w, "/S")) below = true;
        if (posix::equalsNoCase(w, "/Q")) quiet = true;
    }
    for (const std::string& w : ws) {
        if (switchWord(w)) continue;
        std::string pattern = unquote(w);
        // A folder stands for the files in it.
        std::string host, error;
        if (pattern.find_first_of("*?") == std::string::npos && posix::resolveDosPath(pattern, host, error) &&
            posix::isDir(host))
            pattern += pattern.back() == '\\' || pattern.back() == '/' ? "*" : "\\*";
        // All of a folder's files are asked about first, as Windows asks;
        // only a "Y" goes on (an input that ends says no).
        const size_t cut = pattern.find_last_of("\\/:");
        const std::string last = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
        if (!quiet && (last == "*" || last == "*.*")) {
            say(io.out, shownPath(pattern) + ", Are you sure (Y/N)? ");
            std::string answer;
            char c = 0;
            while (::read(io.in, &c, 1) == 1 && c != '\n') answer += c;
            say(io.out, "\r\n");
            if (posix::upper(trimmed(answer)) != "Y") continue;
        }
        const posix::Found search = posix::dosFind(pattern);
        // A folder that may not be listed is no folder without the file.
        if (!search.listed()) {
            say(io.err, "Access is denied.\r\n");
            continue;
        }
        std::vector<std::string> files = search.paths;
        if (below) {
            // /S: the name in the pattern's folder and every folder below
            // it on the drive (no link followed), each file named as it goes.
            const size_t cut = pattern.find_last_of("\\/");
            const std::string folder = cut == std::string::npos ? std::string(".") : pattern.substr(0, cut + 1);
            const std::string name = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
            std::string top, error;
            files.clear();
            if (posix::resolveDosPath(folder, top, error) && posix::isDir(top))
                for (const std::string& dir : foldersFrom(top))
                    for (const std::string& f : posix::dosFind(dir + "/" + name).paths) files.push_back(f);
        }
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
            else if (below) say(io.out, "Deleted file - " + shownPath(f) + "\r\n");
        }
    }
}

void BatchInterpreter::cmdExit(const ReadLine& line, const Io&) {
    const std::string& args = line.text;
    bool batchOnly = false;
    bool haveCode = false;
    int code = 0;
    for (const std::string& w : commandWords("EXIT", args)) {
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
        if (haveCode) setLevel(code);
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
        // Switches together or apart: "/B/WAIT" is "/B /WAIT".
        const std::vector<std::string> parts = commandWords("START", sw);
        if (parts.size() < 2 && !isSwitch(sw)) break;
        for (const std::string& part : parts) {
            const std::string u = posix::upper(part);
            if (u == "/B") sameWindow = true;
            else if (u == "/W" || u == "/WAIT") wait = true;
            else if (u == "/MIN") show = 7;  // SW_SHOWMINNOACTIVE
            else if (u == "/MAX") show = 3;  // SW_SHOWMAXIMIZED
        }
        s = trimmed(rest);
    }
    if (s.empty()) return;
    posix::StartOptions o;
    o.commandLine = s;
    // A command of the interpreter's own runs in another of ours, never as
    // a host program of that name.
    size_t n = 0;
    std::string first, after;
    firstWord(s, first, after);
    if (CommandTable::head(s, n) || CommandTable::isOwnName(unquote(first))) o.commandLine = "CMD.EXE /C " + s;
    o.title = title;
    o.show = show;
    o.newWindow = !sameWindow;
    startProgram(o, io, sameWindow, wait);
}

void BatchInterpreter::cmdSet(const ReadLine& line, const Io& io) {
    const std::string& args = line.text;
    std::string a = trimmed(args);
    std::string first, rest;
    firstWord(a, first, rest);
    if (posix::equalsNoCase(first, "/A")) {
        setArithmetic(trimmed(rest), io);
        return;
    }
    if (posix::equalsNoCase(first, "/P")) {
        setPrompt(trimmed(rest), io);
        return;
    }
    // SET "name=value": what the quotes hold, up to the last quote of the line.
    if (!a.empty() && a[0] == '"') {
        const size_t last = a.rfind('"');
        a = last == 0 ? a.substr(1) : a.substr(1, last - 1);
    }
    const size_t eq = a.find('=');
    if (eq == std::string::npos || eq == 0) {
        // The variables whose names start so, listed as Windows lists them:
        // without regard to letter case.
        std::vector<std::pair<std::string, std::string>> shown;
        for (const auto& [name, value] : posix::environmentMap())
            if (startsWithNoCase(name, a)) shown.emplace_back(name, value);
        std::stable_sort(shown.begin(), shown.end(),
                         [](const auto& x, const auto& y) { return posix::listingOrder(x.first, y.first); });
        for (const auto& [name, value] : shown) say(io.out, name + '=' + value + "\r\n");
        if (shown.empty() && !a.empty()) {
            say(io.err, "Environment variable " + a + " not defined\r\n");
            setLevel(1);
        }
        return;
    }
    // One variable whatever the letter case it is named in: SET path= is PATH.
    // A name may hold blanks (SET E F=1 sets "E F").
    posix::setEnvironmentVariable(trimmed(a.substr(0, eq)), a.substr(eq + 1));
}

}  // namespace standin

namespace standin {

// ---- the window, the batch's variables and parameters ------------------------------

void BatchInterpreter::cmdCls(const ReadLine&, const Io& io) {
    // A terminal is cleared; output to a file or pipe gets a form feed, as
    // Windows writes one there.
    say(io.out, ::isatty(io.out) ? "\x1b[H\x1b[2J" : "\f");
}

void BatchInterpreter::cmdTitle(const ReadLine& line, const Io&) {
    const uint32_t handle = posix::currentWindow();
    if (handle == 0) return;  // no window of ours to name
    posix::RegistryLock lock;
    posix::WindowEntry w;
    if (!posix::readWindowEntry(handle, w)) return;
    w.title = trimmed(line.text);
    posix::writeWindowEntry(w);
}

void BatchInterpreter::cmdPause(const ReadLine&, const Io& io) {
    say(io.out, "Press any key to continue . . . ");
    // A batch that runs where nobody reads it has nobody to press a key: it
    // goes on.
    if (!unseen()) keyWithin(io, -1);
    say(io.out, "\r\n");
}

void BatchInterpreter::cmdSetlocal(const ReadLine&, const Io&) {
    if (!inBatch()) return;  // as on Windows: outside a batch it does nothing
    Local l;
    for (const auto& [name, value] : posix::environmentMap()) l.variables.emplace_back(name, value);
    l.folder = posix::currentPath();
    locals_.push_back(std::move(l));
    ++frames_.back().locals;
    setLevel(0);
}

void BatchInterpreter::cmdEndlocal(const ReadLine&, const Io&) {
    if (inBatch() && frames_.back().locals > 0) endLocal();
}

void BatchInterpreter::endLocal() {
    if (locals_.empty()) return;
    const Local l = std::move(locals_.back());
    locals_.pop_back();
    if (inBatch() && frames_.back().locals > 0) --frames_.back().locals;
    for (const auto& [name, value] : posix::environmentMap()) {
        const bool kept = std::any_of(l.variables.begin(), l.variables.end(),
                                      [&](const auto& v) { return posix::equalsNoCase(v.first, name); });
        if (!kept) posix::setEnvironmentVariable(name, "");
    }
    for (const auto& [name, value] : l.variables) posix::setEnvironmentVariable(name, value);
    if (!l.folder.empty() && ::chdir(l.folder.c_str()) != 0) {
        // The folder went meanwhile: the batch goes on where it is.
    }
}

void BatchInterpreter::cmdShift(const ReadLine& line, const Io& io) {
    if (!inBatch()) return;
    Frame& f = frames_.back();
    size_t from = 0;
    const std::string a = trimmed(line.text);
    if (!a.empty()) {
        // SHIFT /n leaves %0 to %n-1 as they are.
        if (a.size() != 2 || a[0] != '/' || a[1] < '0' || a[1] > '8') {
            say(io.err, "The syntax of the command is incorrect.\r\n");
            setLevel(1);
            return;
        }
        from = size_t(a[1] - '0');
    }
    if (from == 0) f.ownZero = false;
    if (from < f.params.size()) f.params.erase(f.params.begin() + long(from));
}

}  // namespace standin
