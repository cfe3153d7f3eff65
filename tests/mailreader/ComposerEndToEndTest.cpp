// End to end: a message typed into Ferro's composer and sent shows in the
// sender's Sent list and the recipient's Received list, announces itself on
// the recipient's node, and outlives a real Mopper /SUPERCLEAN run.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "mailreader/ComposerWindow.h"
#include "mailreader/FerroState.h"
#include "mailreader/MessageListModel.h"
#include "msgbase/MessageBase.h"
#include "shared/ui/Ui.h"
#include "tests/common/CleanerFixture.h"
#include "tests/mailreader/SendMailBoard.h"

using namespace ferro;

namespace {

struct Listed {
    QString name, subject;
    qint32 size = 0;
    bool unread = false;
};

QList<Listed> folder(const QString& base, qint32 owner, bool sent) {
    ferro::MessageListModel model;
    QString error;
    EXPECT_TRUE(model.load(base, owner, sent, error)) << error.toStdString();
    QList<Listed> out;
    for (int r = 0; r < model.rowCount(); ++r)
        out << Listed{model.row(r).name, model.row(r).subject, model.row(r).size, model.row(r).unread};
    return out;
}

}  // namespace

TEST(ComposerEndToEnd, TypedSentListedAndKeptByTheCleaner) {
    TempBoard b;
    sendfix::writeStandardBoard(b);
    // A message deleted earlier, so that the cleaner really packs the base.
    fixture::writeBase(b, "EMAIL", {fixture::Msg("old and deleted", 1, 4, 2)});
    qint16 flag = 0;
    ferro::CurrentUser = 1;
    ferro::CurrentUserRecord = GetUser(1, flag);
    ferro::ReplyMode = false;
    ferro::MessageSent = false;
    CurrentFolder = 1;

    {
        frmNewMessage w;
        w.show();
        QTest::keyClicks(w.MailTo, "bob");
        QTest::keyClicks(w.MailSubject, "Meeting");
        QTest::keyClicks(w.txtMessage, "See you at noon.");
        QTest::keyClick(w.txtMessage, Qt::Key_Return);
        QTest::keyClicks(w.txtMessage, "-- Sysop");
        ui::Script script;
        w.mnuSend->trigger();
        EXPECT_TRUE(script.asked.empty());
        EXPECT_TRUE(ferro::MessageSent);
        EXPECT_FALSE(w.isVisible());
    }
    const qint32 size = qint32(QByteArray("See you at noon.\r\n-- Sysop\r\n").size());
    auto check = [&] {
        const auto sentList = folder("SNTEMAIL", 1, true);
        ASSERT_EQ(sentList.size(), 1);
        EXPECT_EQ(sentList[0].name, QStringLiteral("Bob"));
        EXPECT_EQ(sentList[0].subject, QStringLiteral("Meeting"));
        EXPECT_EQ(sentList[0].size, size);
        EXPECT_FALSE(sentList[0].unread);
        const auto received = folder("EMAIL", 2, false);
        ASSERT_EQ(received.size(), 2);  // newest first, the deleted one listed too
        EXPECT_EQ(received[0].name, QStringLiteral("Sysop"));
        EXPECT_EQ(received[0].subject, QStringLiteral("Meeting"));
        EXPECT_TRUE(received[0].unread);
    };
    check();
    // Bob is on line at nodes 1 and 3.
    const QByteArray notice = sendfix::notice("Sysop just sent you some email!");
    EXPECT_EQ(b.read("control/IN1.QUE"), notice);
    EXPECT_EQ(b.read("control/IN3.QUE"), notice);
    EXPECT_FALSE(b.exists("control/IN2.QUE"));

    // Later, with everybody logged off, the cleaner runs.
    cleanfix::writeNodes(b, {"Waiting...", "Waiting...", "Waiting...", "Waiting..."});
    ASSERT_EQ(cleanfix::runMopper(b, {"/SUPERCLEAN", "/QUIET"}), 0);
    EXPECT_EQ(fixture::readHeaders(b, "EMAIL").size(), 1);  // the deleted one is gone
    EXPECT_EQ(fixture::texts(b, "EMAIL"), QList<QByteArray>{"See you at noon.\r\n-- Sysop\r\n"});
    const auto received = folder("EMAIL", 2, false);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].subject, QStringLiteral("Meeting"));
    EXPECT_EQ(folder("SNTEMAIL", 1, true).size(), 1);
}
