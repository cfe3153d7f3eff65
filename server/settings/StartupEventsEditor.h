#pragma once
// The startup programs editor: the list form frmStartupEvents and the edit
// dialog frmStartupEventsEdit over ZELK32ST.DAT (at most 50 programs,
// started in list order after the server's start-up).
#include <memory>

#include "server/settings/ListEditForm.h"
#include "server/settings/RecordEditDialog.h"
#include "server/settings/ServerLists.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class frmStartupEventsEdit : public TypedRecordEditDialog<StartupEvent> {
public:
    explicit frmStartupEventsEdit(QWidget* parent = nullptr);

    QLineEdit* command = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QLineEdit* parameters = nullptr;
    QComboBox* runminimized = nullptr;
    QCheckBox* detectinstance = nullptr;

    void cmdBrowse_Click();

protected:
    void fillCombos() override;
    bool display(const StartupEvent& r, QString& error) override;
    bool collect(StartupEvent& r) override;
    void afterLoad() override;
};

// The file side and the list form's values of the startup programs.
RecordListSetup startupEventsRecords();
ListFormSetup startupEventsForm();
std::unique_ptr<ListEditForm> makeStartupEventsForm(QWidget* parent = nullptr);

// The Settings menu's "Startup &Events": the list form, modally.
void ShowStartupEvents(QWidget* owner);
