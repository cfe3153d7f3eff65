#pragma once
// The shell's "Open" and the plain process start, as the console's menus,
// the startup programs, the shortcuts, the file triggers and the updater use
// them.
//
// "Open" of a program (a file ending in .EXE, .COM, .BAT or .CMD, or an
// executable file without extension) starts it with the parameters as its
// arguments, in a window of its own with the given show code. Anything else
// (a document, a web address) goes to the document opener, which hands it
// to the desktop (the program registered for its type, the web browser).
// Nothing here waits for what it started.
#include <QString>
#include <functional>

namespace shell {

struct Opened {
    qint64 pid = 0;   // the started program; 0 when a document was handed on
    bool ok = false;  // false: nothing was started or handed on
    QString error;    // why not
};

// Opens a document or web address, with the parameters a program would get;
// true when it was handed on.
using DocumentOpener = std::function<bool(const QString& target, const QString& parameters)>;
// Replaces the document opener (tests record instead); an empty one puts the
// desktop's back.
void setDocumentOpener(DocumentOpener opener);

// True for "http:", "https:", "mailto:" and the like (not a drive letter).
bool isWebAddress(const QString& target);

// The shell's "Open" of `file` (a board path, relative to the current
// directory, or a web address) with `parameters`, in `workDir` (empty: the
// current directory), shown with a show code of Process.h.
Opened open(const QString& file, const QString& parameters, const QString& workDir, int show);

// "notepad.exe" with a file as its parameter: Notepad where there is one,
// else the desktop's editor for the file.
Opened openInNotepad(const QString& dosPath);

// Starts the program `program` (a board path naming an existing file) with
// `parameters` as its arguments, in a new window with the show code. The
// program's own path is never split at blanks, and it is never looked up
// along a search path.
Opened startProgram(const QString& program, const QString& parameters, const QString& workDir, int show);

}  // namespace shell
