#pragma once
// The shortcuts editor: the list form frmShortcuts and the edit dialog
// frmShortcutsEdit over ZELK32SH.DAT, held at exactly nine records (record k
// is the Shortcuts menu's Shift+F<k>): no Insert, and Clear blanks a record
// in place.
#include <memory>

#include "server/forms/EditorDescription.h"
#include "server/settings/ProgramEditDialog.h"
#include "server/settings/ServerLists.h"

class frmShortcutsEdit : public ProgramEditDialog<Shortcut> {
public:
    explicit frmShortcutsEdit(QWidget* parent = nullptr);
};

// The editor: its file, its list form and its edit dialog.
forms::RecordEditor shortcutsEditor();

// The Settings menu's "Custom &Shortcuts": the list form, modally. The
// caller rebuilds the Shortcuts menu afterwards.
void ShowShortcuts(QWidget* owner);
