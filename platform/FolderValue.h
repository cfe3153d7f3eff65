#pragma once
// The bytes a folder value may hold. A value that is blank is refused
// wherever a path would be made from it (plat::isBlankFolder); one that is
// not blank but holds a control character (0x00-0x1F, 0x7F) is refused as
// well: the command interpreter that runs the board's batch files ends a
// word at such a character, and a line at CR or LF, so the programs and the
// batches would name different folders, or a batch would run a command of
// the value's. The start-up judge of SYSPATHS.CFG, the folder fields and
// the batch writer each refuse such a value by this one test.
#include <QString>

namespace plat {

// The first control character of a value (posix::controlByteIn of its
// bytes), or -1 when it holds none.
int controlCharIn(const QString& value);
// How a refusal names the character controlCharIn found: "a zero byte", or
// "a control character (0x0B)".
QString controlCharName(int c);
// The value as a message shows it: each control character written as its
// code in angle brackets ("C:\FDX<0x0B>"), so that a log line or a box
// never carries the character itself.
QString shownControls(const QString& value);

}  // namespace plat
