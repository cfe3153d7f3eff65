#pragma once
// The mail reader's own small routines: counting and wrapping text, finding
// users by name, the board's own address and network names as the windows
// show them, the creation text of a new header, and the error trap of the
// windows' handlers.
#include <QDateTime>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <initializer_list>

#include "platform/SingleInstance.h"
#include "shared/ui/WindowLockWait.h"
#include "shared/ui/DialogFit.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"

class QLineEdit;
class QPushButton;
class QWidget;

namespace ferro {

// Occurrences of `find` in `text` from the 1-based `start` (0 counts as 1);
// overlapping ones count ("aa" is twice in "aaa"). 0 for an empty text or
// find.
int CountOccurrences(const QString& text, const QString& find, int start);

// True when a window whose object name equals `formName` (any letter case)
// exists.
bool IsFormLoaded(const QString& formName);

// Number of the first user of <dat>\USERFILE.DAT whose trimmed handle
// (FindRealName: real name) equals the trimmed name, letter case ignored;
// 0 when none. Free records (level 0) are skipped, so mail never lands in a
// deleted user's slot. Failures are logged ("FindHandle", "FindRealName",
// modZELK) and give 0, `error` (when given) naming the file and why.
qint32 FindHandle(const QString& name, QString* error = nullptr);
qint32 FindRealName(const QString& name, QString* error = nullptr);

// Wraps the text at `width` columns, breaking after the last blank, "-" or
// line end of each line where it can and cutting words that do not fit. A
// text shorter than the width, or a width below 1, comes back unchanged.
// With `colourCodes` the colour codes of a line do not count towards its
// width. Lines end with CR LF. Pending events run after each line.
QString WordWrap(const QString& text, int width, bool colourCodes);

// This board's address on its own message network: the SYSTEMID of NET.1,
// or "0" when that is empty (or NET.1 missing).
QString BoardAddress();

// The same for whatever writes mail, which must know whether an address is
// this board's: false, with `error` naming NET.1 and the system's reason,
// when NET.1 is there but cannot be read - no mail can be routed then.
bool OwnAddress(QString& own, QString& error);

// The trimmed name of network `netId` in NETWORKS.LST; "Unknown" when it
// has none or is not listed.
QString NetworkName(qint16 netId);

// A header's creation text for the moment t: "ddd MMM dd, yyyy hh:mm:ss"
// with the system language's day and month abbreviations, a blank and the
// zone offset.
QString CreationText(const QDateTime& t);

// Runs one handler's work; whatever it throws is logged under the procedure
// and module and goes no further. False when it threw.
template <class F>
bool trapped(const char* procedure, const QString& module, F&& step) {
    QString why;
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        why = QString::fromLocal8Bit(e.what());
    } catch (...) {
        why = QStringLiteral("Unexpected error");
    }
    ErrorLog(QString::fromLatin1(procedure), ProgramVersion, module, why);
    return false;
}

// A button of a dialog's bottom row, named for the handlers and tests that
// look it up; `isDefault` makes it the one Enter presses.
QPushButton* dialogButton(QWidget* dialog, const QString& text, const QString& name, bool isDefault = false);

// The dialog's body above a row of buttons kept to the right; `bodyStretch`
// lets the body take the height the dialog gains.
void layOutDialog(QWidget* dialog, QWidget* body, std::initializer_list<QPushButton*> buttons, int bodyStretch = 0);

// Box widths, titles and tab order: shared with the server's windows.
using fit::fitTitle;
using fit::kTitleBarChrome;
using fit::showChars;
using fit::tabOrder;

// The fixed-pitch font in which mail texts and listings line up.
QFont fixedFont();

// A lock another program holds is waited for with the windows answering,
// a title saying which file it waits for: the programs' shared wait.
using ui::WindowLockWait;

}  // namespace ferro
