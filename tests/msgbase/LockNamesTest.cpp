// Every lock the programs take on the board is a file of its own name: a
// second name of a file outside the board, a link, a channel or a folder in
// its place is refused with one line naming the lock, never locked,
// followed or waited on. A process elsewhere that holds the file outside
// does not hold up the board, and the file outside stays as it was.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "msgbase/BaseStore.h"
#include "msgbase/FileIo.h"
#include "msgbase/MessageBase.h"
#include "msgbase/SendJob.h"
#include "tests/common/BaseFixture.h"
#include "tests/common/TempBoard.h"

namespace {

struct Taker {
    const char* lock;  // relative to the board
    // Takes it the way the programs do: false with `error`.
    std::function<bool(QString& error)> take;
};

const Taker kTakers[] = {
    {"db/SENDMAIL.LCK", [](QString& error) { return mb::BoardJobLock().take(error, 0); }},
    {"db/EMAIL.LCK",
     [](QString& error) {
         mb::BaseLock lock;
         mb::io::Fd headers;
         return mb::openExclusive(QStringLiteral("EMAIL"), O_RDONLY, lock, headers, error, false) != mb::Opened::NotLocked;
     }},
    {"db/UPLOADS.LCK",
     [](QString& error) {
         mb::BaseLock lock;
         mb::io::Fd headers;
         return mb::openExclusive(QStringLiteral("UPLOADS"), O_RDONLY, lock, headers, error, false) != mb::Opened::NotLocked;
     }},
    {"dat/SPOOL.LCK",
     [](QString& error) {
         plat::LockFile lock;
         return mb::lockSpool(lock, QStringLiteral("Cannot write"), error);
     }},
    {"dat/DBSEQ.DAT",
     [](QString& error) { return TakeSeqNum([](qint32, qint32, QString&) { return true; }, error) != 0; }},
};

struct Kind {
    const char* what;
    std::function<bool(const QString& at, const QString& outside)> make;
    QStringList reasons;  // what the refusal may say stands there
};

const Kind kKinds[] = {
    {"a second name of a file outside",
     [](const QString& at, const QString& outside) {
         return ::link(QFile::encodeName(outside).constData(), QFile::encodeName(at).constData()) == 0;
     },
     {"a file with another name elsewhere stands in its place"}},
    {"a link to a file outside", [](const QString& at, const QString& outside) { return QFile::link(outside, at); },
     {"a link stands in its place"}},
    // DBSEQ.DAT, a file the lock guards too, is looked at before it is
    // locked.
    {"a channel", [](const QString& at, const QString&) { return ::mkfifo(QFile::encodeName(at).constData(), 0644) == 0; },
     {"it is no plain file (a channel, a socket or a device)", "Not a regular file"}},
    {"a folder", [](const QString& at, const QString&) { return QDir().mkdir(at); }, {"Is a directory"}},
};

}  // namespace

TEST(LockNames, ALockOfTheBoardRefusesAnythingButAFileOfItsOneName) {
    const QByteArray outsideBytes = "somebody else's file, locked elsewhere\r\n";
    for (const Taker& taker : kTakers) {
        for (const Kind& kind : kKinds) {
            SCOPED_TRACE(std::string(taker.lock) + " holding " + kind.what);
            TempBoard b;
            fixture::writeBase(b, QStringLiteral("EMAIL"), {{"a message"}});
            fixture::writeBase(b, QStringLiteral("UPLOADS"), {{"an upload"}});
            b.write(QStringLiteral("dat/DBSEQ.DAT"), QByteArray("\x07\0\0\0", 4));
            const QString outside = b.root() + QStringLiteral("/outside.txt");
            {
                QFile o(outside);
                ASSERT_TRUE(o.open(QIODevice::WriteOnly) && o.write(outsideBytes) == outsideBytes.size());
            }
            // A process elsewhere holds the file outside.
            const int elsewhere = ::open(QFile::encodeName(outside).constData(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(elsewhere, 0);
            ASSERT_EQ(::flock(elsewhere, LOCK_EX), 0);
            const QString at = b.path(QFileInfo(QLatin1String(taker.lock)).path(), QFileInfo(QLatin1String(taker.lock)).fileName());
            QFile::remove(at);
            ASSERT_TRUE(kind.make(at, outside));

            QString error;
            QElapsedTimer clock;
            clock.start();
            EXPECT_FALSE(taker.take(error));
            EXPECT_LT(clock.elapsed(), 5000) << "held up by the file outside";
            EXPECT_FALSE(error.contains(QLatin1Char('\n'))) << error.toStdString();
            EXPECT_TRUE(error.contains(QFileInfo(at).fileName())) << error.toStdString();
            EXPECT_TRUE(std::any_of(kind.reasons.begin(), kind.reasons.end(),
                                    [&error](const QString& r) { return error.contains(r); }))
                << error.toStdString();
            ::close(elsewhere);
            QFile o(outside);
            ASSERT_TRUE(o.open(QIODevice::ReadOnly));
            EXPECT_EQ(o.readAll(), outsideBytes);
            // What stood there still does, as itself.
            struct stat st {};
            EXPECT_EQ(::lstat(QFile::encodeName(at).constData(), &st), 0);
        }
    }
}
