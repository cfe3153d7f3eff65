#pragma once
// The board's variant of the list-and-edit pair over its run lists
// (DOWNLOAD.CFG, UPLOAD.CFG, DOORS.CFG, EVENTS.CFG, ...): an empty file is
// kept at close (the board expects its lists to exist), the records are
// read and written under the board's routine names (GetDoorsCfg, ..., from
// the file's layout), the windows are captioned "ZELK - <task>", and a
// failed write keeps the edit dialog open with the sysop's values (its
// setup comes from boardDialog). Everything else is the framework's.
#include <QString>

#include "server/forms/EditorDescription.h"
#include "server/forms/RecordEditDialog.h"
#include "server/forms/TextLineStore.h"

class QComboBox;
class QGridLayout;
class QLineEdit;
class QLabel;
class QWidget;

namespace board {

// The board's rules for a list over one of its record files: the file is
// made at opening and kept when emptied, and entries can be moved. The
// description's texts are filled in by name.
forms::RecordEditor boardEditor(const RecordFileLayout& file);

// The setup of the edit dialog of such a list: its texts and file, and the
// board's rule that a failed write keeps the dialog open with the sysop's
// values.
forms::RecordDialogSetup boardDialog(forms::EditDialogSetup texts, const RecordFileLayout& file);

// A board line file of the main directory (ACTION.CFG, IRC-S.CFG,
// AUTORESP.CFG): created when missing, read and written as ReadEntries /
// WriteEntries, `limit` lines held. The entry Insert appends and the list
// line are filled in by name.
forms::TextLineSetup boardLineFile(const QString& name, int limit);

// The list side of the board's line files (ACTION.CFG, IRC-S.CFG,
// AUTORESP.CFG, the room files): captioned "ZELK - <task>", read by
// ReadEntries; a failure is reported under that caption with the
// description's failureText, and the list then shows the file as it now
// stands. The other texts are filled in by name.
forms::ListFormSetup boardLineForm(const QString& task);

// The editor of a board line file: the list side as boardLineForm gives it,
// a failure reported as "Error accessing <file>. The list shows the file as
// it now stands."
forms::TextLineEditor boardLineEditor(const QString& task, forms::TextLineSetup file);

// Gives a button of the list form a tool tip of the editor's own.
void retip(forms::ListEditForm& form, const char* button, const QString& tip);

}  // namespace board
