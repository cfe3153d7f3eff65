#pragma once
// The directory table editor zelkpaths over SYSPATHS.CFG: nine of the ten
// directories (spare has no box), each light blue while its folder is
// missing, with a folder picker beside it. OK saves only when every folder
// exists and a new main directory holds MAIN.CFG; the table is written
// where the server's reloads read it - the main directory in force, and the
// new one when the main directory moves - and the configuration reloaded.
#include <functional>

#include "server/forms/SingleRecordForm.h"
#include "shared/RecordsCore.h"

class QPushButton;

namespace board {

class zelkpaths : public forms::SingleRecordForm<SysPathsCfg> {
public:
    // `reload` runs after a save (LoadCfg when empty).
    explicit zelkpaths(std::function<void()> reload = {}, QWidget* parent = nullptr);

    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    // The browse button of a member's box ("main" -> cmdMainBrowse).
    QPushButton* browseButton(const QString& member) const;

    void cmdOK_Click();
    void cmdCancel_Click();

protected:
    bool readRecord(SysPathsCfg& r, QString& error) override;
    bool baseRecord(SysPathsCfg& r, QString& error) override;
    bool check(SysPathsCfg& r) override;
    bool writeRecord(const SysPathsCfg& r, QString& error) override;
    QString saveHeadline() const override;
    void afterWrite(const SysPathsCfg& r) override;

private:
    std::function<void()> reload_;
};

// The Settings menu's "&Paths Configuration": the editor, modally.
void ShowPaths(QWidget* owner);

}  // namespace board
