#pragma once
// The shell's "Open" verb in Linux terms.
//
// - A program (a file ending in .EXE, .COM, .BAT or .CMD, or any executable
//   file) is started through startProcess (Process.h) with the parameters as
//   its command-line tail, in a window of its own with the given show code.
//   Nothing waits for it.
// - Anything else is a document: it goes to the desktop's default
//   application for its type (xdg-open). So does a web address ("https:",
//   "mailto:" and the like - not a drive letter), which goes to the browser.
//
// Where the file is looked for: a board path or a name with a folder through
// the board's path rules (DosPath.h); a bare name in the current folder, then
// next to the running program (ZELK_BIN), then along PATH, as findProgram
// does. The board's own programs are built without their DOS extension
// ("Ferro" for FERRO.EXE): a bare DOS name that is found nowhere else is
// also matched, letter case ignored, against the programs in the programs'
// folder (findOwnProgram) by its name without the extension.
//
// "notepad.exe" with a file as its parameter is the board's way to show a
// text: where no notepad program exists, the file goes to the desktop's
// default application instead.
#include <QString>
#include <functional>

namespace plat {

struct ShellRequest {
    QString file;        // as given
    QString parameters;  // what the program gets: as given, trimmed; empty for a document
    QString givenParameters;  // as given, trimmed, also for a document (which ignores them)
    QString workDir;     // empty: the current folder
    int show = 1;        // show code (Process.h)
    QString target;      // host program or document that would be used; empty: none found
    bool document = false;  // target goes to the desktop's default application
};

struct ShellResult {
    bool ok = false;  // false: nothing was started or handed on
    qint64 pid = 0;   // the started program; 0 for a document
    QString target;   // as in ShellRequest
    QString error;    // why not
};

// The shell's "Open" of `file` with `parameters`.
ShellResult shellOpen(const QString& file, const QString& parameters = {}, const QString& workDir = {},
                      int show = 1);

// True for "http:", "https:", "mailto:" and the like (not a drive letter).
bool isWebAddress(const QString& target);

// The host file the shell would open for `file`; empty when none is found.
QString findShellTarget(const QString& file);

// One of our own programs by its DOS name ("FERRO.EXE"): the file of that
// name, or of the name without its extension, letter case ignored, in the
// programs' folder - ZELK_BIN when it is set, else the running program's
// own folder; empty when there is none.
QString findOwnProgram(const QString& dosName);

// Linux has no Notepad: a text file is shown in the sysop's editor. The
// editor is ZELK_EDITOR - a program, with arguments of its own after it
// (split as a command line, quotes and all, never handed to a shell) - and
// the host file goes to it as one more argument, blanks and all. Without
// ZELK_EDITOR the file is a document for the desktop's application for its
// type, through the shell (and its interceptor) as above. Nothing waits.
ShellResult openWithTextEditor(const QString& hostFile);

// Tests watch the shell instead of starting anything: while an interceptor
// is set, shellOpen resolves the request as usual and hands it over, and
// returns what the interceptor returns. An empty one restores the shell.
using ShellInterceptor = std::function<ShellResult(const ShellRequest&)>;
void setShellInterceptor(ShellInterceptor interceptor);
// Carries out a resolved request as shellOpen does without an interceptor,
// so that an interceptor can watch a request and still let it run.
ShellResult performShellRequest(const ShellRequest& request);

}  // namespace plat
