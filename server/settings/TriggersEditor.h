#pragma once
// The file triggers editor: the list form frmTriggers and the edit dialog
// frmTriggersEdit over ZELK32TR.DAT (at most 200 triggers; no moves).
#include <memory>

#include "server/forms/EditorDescription.h"
#include "server/forms/RecordEditDialog.h"
#include "server/settings/ServerLists.h"

class QCheckBox;
class QLineEdit;

class frmTriggersEdit : public forms::TableRecordDialog<Trigger> {
public:
    explicit frmTriggersEdit(QWidget* parent = nullptr);

protected:
    // Asks first when a trigger with wildcards is to be deleted; No keeps
    // the dialog open.
    bool check(Trigger& r) override;
};

// The editor: its file, its list form and its edit dialog.
forms::RecordEditor triggersEditor();

// The Settings menu's "File &Triggers": the list form, modally.
void ShowTriggers(QWidget* owner);
