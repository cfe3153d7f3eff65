#pragma once
// Where the board's programs would open a text file in Notepad: the file
// opens in the sysop's text editor (platform/ShellOpen.h,
// openWithTextEditor; ZELK_EDITOR or the desktop's application).
//
// As Notepad does, a file that does not exist yet is not an error: the
// sysop is asked whether to create it, and an empty file is made on Yes.
// A path that names no host file, a file that cannot be made and an editor
// that does not start are each shown in a message box and written to the
// error log under `procedure`.
#include <QString>

class QWidget;

namespace forms {

// `path`: a board path (C:\BBS\TXT\BUSY.TXT) or a host path. True when the
// editor was started.
bool openInTextEditor(QWidget* owner, const QString& path, const QString& procedure);

}  // namespace forms
