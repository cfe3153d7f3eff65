// The count of a user's unread mail, read through the message-base library.
#include <gtest/gtest.h>

#include <QFile>
#include <QtEndian>

#include "msgbase/MessageBase.h"
#include "tests/common/TempBoard.h"

namespace {

// An EMAIL.DAT header: recipient at 4, its network at 250, deleted flag at
// 332, read mark at 374; the rest a pattern.
QByteArray header(qint32 to, qint16 net, qint16 deleted, qint32 readMark) {
    QByteArray h(582, '\x11');
    qToLittleEndian<qint32>(to, h.data() + 4);
    qToLittleEndian<qint16>(net, h.data() + 250);
    qToLittleEndian<qint16>(deleted, h.data() + 332);
    qToLittleEndian<qint32>(readMark, h.data() + 374);
    return h;
}

}  // namespace

TEST(MailCount, CountsUnreadUndeletedLocalMailToTheUser) {
    TempBoard b;
    b.write("db/EMAIL.DAT", header(5, 1, 0, 0) + header(5, 1, 0, 1) + header(5, 1, 1, 0) + header(5, 2, 0, 0) +
                                header(6, 1, 0, 0) + header(5, 1, -1, 0) + header(5, 1, 0, 0) +
                                header(5, 1, 0, 0).left(300));
    EXPECT_EQ(CountEmail(5), 2);
    EXPECT_EQ(CountEmail(6), 1);
    EXPECT_EQ(CountEmail(7), 0);
    EXPECT_TRUE(b.errorLogLines().isEmpty());

    QFile::remove(b.path("db", "EMAIL.DAT"));
    EXPECT_EQ(CountEmail(5), 0);
    ASSERT_EQ(b.errorLogLines().size(), 1);
    EXPECT_TRUE(b.errorLogLines()[0].contains(QStringLiteral("modZELK CountEmail - ")));
}
