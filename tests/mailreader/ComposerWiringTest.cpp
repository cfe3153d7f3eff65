// The composer and the address book reached from the message list, the
// reader and the composer's own pickers, with their real modal windows.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTimer>
#include <QTreeView>

#include "mailreader/AddressBookWindow.h"
#include "mailreader/ComposerWindow.h"
#include "mailreader/FerroUserListing.h"
#include "mailreader/MessageListModel.h"
#include "mailreader/MessageListWindow.h"
#include "mailreader/ReaderWindow.h"
#include "mailreader/SendToAllDialog.h"
#include "shared/ui/Ui.h"
#include "tests/mailreader/FerroFixture.h"
#include "tests/mailreader/SendMailBoard.h"

using namespace ferro;

namespace {

class ComposerWiring : public ::testing::Test {
protected:
    void SetUp() override {
        // Resetting in both SetUp and TearDown keeps process-wide values such as MessageSent,
        // ReplyMode and DialogParameter, set by one test, from reaching the next.
        ferrofx::resetFerroState();
        sendfix::writeStandardBoard(board);
    }
    void TearDown() override { ferrofx::resetFerroState(); }

    // Makes the row current and selects the whole row, clearing any earlier selection, as a click
    // would; Reply, Open and Add Sender act on this row.
    static void select(frmMain& w, int row) {
        w.ListView1->selectionModel()->setCurrentIndex(w.model()->index(row, 0),
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // An empty to or subject keeps what the composer filled in, such as a reply's prefilled sender
    // and subject. "Yes." is appended so any quoted text stays in the body.
    static void sendAs(frmNewMessage* c, const QString& to, const QString& subject) {
        if (!to.isEmpty()) c->MailTo->setText(to);
        if (!subject.isEmpty()) c->MailSubject->setText(subject);
        c->txtMessage->setPlainText(c->txtMessage->toPlainText() + QStringLiteral("Yes."));
        c->mnuSend->trigger();
    }

    TempBoard board;
};

}  // namespace

TEST_F(ComposerWiring, NewMessageFromTheListShowsInTheSentTab) {
    frmMain w;
    EXPECT_TRUE(w.mnuNew->isEnabled());
    EXPECT_TRUE(w.mnuAddressBook->isEnabled());
    EXPECT_FALSE(w.mnuReply->isEnabled());  // nothing listed to reply to
    // This must be set before the trigger, because the trigger blocks inside the composer's modal
    // loop and only the polling timer reaches the dialog from there.
    ferrofx::whenModal<frmNewMessage>([](frmNewMessage* c) { sendAs(c, "Bob", "From the list"); });
    w.mnuNew->trigger();
    EXPECT_FALSE(ferro::MessageSent);  // taken and cleared by the list
    // Tab 1 lists the sent mail, where the new message is expected as the only row.
    w.tbsOptions->setCurrentIndex(1);
    ASSERT_EQ(w.model()->rowCount(), 1);
    EXPECT_EQ(w.model()->row(0).name, QStringLiteral("Bob"));
    EXPECT_EQ(w.model()->row(0).subject, QStringLiteral("From the list"));
}

TEST_F(ComposerWiring, ReplyFromTheListAndFromTheReader) {
    // The flag is the base's answer, and 0 is expected, so row 0 of the list is Bob's "Question".
    ASSERT_EQ(ferrofx::mailFromBob(), 0);
    frmMain w;
    select(w, 0);
    QString seenTo, seenSubject;
    ferrofx::whenModal<frmNewMessage>([&](frmNewMessage* c) {
        seenTo = c->MailTo->text();
        seenSubject = c->MailSubject->text();
        // The body begins with "Re: " and the subject, then a blank line, then the original text
        // quoted with "> ".
        EXPECT_TRUE(c->txtMessage->toPlainText().startsWith("Re: Question\n\n> Lunch today?"));
        sendAs(c, {}, {});
    });
    w.mnuReply->trigger();
    EXPECT_EQ(seenTo, QStringLiteral("Bob"));
    EXPECT_EQ(seenSubject, QStringLiteral("Question"));
    EXPECT_FALSE(ferro::ReplyMode);
    EXPECT_EQ(ferro::CurrentMessage.record, 0);
    EXPECT_EQ(w.model()->rowCount(), 1);  // the reply went to Bob, not here

    // From the reader: Reply closes it and the composer follows.
    select(w, 0);
    // The hook gets the reader when it opens. singleShot(0) defers Reply until the reader's own
    // event loop runs, so the trigger happens inside its modal window.
    w.setReaderHook([](frmOpenMessage* r) {
        QTimer::singleShot(0, r, [r] {
            ASSERT_TRUE(r->mnuReply->isEnabled());
            r->mnuReply->trigger();
        });
    });
    seenTo.clear();
    ferrofx::whenModal<frmNewMessage>([&](frmNewMessage* c) {
        seenTo = c->MailTo->text();
        sendAs(c, {}, {});
    });
    w.mnuOpen->trigger();
    EXPECT_EQ(seenTo, QStringLiteral("Bob"));
    EXPECT_FALSE(ferro::ReplyMode);
    // EMAIL holds Bob's original at index 0 and both replies at 1 and 2, each addressed to user 2,
    // Bob's number. SNTEMAIL keeps one copy per reply.
    const auto toBob = fixture::readHeaders(board, "EMAIL");
    ASSERT_EQ(toBob.size(), 3);
    EXPECT_EQ(toBob[1].ToUserNo, 2);
    EXPECT_EQ(toBob[2].ToUserNo, 2);
    EXPECT_EQ(fixture::readHeaders(board, "SNTEMAIL").size(), 2);
}

TEST_F(ComposerWiring, AddSenderFromTheListAndTheReader) {
    ASSERT_EQ(ferrofx::mailFromBob(), 0);
    frmMain w;
    select(w, 0);
    ferrofx::whenModal<frmAddToAddressBook>([](frmAddToAddressBook* d) {
        d->DescriptionValue->setText("Bob from upstairs");
        d->cmdOk_Click();
    });
    // The script records each message box shown while it lives, with its title.
    ui::Script script;
    w.mnuAddSender->trigger();
    // The entry is the description, the handle and node joined by "@", and net id 1, ending in
    // CRLF.
    EXPECT_EQ(board.read("dat/AB1.DAT"), QByteArray("Bob from upstairs,Bob@100,1\r\n"));
    w.setReaderHook([](frmOpenMessage* r) {
        QTimer::singleShot(0, r, [r] {
            // Bob is already in the book, so only a message appears and no whenModal is needed.
            // reject() closes the reader so mnuOpen returns.
            r->mnuAddSender->trigger();  // already there: no dialog
            r->reject();
        });
    });
    select(w, 0);
    w.mnuOpen->trigger();
    EXPECT_EQ(script.messages(),
              (QStringList{"This user has been added.", "This user is already in the address book."}));
    for (const auto& a : script.asked) EXPECT_EQ(a.title, QStringLiteral("Ferro - Address Book"));
    EXPECT_TRUE(ferro::DialogParameter.isEmpty());
}

TEST_F(ComposerWiring, AddressBookFromTheListIsForViewing) {
    frmMain w;
    bool viewing = false;
    // ViewMode is captured inside the callback, while the dialog still exists.
    ferrofx::whenModal<frmAddressBook>([&](frmAddressBook* book) {
        viewing = book->ViewMode;
        book->cmdCancel_Click();
    });
    w.mnuAddressBook->trigger();
    EXPECT_TRUE(viewing);
    EXPECT_TRUE(ferro::DialogParameter.isEmpty());
}

TEST_F(ComposerWiring, TheComposersOwnPickers) {
    // A single entry on net 4. Picking it sets MailTo to the address and the network box to the
    // matching "FidoNet (4)" item.
    board.write("dat/AB1.DAT", "Far friend,joe@1:2/3,4\r\n");
    qint16 flag = 0;
    // User 1's record is made current before the composer is built.
    ferro::CurrentUserRecord = GetUser(1, flag);
    frmNewMessage c;
    ferrofx::whenModal<frmAddressBook>([](frmAddressBook* book) {
        EXPECT_FALSE(book->ViewMode);
        book->lstAddressBook->setCurrentRow(0);
        book->cmdOk_Click();
    });
    c.mnuAddressBook->trigger();
    EXPECT_EQ(c.MailTo->text(), QStringLiteral("joe@1:2/3"));
    EXPECT_EQ(c.MailToNetid->currentText(), QStringLiteral("FidoNet (4)"));

    ferrofx::whenModal<frmUserListing>([](frmUserListing* users) {
        users->lstUsers->setCurrentRow(1);  // user 2; the free slot 3 is not listed
        users->cmdOk_Click();
    });
    c.mnuUserListing->trigger();
    // The user picker writes the user number as the address and sets the network box back to index
    // 0.
    EXPECT_EQ(c.MailTo->text(), QStringLiteral("2"));
    EXPECT_EQ(c.MailToNetid->currentIndex(), 0);

    ferrofx::whenModal<frmSendToAll>([](frmSendToAll* d) {
        // The third option with value 10 yields the text "all users = 10".
        d->Option1[2]->click();
        d->ValueValue->setText("10");
        d->cmdOk_Click();
    });
    c.mnuSendToAll->trigger();
    EXPECT_EQ(c.MailTo->text(), QStringLiteral("all users = 10"));
    // Each dialog's parameter is expected to be cleared once it has closed.
    EXPECT_TRUE(ferro::DialogParameter.isEmpty());
}
