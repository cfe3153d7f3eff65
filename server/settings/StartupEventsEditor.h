#pragma once
// The startup programs editor: the list form frmStartupEvents and the edit
// dialog frmStartupEventsEdit over ZELK32ST.DAT (at most 50 programs,
// started in list order after the server's start-up).
#include <memory>

#include "server/forms/EditorDescription.h"
#include "server/settings/ProgramEditDialog.h"
#include "server/settings/ServerLists.h"

class QCheckBox;

class frmStartupEventsEdit : public ProgramEditDialog<StartupEvent> {
public:
    explicit frmStartupEventsEdit(QWidget* parent = nullptr);
};

// The editor: its file, its list form and its edit dialog.
forms::RecordEditor startupEventsEditor();

// The Settings menu's "Startup &Events": the list form, modally.
void ShowStartupEvents(QWidget* owner);
