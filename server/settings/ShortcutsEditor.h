#pragma once
// The shortcuts editor: the list form frmShortcuts and the edit dialog
// frmShortcutsEdit over ZELK32SH.DAT, held at exactly nine records (record k
// is the Shortcuts menu's Shift+F<k>): no Insert, and Clear blanks a record
// in place.
#include <memory>

#include "server/settings/ListEditForm.h"
#include "server/settings/RecordEditDialog.h"
#include "server/settings/ServerLists.h"

class QComboBox;
class QLineEdit;

class frmShortcutsEdit : public TypedRecordEditDialog<Shortcut> {
public:
    explicit frmShortcutsEdit(QWidget* parent = nullptr);

    QLineEdit* description = nullptr;
    QLineEdit* command = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QLineEdit* parameters = nullptr;
    QComboBox* runminimized = nullptr;

    void cmdBrowse_Click();

protected:
    void fillCombos() override;
    bool display(const Shortcut& r, QString& error) override;
    bool collect(Shortcut& r) override;
    void afterLoad() override;
};

RecordListSetup shortcutsRecords();
ListFormSetup shortcutsForm();
std::unique_ptr<ListEditForm> makeShortcutsForm(QWidget* parent = nullptr);

// The Settings menu's "Custom &Shortcuts": the list form, modally. The
// caller rebuilds the Shortcuts menu afterwards.
void ShowShortcuts(QWidget* owner);
