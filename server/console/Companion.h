#pragma once
// The board's companion programs as the console sees them: which files it
// looks for and where, and how it starts the mail reader Ferro.
#include <QString>
#include <QStringList>

class QWidget;

namespace companion {

// Where a companion file lies.
enum class Place { Main, Dat, Windows };

// Board path of a companion file: "<dir>\NAME" with the trimmed directory.
QString file(Place place, const QString& name);
// True when that file exists (no wildcards).
bool exists(Place place, const QString& name);

// The mail reader's program file. <main>\FERRO.EXE when the board has one;
// otherwise our own Ferro from the folder of the server's programs
// (ZELK_BIN, else next to ZELK32), so a board set up without a copy of its
// own still reaches it. Empty when neither exists.
QString ferroProgram();

// The Tools menu's mail-reader command, also run by a double-click on the
// feedback indicator: the shell opens Ferro without arguments in the
// current (main) directory; nothing happens when there is no Ferro. False
// when nothing was started; a failed start is written to the error log
// under `trap`.
bool openMailReader(const QString& trap);

}  // namespace companion
