#pragma once
// Processes in Linux terms: starting a command line the way the board's
// programs expect (a DOS name or board path, batch files under our command
// interpreter, a window title and show mode, one socket handed over under its
// own descriptor number), the process list from /proc, and the routines the
// server uses to find, minimise and end what it started.
//
// Descriptors: a started program gets 0, 1 and 2 (or the ones given in
// StartOptions), the descriptors listed in StartOptions::pass under the
// number asked for, the key channel of the window it runs in (Windows.h),
// and - with inheritHandles - the descriptors this program was itself handed
// that are still open and not marked close-on-exec, as a console program
// passes its inherited handles on. Every other descriptor is closed in the
// child, whatever this program inherited from its own parent. The numbers
// handed over travel in the child's environment (ZELK_HANDLES) so that it can
// pass them on in its turn.
#include <QList>
#include <QString>
#include <QStringList>

namespace plat {

// The show codes of the window system, as the server's settings store them.
enum ShowCode : int {
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_SHOWMAXIMIZED = 3,
    SW_SHOWNOACTIVATE = 4,
    SW_SHOW = 5,
    SW_MINIMIZE = 6,
    SW_SHOWMINNOACTIVE = 7,
    SW_SHOWNA = 8,
    SW_RESTORE = 9,
};

// One descriptor handed to a started program: `fd` of this program becomes
// `childFd` there (-1: the same number).
struct FdPass {
    int fd = -1;
    int childFd = -1;
};

enum class ConsoleMode {
    Auto,    // a new window unless this program runs in one itself
    New,     // always a new window (START without /B)
    Shared,  // run in this program's window (a batch line, START /B)
};

struct StartOptions {
    // The program and its arguments as one line, the way the board writes
    // them: "NETCOM.EXE /N3 /H7 BBS.EXE 3", "MOPPER.EXE /DAILY"; a program or
    // batch file started by its path is given by commandLineFor.
    QString commandLine;
    // Title of a new window; empty gives the program text of the command line.
    QString title;
    int show = SW_SHOWNORMAL;
    ConsoleMode console = ConsoleMode::Auto;
    // Pass on the descriptors this program was handed (see above).
    bool inheritHandles = false;
    QList<FdPass> pass;
    // Working folder (board path or host path); empty: this program's.
    QString workDir;
    // "NAME=value" entries added to (or replacing in) this program's environment.
    QStringList environment;
    // Descriptors for the standard handles; -1: a new window gets /dev/null for
    // input and its window's screen file for output, a shared window keeps
    // this program's.
    int stdinFd = -1;
    int stdoutFd = -1;
    int stderrFd = -1;
};

struct StartedProcess {
    qint64 pid = 0;
    quint32 window = 0;  // handle of the new window; 0 when it shares one
    QString error;       // why nothing was started
    bool ok() const { return pid > 0; }
};

// The command line that starts a program or batch file by its path (a board
// path or a host path), with the arguments after it: the path in double
// quotes, so that a blank or one of the command interpreter's characters in
// a folder's name never splits it. Every start by a path goes through here.
QString commandLineFor(const QString& path, const QString& arguments = {});

// Starts the command line. A program whose file ends in .BAT or .CMD runs as
// "CMD.EXE /C <command line>" under our command interpreter. The started
// program is a child of this one; it is reaped when it ends (see reapChildren).
StartedProcess startProcess(const StartOptions& options);

// Waits for a child started here to end; its exit code (128 + signal when a
// signal ended it), or -1 when it did not end within timeoutMs (-1: no limit)
// or is not a child of this program.
int waitProcess(qint64 pid, int timeoutMs = -1);

// Collects every child started here that has ended, so none stays a zombie.
// Runs by itself from the event loop when there is one; call it where there
// is none.
void reapChildren();

// The exit code of a child started here that has ended and been reaped;
// -1 while it runs or when unknown.
int childExitCode(qint64 pid);

// A command line split into words: blanks separate, double quotes group
// (and are dropped), backslashes are ordinary characters.
QStringList splitCommandLine(const QString& line);

// The host file of a program named in a command line. A name with a folder or
// drive resolves through the board's path rules; a bare name is looked up in
// the current folder, then next to the running program (or in ZELK_BIN), then
// along PATH. Letter case does not matter; a name without extension also
// matches .COM, .EXE, .BAT and .CMD, in that order. Empty when not found.
QString findProgram(const QString& name);

// The folder of the running program's siblings: ZELK_BIN when set, else the
// running program's own folder.
QStringList programFolders();
// Names the folder of the running program's siblings when the program is
// kept in a folder of its own below them.
void setSiblingsFolder(const QString& folder);

// ---- the process list ------------------------------------------------------

struct ProcessEntry {
    qint64 pid = 0;
    qint64 ppid = 0;
    QString exeName;  // executable file name without folder ("CMD.EXE", "sleep")
};

// Every process visible in /proc. False when /proc cannot be read.
bool processSnapshot(QList<ProcessEntry>& out);

qint64 currentProcessId();

// The process's start time (clock ticks after boot, field 22 of
// /proc/<pid>/stat); 0 when there is no such process.
quint64 processStartTime(qint64 pid);

// True while the process exists and has not ended (a zombie has ended).
bool isProcessAlive(qint64 pid);

// True while the process that started at `startTime` is alive: a pid that
// was given to another process since does not count.
bool isSameProcessAlive(qint64 pid, quint64 startTime);

}  // namespace plat

// ---- the process helpers the programs call by name -------------------------

// The id of the process that owns a window; 0 for an invalid handle.
qint32 GetWindowProcessId(qint32 window);

// True when a running process has that executable file name (trimmed, letter
// case ignored); False for an empty name.
bool IsProcessRunning(const QString& exeName);

// This program's resident memory and private memory in kilobytes; 0 when the
// figure cannot be read.
double GetWorkingSetKB();
double GetPageFileKB();

// The first window of the process in window order; 0 when it has none.
qint32 FindProcessWindow(qint32 pid);

// Ends every descendant of pid and unless `spare` pid itself; when pid leads
// a session (a program started with a window of its own), every process of
// that session too. The whole tree is stopped first and only then ended, so
// no process of it sees another end and goes on (an interpreter never runs
// the rest of its batch file); a spared pid is stopped with it and then
// continued. 1 when afterwards no process of the tree (but a spared pid) is
// alive - a process already gone counts as ended - and 0 otherwise, and for
// pid 0.
qint32 KillProcessTree(qint32 pid, bool spare);

// Minimises the window of every child of `parent` whose executable name
// matches (trimmed, letter case ignored). 1 for every parent other than 0.
qint32 MinimizeChildWindow(qint32 parent, const QString& exeName);

// The text before the first character 0, or the whole text.
QString TrimNull(const QString& text);
