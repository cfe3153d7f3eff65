#pragma once
// The board's variant of the list-and-edit pair over its run lists
// (DOWNLOAD.CFG, UPLOAD.CFG, DOORS.CFG, EVENTS.CFG, ...): an empty file is
// kept at close (the board expects its lists to exist), the records are
// read and written under the board's routine names (GetDoorsCfg, ...), the
// windows are captioned "ZELK - <task>", and a failed write keeps the edit
// dialog open with the sysop's values. Everything else is the framework's.
#include <QString>

#include "server/forms/EditorDescription.h"
#include "server/forms/TextLineStore.h"
#include "server/forms/RecordEditDialog.h"

class QComboBox;
class QGridLayout;
class QLineEdit;
class QLabel;
class QWidget;

namespace board {

// A file of the main directory with its key field and routine names.
template <class R, class T>
RecordFileLayout mainList(const QString& name, T R::*key, const QString& routine) {
    return rec::layoutOf(BoardDir::Main, name, key, QStringLiteral("Get") + routine, QStringLiteral("Put") + routine);
}

// The list side: file, window and frame names, title, loader, item word and
// limit; the board's rules set.
RecordEditor boardEditor(const RecordFileLayout& file, const QString& formName, const QString& caption,
                         const QString& frameName, const QString& listName, const QString& title,
                         const QString& loaderName, const QString& itemWord, int limit);

// A board line file of the main directory (ACTION.CFG, IRC-S.CFG,
// AUTORESP.CFG): created when missing, read and written as ReadEntries /
// WriteEntries, `limit` lines held, Insert appending `newLine`, each entry
// listed as `lineText` gives it.
TextLineSetup boardLineFile(const QString& name, int limit, const QString& newLine,
                            std::function<QString(const QString&)> lineText);

// The list side of the board's line files (ACTION.CFG, IRC-S.CFG,
// AUTORESP.CFG, the room files): captioned "ZELK - <task>", read by
// ReadEntries; a failure is reported under that caption with `failureText`
// and the list then shows the file as it now stands.
ListFormSetup boardLineForm(const QString& formName, const QString& task, const QString& frameName,
                            const QString& listName, const QString& title, const QString& itemWord, int limit,
                            const QString& failureText);

// The edit side's setup; the dialog calls setStayOpenOnSaveError(true) in its
// constructor.
RecordDialogSetup boardDialog(const QString& formName, const QString& caption, const QString& frameName,
                              const QString& frameWord, const QString& itemWord, const RecordFileLayout& file);

// Gives a button of the list form a tool tip of the editor's own.
void retip(ListEditForm& form, const char* button, const QString& tip);


// A named text box with its tooltip.
QLineEdit* namedBox(QWidget* parent, const char* name, const char* tip);

// An access flag stored as one letter (" " for none) in its None/A-Z list:
// showFlag selects it and returns "" when listed, else the stored letter,
// which the dialog keeps (with one warning logged); flagToStore gives what
// OK stores: the picked entry's letter, or the kept one when none is picked.
QString showFlag(QComboBox* box, const QString& stored, const QString& formName, int record);
QString flagToStore(const QComboBox* box, const QString& kept);

// The one warning of a stored value outside its list, which the dialog
// keeps unless the sysop picks an entry.
void warnUnlisted(const QString& formName, const QString& what, int record, const QString& value);

}  // namespace board
