#include "platform/posix/Process.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "platform/posix/AtomicFile.h"
#include "platform/posix/Path.h"
#include "platform/posix/Windows.h"

extern char** environ;

namespace plat::posix {
namespace {

bool isBatchFile(std::string_view hostPath) {
    return endsWithNoCase(hostPath, ".BAT") || endsWithNoCase(hostPath, ".CMD");
}

bool hasFolder(std::string_view name) {
    return name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
           (name.size() >= 2 && name[1] == ':');
}

bool hasExtension(std::string_view name) {
    const size_t slash = name.find_last_of("/\\");
    const size_t dot = name.rfind('.');
    return dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
}

// The file a board path or a folder-and-name names, letter case ignored.
std::string existingFile(std::string_view path) {
    std::string host, error;
    if (!resolveDosPath(path, host, error)) return {};
    return isFile(host) ? host : std::string();
}

std::string fileWithExtensions(const std::string& path) {
    std::string f = existingFile(path);
    if (!f.empty()) return f;
    if (hasExtension(path)) return {};
    for (const char* ext : {".COM", ".EXE", ".BAT", ".CMD"}) {
        f = existingFile(path + ext);
        if (!f.empty()) return f;
    }
    return {};
}

std::string searchFolders(const std::string& name, const std::vector<std::string>& folders) {
    for (const std::string& dir : folders) {
        // A relative folder is looked in nowhere when the current folder
        // cannot be read.
        std::string folder, error;
        if (!absoluteHostPath(dir, folder, error)) continue;
        const std::string f = fileWithExtensions(folder + '/' + name);
        if (!f.empty()) return f;
    }
    return {};
}

// The first word of a command line and the untouched rest after it.
void splitFirst(std::string_view line, std::string& first, std::string& rest) {
    const std::string s = trimmed(line);
    size_t i = 0;
    bool quoted = false;
    first.clear();
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && isBlank(c)) break;
        first += c;
    }
    rest = s.substr(i);
}

// A path as one word of the command interpreter's line, read back exactly:
// in double quotes, each "%" outside them behind a caret, so that no
// variable is put in its place ("C:\A%B" -> "C:\A"^%"B").
std::string interpreterWord(std::string_view path) {
    std::string out = "\"";
    for (const char c : path) out += c == '%' ? std::string("\"^%\"") : std::string(1, c);
    return out + '"';
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::vector<std::string> split(std::string_view s, char sep) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i <= s.size()) {
        const size_t at = std::min(s.find(sep, i), s.size());
        if (at > i) out.emplace_back(s.substr(i, at - i));
        i = at + 1;
    }
    return out;
}

// ---- children ----------------------------------------------------------------

int exitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// The children started here, collected as they end: by an event loop when
// the program has one (see ChildHooks), otherwise by reapChildren and
// waitProcess.
class Reaper {
public:
    static Reaper& instance() {
        static Reaper r;
        return r;
    }

    ChildHooks hooks;

    void add(long pid) {
        int pidfd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
        if (pidfd >= 0) ::fcntl(pidfd, F_SETFD, FD_CLOEXEC);
        children_[pid] = pidfd;
        if (hooks.added) hooks.added(pid, pidfd);
    }

    bool has(long pid) const { return children_.count(pid) > 0; }

    bool collect(long pid) {
        if (!has(pid)) return false;
        int status = 0;
        const pid_t r = ::waitpid(pid_t(pid), &status, WNOHANG);
        if (r == 0) return false;
        remember(pid, r == pid_t(pid) ? exitCodeOf(status) : -1);
        return true;
    }

    void collectAll() {
        std::vector<long> pids;
        for (const auto& c : children_) pids.push_back(c.first);
        for (long pid : pids) collect(pid);
    }

    int wait(long pid, int timeoutMs) {
        if (!has(pid)) return exitCode(pid);
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
        const int pidfd = children_[pid];
        for (;;) {
            if (timeoutMs < 0 && pidfd < 0) {
                int status = 0;
                pid_t r;
                do {
                    r = ::waitpid(pid_t(pid), &status, 0);
                } while (r < 0 && errno == EINTR);
                remember(pid, r == pid_t(pid) ? exitCodeOf(status) : -1);
                return exitCode(pid);
            }
            if (collect(pid)) return exitCode(pid);
            const long long left = timeoutMs < 0 ? -1
                : std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (timeoutMs >= 0 && left <= 0) return -1;
            if (pidfd >= 0) {
                pollfd p{pidfd, POLLIN, 0};
                ::poll(&p, 1, left < 0 ? -1 : int(std::min<long long>(left, 1000)));
            } else {
                const timespec ts{0, 2 * 1000 * 1000};
                ::nanosleep(&ts, nullptr);
            }
        }
    }

    int exitCode(long pid) const {
        const auto it = exitCodes_.find(pid);
        return it == exitCodes_.end() ? -1 : it->second;
    }

private:
    void remember(long pid, int code) {
        const auto it = children_.find(pid);
        const int pidfd = it->second;
        children_.erase(it);
        if (hooks.collected) hooks.collected(pid);
        if (pidfd >= 0) ::close(pidfd);
        if (exitCodes_.size() > 4096) exitCodes_.clear();
        exitCodes_[pid] = code;
    }

    std::unordered_map<long, int> children_;  // pid -> its process descriptor
    std::unordered_map<long, int> exitCodes_;
};

// ---- the child side of a start -------------------------------------------------

// One descriptor to place in the child: `from` (this program's) becomes `to`.
struct Placement {
    int from;
    int to;
};

// Everything the child needs, prepared before the child is made: in it only
// calls that are safe between fork and exec are made.
struct ChildPlan {
    std::vector<Placement> placements;  // every descriptor not placed is closed
    std::vector<int> lifted;            // room for the lifted copies, one per placement
    bool newSession = false;
    std::string workDir;
    std::string program;
    std::vector<std::string> args;
    std::vector<std::string> env;
    int statusFd = -1;
    long maxFd = 1024;
};

[[noreturn]] void childFail(int statusFd) {
    const int e = errno;
    ssize_t n;
    do {
        n = ::write(statusFd, &e, sizeof e);
    } while (n < 0 && errno == EINTR);
    ::_exit(127);
}

// Runs in the child, which shares this program's memory until it runs its
// own program (vfork), with every signal blocked: each handler of ours is
// put aside before the signals are let in, so none runs in the child.
[[noreturn]] void runChild(ChildPlan& plan, char* const* argv, char* const* envp) {
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction now;
        if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN)
            ::sigaction(sig, &dfl, nullptr);
    }
    ::sigaction(SIGPIPE, &dfl, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (plan.newSession) ::setsid();

    // Lift every source above the numbers the child will use, so placing one
    // never overwrites another still to be placed.
    int floor = 3;
    for (const Placement& p : plan.placements) floor = std::max({floor, p.from + 1, p.to + 1});
    floor = std::max(floor, plan.statusFd + 1);
    int statusFd = ::fcntl(plan.statusFd, F_DUPFD_CLOEXEC, floor);
    if (statusFd < 0) childFail(plan.statusFd);
    // (No allocation here: the room was made before the child was made.)
    int* lifted = plan.lifted.data();
    for (size_t i = 0; i < plan.placements.size(); ++i) {
        lifted[i] = ::fcntl(plan.placements[i].from, F_DUPFD_CLOEXEC, floor);
        if (lifted[i] < 0) childFail(statusFd);
    }
    if (::syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */) != 0)
        for (int fd = 3; fd < plan.maxFd; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    for (size_t i = 0; i < plan.placements.size(); ++i)
        if (::dup2(lifted[i], plan.placements[i].to) < 0) childFail(statusFd);
    if (!plan.workDir.empty() && ::chdir(plan.workDir.c_str()) != 0) childFail(statusFd);
    ::execve(plan.program.c_str(), argv, envp);
    childFail(statusFd);
}

// The descriptors this program was handed by the program that started it.
std::vector<int> inheritedHandles() {
    std::vector<int> out;
    for (const std::string& t : split(env("ZELK_HANDLES"), ',')) {
        long fd = 0;
        if (toInt(t, fd) && fd > 2 && fd <= INT_MAX) out.push_back(int(fd));
    }
    return out;
}

bool contains(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// This program's environment, to be changed for a child.
class Environment {
public:
    Environment() : vars_(environmentMap()) {}
    void insert(const std::string& name, const std::string& value) { vars_[name] = value; }
    void remove(const std::string& name) { vars_.erase(name); }
    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        for (const auto& [k, v] : vars_) out.push_back(k + '=' + v);
        return out;
    }

private:
    std::map<std::string, std::string> vars_;
};

}  // namespace

std::map<std::string, std::string> environmentMap() {
    std::map<std::string, std::string> out;
    for (char** e = environ; e && *e; ++e) {
        const std::string kv = *e;
        const size_t eq = kv.find('=');
        if (eq != std::string::npos) out[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    return out;
}

namespace {

// The names of this program's variables that are `name` but for letter
// case, the exact one first.
std::vector<std::string> namesakes(std::string_view name) {
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view kv = *e;
        const std::string_view n = kv.substr(0, kv.find('='));
        if (n.size() == kv.size() || !equalsNoCase(n, name)) continue;
        if (n == name) out.insert(out.begin(), std::string(n));
        else out.emplace_back(n);
    }
    return out;
}

}  // namespace

bool environmentVariable(std::string_view name, std::string& value) {
    const std::vector<std::string> names = namesakes(name);
    if (names.empty()) return false;
    value = env(names.front().c_str());
    return true;
}

void setEnvironmentVariable(std::string_view name, std::string_view value) {
    if (name.empty() || name.find('=') != std::string_view::npos) return;
    std::vector<std::string> names = namesakes(name);
    const std::string kept = names.empty() ? std::string(name) : names.front();
    for (size_t k = value.empty() ? 0 : 1; k < names.size(); ++k) ::unsetenv(names[k].c_str());
    if (!value.empty()) ::setenv(kept.c_str(), std::string(value).c_str(), 1);
}

bool toInt(std::string_view text, long& out) {
    const std::string s = trimmed(text);
    if (s.empty()) return false;
    size_t i = s[0] == '+' || s[0] == '-' ? 1 : 0;
    if (i == s.size()) return false;
    for (size_t k = i; k < s.size(); ++k)
        if (s[k] < '0' || s[k] > '9') return false;
    errno = 0;
    const long v = std::strtol(s.c_str(), nullptr, 10);
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    out = v;
    return true;
}

// ---- starting ------------------------------------------------------------------

std::vector<std::string> splitCommandLine(std::string_view line) {
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false;
    bool any = false;
    for (const char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
            continue;
        }
        if (!quoted && isBlank(c)) {
            if (any) out.push_back(cur);
            cur.clear();
            any = false;
            continue;
        }
        cur += c;
        any = true;
    }
    if (any) out.push_back(cur);
    return out;
}

namespace {
// Set by a program kept in a folder of its own below its siblings.
std::string g_siblingsFolder;
}  // namespace

void setSiblingsFolder(std::string folder) { g_siblingsFolder = std::move(folder); }

std::vector<std::string> programFolders() {
    std::vector<std::string> out;
    const std::string bin = env("ZELK_BIN");
    if (!bin.empty()) out.push_back(bin);
    std::string own = g_siblingsFolder;
    char buf[PATH_MAX];
    if (own.empty()) {
        const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n > 0) {
            own.assign(buf, size_t(n));
            const size_t slash = own.rfind('/');
            own = slash == 0 ? "/" : own.substr(0, slash);
        }
    }
    if (!own.empty() && std::find(out.begin(), out.end(), own) == out.end()) out.push_back(own);
    return out;
}

std::vector<std::string> programPath(std::string_view value) {
    std::vector<std::string> out;
    for (std::string entry : split(value, ';')) {
        entry.erase(std::remove(entry.begin(), entry.end(), '"'), entry.end());
        size_t start = 0;
        for (size_t i = 0; i <= entry.size(); ++i) {
            const char letter = char(entry[start] | 0x20);
            const bool drive = i == start + 1 && letter >= 'a' && letter <= 'z';
            if (i < entry.size() && (entry[i] != ':' || drive)) continue;
            const std::string folder = trimmed(std::string_view(entry).substr(start, i - start));
            if (!folder.empty()) out.push_back(folder);
            start = i + 1;
        }
    }
    return out;
}

std::string findProgram(std::string_view name) {
    const std::string n = trimmed(name);
    if (n.empty()) return {};
    if (hasFolder(n)) return fileWithExtensions(n);
    std::vector<std::string> folders;
    folders.push_back(".");  // the current folder first, as DOS looks
    for (std::string& f : programFolders()) folders.push_back(std::move(f));
    std::string found = searchFolders(n, folders);
    // PATH's folders are the batch's: each through the board's path rule,
    // so ".." stops at its drive's root as everywhere else.
    std::string path;
    if (found.empty() && environmentVariable("PATH", path)) {
        for (const std::string& folder : programPath(path)) {
            std::string host, error;
            if (!resolveDosPath(folder, host, error) || !isDir(host)) continue;
            found = fileWithExtensions(joined(host, n));
            if (!found.empty()) break;
        }
    }
    return found;
}

uint32_t currentWindow() {
    long w = 0;
    return toInt(env("ZELK_WINDOW"), w) && w >= 0 ? uint32_t(w) : 0;
}

int keyChannelFd() {
    long fd = 0;
    if (!toInt(env("ZELK_KEYS"), fd) || fd < 0) return -1;
    return ::fcntl(int(fd), F_GETFD) >= 0 ? int(fd) : -1;
}

Started startProcess(const StartOptions& o) {
    Started result;
    std::string first, rest;
    splitFirst(o.commandLine, first, rest);
    if (first.empty()) {
        result.error = "empty command line";
        return result;
    }
    const std::string program = findProgram(first);
    if (program.empty()) {
        result.error = "program not found: " + first;
        return result;
    }

    ChildPlan plan;
    if (isBatchFile(program)) {
        const std::string cmd = searchFolders("CMD.EXE", programFolders());
        if (cmd.empty()) {
            result.error = "CMD.EXE not found next to the program";
            return result;
        }
        // A batch named relative to here must still be found from the new
        // working folder.
        const std::string& batch = !o.workDir.empty() && !hasFolder(first) ? program : first;
        plan.program = cmd;
        // In quotes of their own, as the system hands a batch to its
        // interpreter: /C takes off the first and the last.
        plan.args = {cmd, "/C", '"' + interpreterWord(batch) + rest + '"'};
    } else if (equalsNoCase(fileName(program), "CMD.EXE")) {
        // The interpreter reads its command as one line, quotes and all.
        plan.program = program;
        plan.args = {program};
        std::string line = trimmed(rest);
        while (!line.empty() && line[0] == '/') {
            std::string sw, after;
            splitFirst(line, sw, after);
            plan.args.push_back(sw);
            line = trimmed(after);
            if (equalsNoCase(sw, "/C") || equalsNoCase(sw, "/K")) break;
        }
        if (!line.empty()) plan.args.push_back(line);
    } else {
        plan.program = program;
        plan.args = {program};
        for (std::string& a : splitCommandLine(rest)) plan.args.push_back(std::move(a));
    }

    if (!o.workDir.empty()) {
        std::string wd, error;
        if (!resolveDosPath(o.workDir, wd, error) || !isDir(wd)) {
            result.error = "working folder not found: " + o.workDir;
            return result;
        }
        plan.workDir = wd;
    }

    const uint32_t ownWindow = currentWindow();
    const int ownKeys = keyChannelFd();
    const bool newWindow = o.newWindow || (o.autoWindow && ownWindow == 0);

    Environment env;
    std::vector<int> toClose;  // this program's copies, closed after the start
    uint32_t window = 0;
    int keyFd = -1;
    if (newWindow) {
        window = createWindow(keyFd, result.error);
        if (!window) return result;
        toClose.push_back(keyFd);
        env.insert("ZELK_WINDOW", std::to_string(window));
        env.insert("ZELK_KEYS", std::to_string(keyFd));
        plan.newSession = true;
    } else if (ownKeys >= 0) {
        keyFd = ownKeys;
    } else {
        env.remove("ZELK_WINDOW");
        env.remove("ZELK_KEYS");
    }
    for (const std::string& kv : o.environment) {
        const size_t eq = kv.find('=');
        if (eq != std::string::npos && eq > 0) env.insert(kv.substr(0, eq), kv.substr(eq + 1));
    }
    auto fail = [&](const std::string& why) {
        for (int fd : toClose) ::close(fd);
        if (window) discardWindow(window);
        result = Started{};
        result.error = why;
        return result;
    };

    // Standard handles.
    int stdFds[3] = {o.stdinFd, o.stdoutFd, o.stderrFd};
    if (newWindow) {
        if (stdFds[0] < 0) {
            stdFds[0] = openNullDevice(O_RDONLY);
            toClose.push_back(stdFds[0]);
        }
        if (stdFds[1] < 0 || stdFds[2] < 0) {
            const std::string scr = screenFile(window);
            // The new window's screen, made anew at its name: never
            // through what stands there.
            const int fd = makeOwnFile(scr);
            if (fd >= 0) ::fcntl(fd, F_SETFL, O_APPEND);
            toClose.push_back(fd);
            if (stdFds[1] < 0) stdFds[1] = fd;
            if (stdFds[2] < 0) stdFds[2] = fd;
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (stdFds[i] < 0) stdFds[i] = i;  // keep this program's own
        if (::fcntl(stdFds[i], F_GETFD) < 0) continue;  // a closed standard handle stays closed in the child
        plan.placements.push_back({stdFds[i], i});
    }
    std::vector<int> handed;  // what the child may pass on in its turn
    for (const FdPass& p : o.pass) {
        const int to = p.childFd >= 0 ? p.childFd : p.fd;
        if (::fcntl(p.fd, F_GETFD) < 0) return fail("descriptor " + std::to_string(p.fd) + " is not open");
        if (to <= 2 || to == keyFd || contains(handed, to))
            return fail("descriptor " + std::to_string(to) + " is taken in the child");
        plan.placements.push_back({p.fd, to});
        handed.push_back(to);
    }
    if (o.inheritHandles) {
        for (int fd : inheritedHandles()) {
            const int flags = ::fcntl(fd, F_GETFD);
            if (flags < 0 || (flags & FD_CLOEXEC) || fd == keyFd || contains(handed, fd)) continue;
            plan.placements.push_back({fd, fd});
            handed.push_back(fd);
        }
    }
    if (keyFd >= 0) plan.placements.push_back({keyFd, keyFd});
    std::string handedText;
    for (int fd : handed) handedText += (handedText.empty() ? "" : ",") + std::to_string(fd);
    if (handed.empty()) env.remove("ZELK_HANDLES");
    else env.insert("ZELK_HANDLES", handedText);
    plan.lifted.assign(plan.placements.size(), -1);
    plan.env = env.entries();
    plan.maxFd = std::min<long>(::sysconf(_SC_OPEN_MAX), 65536);

    int status[2];
    if (::pipe2(status, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
    plan.statusFd = status[1];

    std::vector<char*> argv, envp;
    for (std::string& s : plan.args) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (std::string& s : plan.env) envp.push_back(s.data());
    envp.push_back(nullptr);

    // The child borrows this program's memory until it runs its program
    // instead of copying it: copying a large program's memory map would hold
    // up every start (a node start among them) by milliseconds.
    sigset_t all, mask;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &mask);
    const pid_t pid = ::vfork();
    if (pid == 0) runChild(plan, argv.data(), envp.data());
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    ::close(status[1]);
    if (pid < 0) {
        ::close(status[0]);
        return fail(std::string("fork: ") + std::strerror(forkError));
    }
    int childErrno = 0;
    ssize_t n;
    do {
        n = ::read(status[0], &childErrno, sizeof childErrno);
    } while (n < 0 && errno == EINTR);
    ::close(status[0]);
    if (n == ssize_t(sizeof childErrno)) {
        int st = 0;
        ::waitpid(pid, &st, 0);
        return fail("cannot run " + program + ": " + std::strerror(childErrno));
    }

    Reaper::instance().add(pid);
    if (window) attachWindow(window, pid, o.title.empty() ? first : o.title, o.show);
    for (int fd : toClose) ::close(fd);
    result.pid = pid;
    result.window = window;
    return result;
}

void setChildHooks(const ChildHooks& hooks) { Reaper::instance().hooks = hooks; }

int waitProcess(long pid, int timeoutMs) { return Reaper::instance().wait(pid, timeoutMs); }

void reapChildren() { Reaper::instance().collectAll(); }

int childExitCode(long pid) { return Reaper::instance().exitCode(pid); }

bool collectChild(long pid) { return Reaper::instance().collect(pid); }

// ---- the process list ------------------------------------------------------------

bool readStat(long pid, std::vector<std::string>& fields) {
    std::string all;
    if (!readWholeFile("/proc/" + std::to_string(pid) + "/stat", all)) return false;
    const size_t close = all.rfind(')');
    if (close == std::string::npos || close + 2 > all.size()) return false;
    fields.clear();
    // Split on single blanks, as the kernel writes them.
    size_t i = close + 2;
    while (i <= all.size()) {
        const size_t at = std::min(all.find(' ', i), all.size());
        fields.push_back(all.substr(i, at - i));
        i = at + 1;
    }
    return fields.size() > 19;
}

uint64_t processStartTime(long pid) {
    if (pid <= 0) return 0;
    std::vector<std::string> f;
    if (!readStat(pid, f)) return 0;
    return std::strtoull(f[19].c_str(), nullptr, 10);
}

bool isProcessAlive(long pid) {
    if (pid <= 0) return false;
    if (Reaper::instance().has(pid)) Reaper::instance().collect(pid);
    std::vector<std::string> f;
    if (!readStat(pid, f)) return false;
    return f[0] != "Z" && f[0] != "X" && f[0] != "x";
}

bool isSameProcessAlive(long pid, uint64_t startTime) {
    if (!isProcessAlive(pid)) return false;
    return startTime == 0 || processStartTime(pid) == startTime;
}

// ---- ending a tree ------------------------------------------------------------------

namespace {

// One process of a tree being ended, held by a process descriptor so that a
// signal never reaches another process that was given the same id meanwhile.
struct Member {
    long pid = 0;
    int pidfd = -1;  // -1: no descriptor (signals go by id)
};

// What the kill reads of a process: its parent, session, state and start.
struct ProcState {
    long pid = 0;
    long ppid = 0;
    long session = 0;
    char state = '?';
    uint64_t start = 0;
};

bool readProcState(long pid, ProcState& s) {
    std::vector<std::string> f;
    if (!readStat(pid, f)) return false;
    s.pid = pid;
    s.state = f[0].empty() ? '?' : f[0][0];
    s.ppid = std::strtol(f[1].c_str(), nullptr, 10);
    s.session = std::strtol(f[3].c_str(), nullptr, 10);
    s.start = std::strtoull(f[19].c_str(), nullptr, 10);
    return true;
}

std::vector<ProcState> processStates() {
    std::vector<ProcState> out;
    for (const std::string& n : folderNames("/proc")) {
        char* end = nullptr;
        const long pid = std::strtol(n.c_str(), &end, 10);
        ProcState s;
        if (*end == '\0' && pid > 0 && readProcState(pid, s)) out.push_back(s);  // else ended meanwhile
    }
    return out;
}

bool ended(char state) { return state == 'Z' || state == 'X' || state == 'x'; }

void signalMember(const Member& m, int sig) {
    if (m.pidfd >= 0 && ::syscall(SYS_pidfd_send_signal, m.pidfd, sig, nullptr, 0u) == 0) return;
    if (m.pidfd < 0) ::kill(pid_t(m.pid), sig);
}

// True once the member has ended (a zombie has).
bool memberGone(const Member& m) {
    if (m.pidfd >= 0) {
        pollfd p{m.pidfd, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }
    ProcState s;
    return !readProcState(m.pid, s) || ended(s.state);
}

// True once the member can run no more: stopped or ended.
bool memberHalted(const Member& m, uint64_t start) {
    if (memberGone(m)) return true;
    ProcState s;
    if (!readProcState(m.pid, s) || s.start != start) return true;
    return s.state == 'T' || s.state == 't' || ended(s.state);
}

void pause2ms() {
    const timespec ts{0, 2 * 1000 * 1000};
    ::nanosleep(&ts, nullptr);
}

using Clock = std::chrono::steady_clock;

// The tree of a process, frozen: the process, its descendants and - when it
// leads a session of its own, as a program started with a window of its own
// does - every process of that session, also one whose parent has ended
// meanwhile. Each is stopped as soon as it is found; the list is walked again
// once every process found is seen stopped, until a walk finds no new one.
// A stopped process starts nothing and runs no further line, so when the tree
// is then ended nothing in it has gone on: an interpreter never sees its
// program end and goes on to the next line of its batch file.
class FrozenTree {
public:
    explicit FrozenTree(long root) : root_(root) {
        ProcState s;
        if (readProcState(root, s) && !ended(s.state)) {
            leadsSession_ = s.session == root;
            add(s);
        }
        // Enough for a process to be scheduled and stop on a loaded machine;
        // one that cannot stop (held in the kernel) is ended unstopped.
        const auto deadline = Clock::now() + std::chrono::milliseconds(5000);
        for (;;) {
            while (!allHalted() && Clock::now() < deadline) pause2ms();
            if (!addNewcomers()) break;
            // Past the limit what is found by now is ended, stopped or not:
            // the walk never goes on for ever.
            if (Clock::now() >= deadline) break;
        }
    }
    ~FrozenTree() {
        for (const Member& m : members_)
            if (m.pidfd >= 0) ::close(m.pidfd);
    }
    FrozenTree(const FrozenTree&) = delete;
    FrozenTree& operator=(const FrozenTree&) = delete;

    // Ends every process of the tree but the root when it is spared; a spared
    // root runs on.
    void end(bool spareRoot) {
        for (const Member& m : members_)
            if (!(spareRoot && m.pid == root_)) signalMember(m, SIGKILL);
        if (spareRoot)
            for (const Member& m : members_)
                if (m.pid == root_) signalMember(m, SIGCONT);
    }

    // True once every ended process of the tree is gone.
    bool endedAll(bool spareRoot) const {
        for (const Member& m : members_)
            if (!(spareRoot && m.pid == root_) && !memberGone(m)) return false;
        return true;
    }

private:
    void add(const ProcState& s) {
        known_.insert(s.pid);
        // This program never stops or ends itself this way; it is a parent
        // of the tree only when it is the root itself.
        if (s.pid == self_) {
            if (self_ == root_) parents_.insert(self_);
            return;
        }
        Member m;
        m.pid = s.pid;
        m.pidfd = int(::syscall(SYS_pidfd_open, pid_t(s.pid), 0));
        if (m.pidfd >= 0) {
            ::fcntl(m.pidfd, F_SETFD, FD_CLOEXEC);
            // The descriptor holds the process that was read only when the
            // id still names it now.
            ProcState again;
            if (!readProcState(s.pid, again) || again.start != s.start) {
                ::close(m.pidfd);
                return;
            }
        } else if (errno == ESRCH) {
            return;  // ended meanwhile
        }
        signalMember(m, SIGSTOP);
        members_.push_back(m);
        starts_.push_back(s.start);
        parents_.insert(s.pid);
    }

    bool allHalted() const {
        for (size_t i = 0; i < members_.size(); ++i)
            if (!memberHalted(members_[i], starts_[i])) return false;
        return true;
    }

    // Stops the processes of the tree not seen before; false when there were none.
    bool addNewcomers() {
        const std::vector<ProcState> all = processStates();
        bool grew = false;
        for (bool more = true; more;) {
            more = false;
            for (const ProcState& s : all) {
                if (known_.count(s.pid) || ended(s.state)) continue;
                // A child of a stopped process of the tree: a stopped process
                // cannot end, so its id still names it. (An id merely seen
                // may belong to another process by now.)
                if (!parents_.count(s.ppid) && !(leadsSession_ && s.session == root_)) continue;
                add(s);
                more = grew = true;
            }
        }
        return grew;
    }

    long root_;
    long self_ = ::getpid();
    bool leadsSession_ = false;
    std::set<long> known_;    // every process looked at
    std::set<long> parents_;  // the stopped ones (and this program when it is the root)
    std::vector<Member> members_;
    std::vector<uint64_t> starts_;
};

}  // namespace

namespace {

// The processes of the system as endDescendantsNow reads them, kept in
// fixed room: nothing is allocated in a signal handler.
struct Seen {
    pid_t pid, ppid, pgrp;
    bool ours;
};
constexpr int kMostSeen = 65536;
Seen g_seen[kMostSeen];

// A whole number at `p` (up to `end`); the position after it.
const char* readNumber(const char* p, const char* end, long& out) {
    while (p < end && *p == ' ') ++p;
    bool negative = p < end && *p == '-';
    if (negative) ++p;
    long v = 0;
    while (p < end && *p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0');
    out = negative ? -v : v;
    return p;
}

// The parent and group of `pid` from /proc/<pid>/stat ("pid (name) S ppid
// pgrp ..."; the name may hold blanks and parentheses: the last ')' ends it).
bool readParentAndGroup(const char* pidText, pid_t& ppid, pid_t& pgrp) {
    char path[64] = "/proc/";
    size_t at = 6;
    for (const char* c = pidText; *c && at + 6 < sizeof path; ++c) path[at++] = *c;
    for (const char* c = "/stat"; *c; ++c) path[at++] = *c;
    path[at] = 0;
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[512];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    if (n <= 0) return false;
    const char* end = buf + n;
    const char* close = nullptr;
    for (const char* c = buf; c < end; ++c)
        if (*c == ')') close = c;
    if (!close || close + 4 >= end) return false;
    const char* p = close + 2;  // the state
    while (p < end && *p != ' ') ++p;
    long parent = 0, group = 0;
    p = readNumber(p, end, parent);
    readNumber(p, end, group);
    ppid = pid_t(parent);
    pgrp = pid_t(group);
    return true;
}

// Reads every process of /proc into g_seen; how many.
int readProcesses() {
    const int dir = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return 0;
    int count = 0;
    alignas(8) char buf[8192];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, dir, buf, sizeof buf);
        if (n <= 0) break;
        for (long off = 0; off < n;) {
            const auto* d = reinterpret_cast<const struct dirent64*>(buf + off);
            off += d->d_reclen;
            if (d->d_name[0] < '1' || d->d_name[0] > '9' || count >= kMostSeen) continue;
            long pid = 0;
            readNumber(d->d_name, d->d_name + 20, pid);
            pid_t ppid = 0, pgrp = 0;
            if (readParentAndGroup(d->d_name, ppid, pgrp)) g_seen[count++] = Seen{pid_t(pid), ppid, pgrp, false};
        }
    }
    ::close(dir);
    return count;
}

}  // namespace

void endDescendantsNow() {
    const pid_t self = ::getpid();
    const pid_t ownGroup = ::getpgrp();
    // Twice: a program that started another while the first pass read
    // /proc is found by the second.
    for (int pass = 0; pass < 2; ++pass) {
        const int count = readProcesses();
        for (bool more = true; more;) {
            more = false;
            for (int i = 0; i < count; ++i) {
                if (g_seen[i].ours) continue;
                bool below = g_seen[i].ppid == self;
                for (int k = 0; !below && k < count; ++k)
                    below = g_seen[k].ours && g_seen[k].pid == g_seen[i].ppid;
                if (below) g_seen[i].ours = more = true;
            }
        }
        for (int i = 0; i < count; ++i) {
            if (!g_seen[i].ours) continue;
            ::kill(g_seen[i].pid, SIGKILL);
            if (g_seen[i].pgrp == g_seen[i].pid && g_seen[i].pgrp != ownGroup) ::kill(-g_seen[i].pgrp, SIGKILL);
        }
    }
}

int killProcessTree(long pid, bool spare) {
    if (pid <= 0) return 0;
    FrozenTree tree(pid);
    tree.end(spare);
    const auto deadline = Clock::now() + std::chrono::milliseconds(10000);
    for (;;) {
        reapChildren();
        if (tree.endedAll(spare)) return 1;
        if (Clock::now() >= deadline) return 0;
        pause2ms();
    }
}

}  // namespace plat::posix
