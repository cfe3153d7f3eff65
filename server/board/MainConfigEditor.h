#pragma once
// The main configuration editor zelkmain over MAIN.CFG: three pages
// ("&General", "&Options", "&Security / Time"), each control named like the
// member it shows. OK writes the whole record with savemark 2 - the members
// without a control (maintdate, the spares) as MainConfig holds them at that
// moment - and reloads the server's configuration once; Cancel writes
// nothing.
#include <functional>
#include <vector>

#include "server/forms/SingleRecordForm.h"
#include "shared/RecordsCore.h"

class QPushButton;

namespace board {

// One frame of the window: its page, caption and controls in tab order,
// laid out in `columns` columns.
struct MainFrame {
    int page;
    QString caption;
    std::vector<forms::FieldRow<MainCfg>> rows;
    int columns = 1;
};
// The window's frames, page by page: every control of MAIN.CFG once.
const std::vector<MainFrame>& mainFrames();

class zelkmain : public forms::SingleRecordForm<MainCfg> {
public:
    // `reload` runs after a save (LoadCfg when empty).
    explicit zelkmain(std::function<void()> reload = {}, QWidget* parent = nullptr);

    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    void cmdOK_Click();
    void cmdCancel_Click();

protected:
    bool readRecord(MainCfg& r, QString& error) override;
    bool baseRecord(MainCfg& r, QString& error) override;
    bool writeRecord(const MainCfg& r, QString& error) override;
    QString saveHeadline() const override;
    void afterWrite(const MainCfg& r) override;

private:
    std::function<void()> reload_;
};

// The Settings menu's "&Main Configuration": the editor, modally.
void ShowMainConfig(QWidget* owner);

}  // namespace board
