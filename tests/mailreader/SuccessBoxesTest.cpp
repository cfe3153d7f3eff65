// Ferro's success boxes follow only a write that was checked: each with a
// stranger at the name it writes (the table of tests/common/SuccessTable.h).
#include <gtest/gtest.h>

#include <QAction>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTreeView>

#include "mailreader/AddressBookWindow.h"
#include "mailreader/MessageListModel.h"
#include "mailreader/MessageListWindow.h"
#include "mailreader/PrintSave.h"
#include "shared/ui/Ui.h"
#include "tests/common/SuccessTable.h"
#include "tests/mailreader/FerroFixture.h"
#include "tests/mailreader/SendMailBoard.h"

using namespace ferro;

namespace {

// Wraps every case in a reset of the shared Ferro state, before and after, so one row's selections
// or dialog state cannot carry into the next.
class FerroSuccessBoxes : public ::testing::Test {
protected:
    void SetUp() override { ferrofx::resetFerroState(); }
    void TearDown() override { ferrofx::resetFerroState(); }
};


TEST_F(FerroSuccessBoxes, NoSuccessBoxAfterAWriteThatFailed) {
    const std::vector<successes::Row> rows = {
        {"Add Sender to Address Book", QStringLiteral("This user has been added."), QStringLiteral("dat/AB1.DAT"),
         [](TempBoard& b) {
             // Resets the state within the setup as well, so the board is prepared from cleared
             // state each time the table calls it.
             ferrofx::resetFerroState();
             sendfix::writeStandardBoard(b);
             // Row 0 must be Bob's mail, since the action selects that row as the sender to add.
             ASSERT_EQ(ferrofx::mailFromBob(), 0);
         },
         [](TempBoard&, ui::Script&) {
             frmMain w;
             w.ListView1->selectionModel()->setCurrentIndex(
                 w.model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
             // The handler is registered before the menu is triggered, because the trigger opens
             // the dialog modally and waits there.
             ferrofx::whenModal<frmAddToAddressBook>([](frmAddToAddressBook* d) {
                 d->DescriptionValue->setText(QStringLiteral("Bob from upstairs"));
                 d->cmdOk_Click();
             });
             w.mnuAddSender->trigger();
             return QStringList();
         }},
        {"Save Message", QStringLiteral("Message saved."), QStringLiteral("temp/out.txt"),
         [](TempBoard& b) {
             ferrofx::resetFerroState();
             ferrofx::writeNetworks(b);
             ferrofx::writeBase(b, "EMAIL", {ferrofx::Mail()});
         },
         [](TempBoard& b, ui::Script& script) {
             // Answers the save prompt with the row's named file, temp/out.txt.
             script.answerText(b.path(QStringLiteral("temp"), QStringLiteral("out.txt")));
             SaveMessage(ferrofx::foundAt(1), nullptr);
             return QStringList();
         }},
    };
    // runTable reports through this pointer how many cases it ran, printed beside the row count.
    int cases = 0;
    successes::runTable(rows, &cases);
    std::cout << cases << " cases of " << rows.size() << " success boxes\n";
}

}  // namespace
