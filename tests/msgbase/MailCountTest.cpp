// The count of a user's unread mail, read through the message-base library.
#include <gtest/gtest.h>

#include <QDir>

#include <QFile>
#include <QtEndian>

#include "msgbase/MessageBase.h"
#include "tests/common/EnvScope.h"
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

    // No e-mail base: no mail waiting, nothing wrong.
    QFile::remove(b.path("db", "EMAIL.DAT"));
    EXPECT_EQ(CountEmail(5), 0);
    EXPECT_TRUE(b.errorLogLines().isEmpty()) << b.errorLogLines().join("\n").toStdString();

    // A base that cannot be read (a folder in its place): told once however
    // often the panels ask, with the file and the reason.
    ASSERT_TRUE(QDir(b.path("db")).mkdir("EMAIL.DAT"));
    for (int refresh = 0; refresh < 5; ++refresh) EXPECT_EQ(CountEmail(5), 0);
    ASSERT_EQ(b.errorLogLines().size(), 1) << b.errorLogLines().join("\n").toStdString();
    EXPECT_TRUE(b.errorLogLines()[0].contains(QStringLiteral("modZELK CountEmail - "))) << b.errorLogLines()[0].toStdString();
    EXPECT_TRUE(b.errorLogLines()[0].contains(QStringLiteral("EMAIL.DAT"))) << b.errorLogLines()[0].toStdString();
}

// A board without its db folder has no mail base at all: said once however
// often the panels ask, naming the folder in the board's form, and said
// again only after the folder was back.
TEST(MailCount, AMissingDbFolderIsSaidOnce) {
    TempBoard b;
    EnvScope drive{"ZELK_DRIVE_C"};
    drive.set(QFile::encodeName(b.root()));
    ASSERT_TRUE(QDir(b.path("db")).removeRecursively());
    for (int refresh = 0; refresh < 5; ++refresh) EXPECT_EQ(CountEmail(5), 0);
    ASSERT_EQ(b.errorLogLines().size(), 1) << b.errorLogLines().join("\n").toStdString();
    EXPECT_TRUE(b.errorLogLines()[0].endsWith(QStringLiteral("modZELK CountEmail - Cannot read C:\\db: No such file or directory")))
        << b.errorLogLines()[0].toStdString();
    ASSERT_TRUE(QDir(b.root()).mkdir("db"));
    EXPECT_EQ(CountEmail(5), 0);
    ASSERT_TRUE(QDir(b.path("db")).removeRecursively());
    EXPECT_EQ(CountEmail(5), 0);
    EXPECT_EQ(b.errorLogLines().size(), 2);
}
