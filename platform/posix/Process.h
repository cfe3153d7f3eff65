#pragma once
// Starting, waiting for and ending processes (platform/Process.h) in plain C++ and
// POSIX calls, for the programs of a node start, which link no Qt: each of
// them runs once per call, and loading Qt would cost a process start several
// times over. platform/Process.cpp answers through these. Strings are bytes in the
// system's encoding.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace plat::posix {

struct FdPass {
    int fd = -1;
    int childFd = -1;  // -1: the same number
};

// StartOptions of platform/Process.h.
struct StartOptions {
    std::string commandLine;
    std::string title;
    int show = 1;
    bool newWindow = false;      // ConsoleMode::New
    bool autoWindow = false;     // ConsoleMode::Auto: a new window unless this program has one
    bool inheritHandles = false;
    std::vector<FdPass> pass;
    std::string workDir;
    std::vector<std::string> environment;  // "NAME=value"
    int stdinFd = -1;
    int stdoutFd = -1;
    int stderrFd = -1;
};

struct Started {
    long pid = 0;
    uint32_t window = 0;
    std::string error;
    bool ok() const { return pid > 0; }
};

Started startProcess(const StartOptions& options);

// Called with each child as it is added and as it is collected, so that an
// event loop can watch its process descriptor.
struct ChildHooks {
    void (*added)(long pid, int pidfd) = nullptr;
    void (*collected)(long pid) = nullptr;
};
void setChildHooks(const ChildHooks& hooks);

int waitProcess(long pid, int timeoutMs = -1);
void reapChildren();
int childExitCode(long pid);
// True when the child started here has ended and was collected now.
bool collectChild(long pid);

std::vector<std::string> splitCommandLine(std::string_view line);
// A program by name or path: a path through the board's path rule; a bare
// name in the current folder, then beside this program (programFolders),
// then in each folder PATH names (programPath).
std::string findProgram(std::string_view name);
// The folders a PATH value names, as DOS reads it: ";" between entries,
// each a DOS path (relative to the current folder, "\X" and "C:X" forms
// included) or a host path, quotes around an entry dropped; a run of host
// folders with ":" between them, as the host's PATH is inherited, is read
// as those folders ("/usr/bin:/bin;C:\TOOLS" is three). A colon right
// after a single letter at an entry's start is its drive's.
std::vector<std::string> programPath(std::string_view value);
std::vector<std::string> programFolders();
// Names the folder of the running program's siblings when it is not the
// program's own folder; an empty name goes back to the program's own.
void setSiblingsFolder(std::string folder);

// The window this program runs in (ZELK_WINDOW), 0 for none; the descriptor
// of that window's key channel (ZELK_KEYS), -1 for none.
uint32_t currentWindow();
int keyChannelFd();

// Fields of /proc/<pid>/stat after the command name: [0] state, [1] ppid, ...
// [19] start time.
bool readStat(long pid, std::vector<std::string>& fields);
uint64_t processStartTime(long pid);
bool isProcessAlive(long pid);
// True while the process that started at `startTime` is alive: a pid that
// was given to another process since does not count (0: any start).
bool isSameProcessAlive(long pid, uint64_t startTime);

// KillProcessTree of platform/Process.h.
int killProcessTree(long pid, bool spare);

// Ends at once (SIGKILL) every process this program started and every one
// they started in turn, with the process group of each that leads one (a
// node window's session: what its programs left behind goes too). Safe in
// a signal handler: it allocates nothing and makes only system calls, the
// processes found from /proc. A process whose parent has ended already is
// found only through such a group.
void endDescendantsNow();

// This program's environment by name.
std::map<std::string, std::string> environmentMap();

// The variable `name` of this program's environment, its name read without
// regard to letter case as DOS and Windows read it: one of exactly that
// name first, else the first of another case. False when none is set. The
// program lookup reads PATH through it, the command interpreter every
// variable.
bool environmentVariable(std::string_view name, std::string& value);
// Sets the variable `name`, letter case ignored: one that is set already
// keeps its spelling ("SET path=" changes PATH) and namesakes in another
// case go; an empty value removes them all.
void setEnvironmentVariable(std::string_view name, std::string_view value);

// A whole number in a text (an optional sign and digits only, blanks
// around allowed): false when there is none.
bool toInt(std::string_view text, long& out);

}  // namespace plat::posix
