#include "standins/core/Batch.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/AtomicFile.h"
#include "platform/posix/BoardPath.h"
#include "platform/posix/Path.h"
#include "platform/posix/Wildcard.h"
#include "standins/core/BatchCommands.h"
#include "standins/core/BatchLine.h"
#include "standins/core/Io.h"

namespace standin {

namespace posix = plat::posix;

namespace {

constexpr int kNotRecognised = 9009;
constexpr int kUnsupported = 255;
constexpr const char* kBatchLineVariable = "ZELK_BATCH_LINE";
constexpr const char* kRefusedLogVariable = "ZELK_REFUSED_LOG";

using posix::endsWithNoCase;
using posix::isBlank;
using posix::trimmed;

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

// A bare "NAME.EXE" that is one of our programs, built as "Name" beside this
// interpreter (letter case ignored); empty when there is none.
std::string builtProgram(const std::string& name) {
    if (name.find_first_of("/\\:") != std::string::npos || !endsWithNoCase(name, ".EXE") || name.size() <= 4)
        return {};
    const std::string stem = name.substr(0, name.size() - 4);
    for (const std::string& folder : posix::programFolders()) {
        // A folder named relative to a current folder that is gone is
        // looked in nowhere.
        std::string dir, error;
        if (!posix::absoluteHostPath(folder, dir, error)) continue;
        std::vector<std::string> names = posix::folderNames(dir);
        std::sort(names.begin(), names.end(), posix::listingOrder);
        for (const std::string& n : names) {
            const std::string path = posix::joined(dir, n);
            if (posix::equalsNoCase(n, stem) && posix::isFile(path) && ::access(path.c_str(), X_OK) == 0) return path;
        }
    }
    return {};
}

// The one door from the interpreter to the host's programs: a name of the
// interpreter's own table (MD, DATE, find, in any case, with trailing dots)
// is never looked up, so no host program of that name runs. Every lookup and
// every start of the interpreter goes through here.
std::string hostProgram(const std::string& name) {
    return CommandTable::isOwnName(name) ? std::string() : posix::findProgram(name);
}

bool readBatch(const std::string& hostPath, std::vector<std::string>& lines, int& error) {
    std::string bytes;
    if (!posix::readWholeFile(hostPath, bytes, &error)) return false;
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

}  // namespace

std::string commandOfSwitch(std::string_view text) {
    std::string line(text);
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] != '"') return line;
    line.erase(0, start);
    const size_t close = line.find('"', 1);
    if (close != std::string::npos && line.find('"', close + 1) == std::string::npos) {
        const std::string inside = line.substr(1, close - 1);
        const bool blank = inside.find_first_of(" \t") != std::string::npos;
        const bool special = inside.find_first_of("&<>()@^|") != std::string::npos;
        if (blank && !special && !hostProgram(inside).empty()) return line;
    }
    line.erase(0, 1);
    const size_t last = line.rfind('"');
    if (last != std::string::npos) line.erase(last, 1);
    return line;
}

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

void BatchInterpreter::say(int fd, const std::string& text) const { put(fd, toLatin1(text)); }

bool BatchInterpreter::put(int fd, std::string_view bytes) const {
    if (writeAll(fd, bytes)) return true;
    const int why = errno;
    if (why == EPIPE) return false;  // the reader has gone: no failure of the command
    if (writeError_ == 0) writeError_ = why == 0 ? EIO : why;
    // A redirect's own file (the standard descriptors are never one).
    if (fd > 2 && std::find(failedOutputs_.begin(), failedOutputs_.end(), fd) == failedOutputs_.end())
        failedOutputs_.push_back(fd);
    return false;
}

void BatchInterpreter::writeFailed(const Io& io) {
    if (writeError_ == 0) return;
    const int why = writeError_;
    writeError_ = 0;
    say(io.err, std::string(writeFailure(why)) + "\r\n");
    writeError_ = 0;  // the error output may be the file that is full
    setLevel(1);
}

int BatchInterpreter::refuseStart(const std::string& what, const std::string& line) {
    unsupported(what, line);
    return exitCode();
}

void BatchInterpreter::runLine(const std::string& raw) {
    std::string line = raw;
    while (!line.empty() && line.back() == '\r') line.pop_back();
    size_t lead = 0;
    while (lead < line.size() && isBlank(line[lead])) ++lead;
    line = line.substr(lead);
    if (line.empty() || line[0] == ':') return;
    std::string expanded, refused;
    if (!expand(line, expanded, refused)) {
        unsupported(refused, line);
        return;
    }
    line = expanded;
    bool quiet = false;
    while (!line.empty() && line[0] == '@') {
        quiet = true;
        line = line.substr(1);
        while (!line.empty() && isBlank(line[0])) line = line.substr(1);
    }
    if (line.empty()) return;
    const Io base = baseIo();
    if (echo_ && !quiet && inBatch()) say(base.out, line + "\r\n");
    const ReadLine read = readCarets(line);
    const std::string why = unsupportedIn(read);
    if (!why.empty()) {
        unsupported(why, line);
        return;
    }
    runRead(read, base);
}

std::string BatchInterpreter::where() const {
    if (inBatch()) {
        // The batch as it was named, unless by its host path: a report names
        // the board's files as the board does.
        const Frame& f = frames_.back();
        const std::string named = unquote(f.name);
        const std::string shown = !named.empty() && named[0] == '/' ? shownPath(named) : named;
        return shown + " line " + std::to_string(f.next) + ": ";
    }
    std::string startedBy;
    posix::environmentVariable(kBatchLineVariable, startedBy);
    return startedBy.empty() ? std::string() : startedBy + ": ";
}

void BatchInterpreter::unsupported(const std::string& what, const std::string& line) {
    const std::string report = where() + "This command interpreter does not support " + what + ": " + line + "\r\n";
    say(baseIo().err, report);
    setLevel(kUnsupported);
    // The batch may run in a window that nobody reads and that is gone when
    // it ends: whoever started it is told in a file of its own.
    std::string log;
    if (!posix::environmentVariable(kRefusedLogVariable, log) || log.empty()) return;
    posix::appendWhole(log, toLatin1(report));
}

void BatchInterpreter::runFrames(size_t base) {
    while (frames_.size() > base && !exit_) {
        Frame& f = frames_.back();
        if (f.next >= f.lines.size()) {
            // A batch's SETLOCALs end with it.
            while (frames_.back().locals > 0) endLocal();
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
            // && and || go by whether the command succeeded, as on Windows,
            // not by the level left over from before it (ECHO and MD leave
            // the level as they find it).
            failed_ = false;
            if (stages.size() == 1) runSimple(stages[0], io);
            else runPipe(stages, io);
        }
        if (join == Join::None) return;
        i = end + length;
        // A command not run leaves the one before it to answer: a && b || c
        // runs c when a failed.
        if (join == Join::And) skip = failed_;
        else if (join == Join::Or) skip = !failed_;
        else skip = false;
    }
}

void BatchInterpreter::runPipe(const std::vector<ReadLine>& stages, const Io& io) {
    std::vector<long> started;
    std::vector<pid_t> forked;
    Io here = io;
    here.background = &started;
    long last = 0;
    pid_t lastForked = -1;
    for (size_t k = 0; k < stages.size(); ++k) {
        int fds[2] = {-1, -1};
        const bool final = k + 1 == stages.size();
        if (!final && ::pipe2(fds, O_CLOEXEC) != 0) {
            say(io.err, "The pipe could not be made.\r\n");
            setLevel(1);
            break;
        }
        here.out = final ? io.out : fds[1];
        const size_t before = started.size();
        size_t n = 0;
        const ReadLine stage = stages[k].part(skipBlanks(stages[k], 0));
        if (CommandTable::head(stage.text, n)) {
            // A command of the interpreter's own in a pipe runs in a copy of
            // it, as on Windows, so that the next one reads while it writes
            // (TYPE of a long file into FIND does not wait for room); a copy
            // that starts afresh, so the pipe's level is its last command's.
            const pid_t pid = ::fork();
            if (pid == 0) {
                if (fds[0] >= 0) ::close(fds[0]);
                Io child = here;
                child.background = nullptr;
                setLevel(0);
                runSimple(stage, child);
                ::_exit(exitCode() & 0xFF);
            }
            if (pid > 0) forked.push_back(pid);
            else say(io.err, "The pipe could not be made.\r\n");
            if (final) lastForked = pid;
        } else {
            runSimple(stages[k], here);
        }
        if (final && started.size() > before) last = started.back();
        if (here.in != io.in) ::close(here.in);
        if (!final) ::close(fds[1]);
        here.in = fds[0];
    }
    for (const pid_t pid : forked) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (pid == lastForked) setLevel(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
    }
    for (const long pid : started) {
        const int code = posix::waitProcess(pid);
        if (pid == last) setLevel(code);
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
    // A command this interpreter does not run, or a redirect to a printer or
    // port, is reported before any of its redirects makes a file.
    std::string refused = CommandTable::refusal(s.text);
    if (refused.empty()) refused = redirectRefusal(redirs);
    if (!refused.empty()) {
        unsupported(refused, whole.text);
        return;
    }
    Io here = io;
    std::vector<OpenedTarget> opened;
    const auto closeAll = [&] {
        // A file a failed write left half written is not left looking
        // whole: one the redirect made goes, one it added to is put back
        // to its old length, one it emptied stays empty.
        // A close that fails (a full disk found late) fails the write too.
        for (const OpenedTarget& o : opened) {
            const auto failed = std::find(failedOutputs_.begin(), failedOutputs_.end(), o.fd);
            const bool undo = failed != failedOutputs_.end();
            if (undo) {
                failedOutputs_.erase(failed);
                undoTarget(o);
            }
            if (::close(o.fd) != 0 && errno != EINTR && !o.host.empty() && !undo) {
                if (writeError_ == 0) writeError_ = errno;
                OpenedTarget closed = o;
                closed.fd = -1;
                undoTarget(closed);
            }
        }
    };
    for (const Redirect& r : redirs) {
        int fd = -1;
        if (r.sameAs >= 0) {
            fd = r.sameAs == 0 ? here.in : r.sameAs == 1 ? here.out : here.err;
        } else {
            const OpenedTarget o = openTarget(r);
            fd = o.fd;
            if (fd < 0) {
                say(io.err, "The system cannot find the path specified.\r\n");
                closeAll();
                setLevel(1);
                return;
            }
            opened.push_back(o);
        }
        (r.handle == 0 ? here.in : r.handle == 2 ? here.err : here.out) = fd;
    }
    if (entry) {
        // ";" "," "=" right after the name stand for a blank (md,X makes X);
        // ECHO says what follows them.
        ReadLine args = s.part(n);
        if (!posix::equalsNoCase(entry->name, "ECHO"))
            for (size_t i = 0; i < args.size() && std::string_view(";,= \t").find(args.text[i]) != std::string_view::npos; ++i)
                args.text[i] = ' ';
        (this->*(entry->handler))(args, here);
    }
    else
        runProgram(s.text, here, false);
    writeFailed(here);
    closeAll();
    writeFailed(io);  // a close that failed, said where the line's errors went before its own redirects
}

void BatchInterpreter::runProgram(const std::string& command, const Io& io, bool call) {
    std::string first, rest;
    firstWord(command, first, rest);
    // A name of the interpreter's own ("mkdir" in quotes) is never looked up:
    // a host program of that name would run with DOS arguments. A Windows
    // program ("find" in quotes) is ours all the same, or reported.
    const bool own = CommandTable::isOwnName(unquote(first));
    if (own) {
        size_t n = 0;
        const CommandTable::Entry* e = CommandTable::head(first, n);
        if (e && e->program) {
            if (const std::string refused = CommandTable::refusal(first + rest); !refused.empty()) {
                unsupported(refused, trimmed(command));
                return;
            }
            ReadLine args;
            for (const char c : rest) args.add(c, false);
            (this->*(e->handler))(args, io);
            return;
        }
    }
    std::string host = hostProgram(unquote(first));
    std::string line = trimmed(command);
    if (host.empty() && !own) {
        // Our own programs are built without the DOS extension ("Mopper"
        // for MOPPER.EXE): the batch files still name them the DOS way.
        host = builtProgram(unquote(first));
        if (!host.empty()) line = '"' + host + '"' + rest;
    }
    if (host.empty()) {
        say(io.err, "'" + unquote(first) +
                        "' is not recognized as an internal or external command,\r\n"
                        "operable program or batch file.\r\n");
        setLevel(kNotRecognised);
        return;
    }
    if (isBatch(host)) {
        startBatch(host, first, words(rest), call, io);
        return;
    }
    posix::StartOptions o;
    o.commandLine = line;
    startProgram(o, io, true, true);
}

void BatchInterpreter::startProgram(posix::StartOptions o, const Io& io, bool sameWindow, bool wait) {
    o.inheritHandles = true;
    // An interpreter the program runs names this line in its reports.
    if (inBatch()) {
        std::string line = where();
        line.resize(line.size() - 2);
        o.environment.push_back(std::string(kBatchLineVariable) + '=' + line);
    }
    // In the batch's own window the program writes where the batch's line
    // sends its output.
    if (sameWindow) {
        if (io.in != 0) o.stdinFd = io.in;
        if (io.out != 1) o.stdoutFd = io.out;
        if (io.err != 2) o.stderrFd = io.err;
    }
    // START hands its commands of the table to another interpreter of ours
    // (cmdStart); one that still names such a command here is not started.
    std::string first, rest;
    firstWord(o.commandLine, first, rest);
    const std::string notRecognised = "'" + unquote(first) +
                                      "' is not recognized as an internal or external command,\r\n"
                                      "operable program or batch file.";
    const posix::Started p = CommandTable::isOwnName(unquote(first)) ? posix::Started{0, 0, notRecognised} : posix::startProcess(o);
    if (!p.ok()) {
        say(io.err, p.error + "\r\n");
        setLevel(kNotRecognised);
        return;
    }
    if (wait && io.background) io.background->push_back(p.pid);
    else setLevel(wait ? posix::waitProcess(p.pid) : 0);
}

void BatchInterpreter::startBatch(const std::string& hostPath, const std::string& invokedAs,
                                  const std::vector<std::string>& params, bool call, const Io& io) {
    Frame f;
    f.name = invokedAs;
    // The batch's lines write where its CALL line sends its output; one
    // named without CALL takes over the output of the batch it replaces.
    f.io = inBatch() && !call ? frames_.back().io : io;
    f.io.background = nullptr;
    std::string whole, error;
    if (posix::absoluteHostPath(hostPath, whole, error)) f.dosPath = posix::boardPath(whole);
    if (int why = 0; !readBatch(hostPath, f.lines, why)) {
        // One that is there but will not open or read says so, and why:
        // "cannot be found" would send the sysop looking for a file in place.
        if (why == ENOENT || why == ENOTDIR) say(2, "The batch file cannot be found.\r\n");
        else say(2, "The batch file " + (f.dosPath.empty() ? hostPath : f.dosPath) + " cannot be read: " + std::strerror(why) + "\r\n");
        setLevel(1);
        return;
    }
    f.params.push_back(invokedAs);
    f.params.insert(f.params.end(), params.begin(), params.end());
    if (inBatch() && !call) {
        while (frames_.back().locals > 0) endLocal();
        frames_.back() = f;  // a batch named without CALL does not come back
        return;
    }
    const size_t base = frames_.size();
    frames_.push_back(f);
    runFrames(base);
}

size_t BatchInterpreter::labelLine(const std::string& wanted) const {
    std::string label = wanted;
    if (!label.empty() && label[0] == ':') label = label.substr(1);
    const Frame& f = frames_.back();
    // From the line after the jump to the end, then from the top: of a
    // label written twice, the one ahead of the jump is taken.
    const size_t from = std::min(f.next, f.lines.size());
    for (size_t k = 0; k < f.lines.size(); ++k) {
        const size_t i = (from + k) % f.lines.size();
        const std::string l = trimmed(f.lines[i]);
        if (l.empty() || l[0] != ':') continue;
        std::string name, after;
        firstWord(std::string_view(l).substr(1), name, after);
        if (posix::equalsNoCase(name, label)) return i + 1;
    }
    return std::string::npos;
}

void BatchInterpreter::callLabel(const std::string& label, const std::vector<std::string>& params, const Io& io) {
    if (!inBatch()) {
        say(io.err, "Invalid attempt to call batch label outside of batch script.\r\n");
        setLevel(1);
        return;
    }
    const size_t at = labelLine(label);
    if (at == std::string::npos) {
        say(io.err, "The system cannot find the batch label specified - " + label.substr(1) + "\r\n");
        setLevel(1);
        return;
    }
    Frame f = frames_.back();
    f.params.assign(1, label);  // %0 is the label; %~dp0 still the batch's folder
    f.params.insert(f.params.end(), params.begin(), params.end());
    f.ownZero = true;
    f.next = at;
    f.locals = 0;
    f.io = io;
    f.io.background = nullptr;
    const size_t base = frames_.size();
    frames_.push_back(std::move(f));
    runFrames(base);
}

}  // namespace standin
