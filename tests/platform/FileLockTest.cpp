#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/FileLock.h"

namespace {

using plat::OpenAccess;

// A second process that holds the file open through descriptor 3 with the
// given shell redirection until its standard input closes.
class Holder {
public:
    Holder(const QString& redirect, const QString& file) {
        proc.start(QStringLiteral("/bin/sh"),
                   {QStringLiteral("-c"), QStringLiteral("exec 3%1\"$1\"; echo ready; exec cat").arg(redirect),
                    QStringLiteral("sh"), file});
    }
    bool ready() {
        if (!proc.waitForStarted(5000)) return false;
        while (!proc.canReadLine())
            if (!proc.waitForReadyRead(5000)) return false;
        return proc.readLine().trimmed() == "ready";
    }
    bool release() {
        proc.closeWriteChannel();
        return proc.waitForFinished(5000);
    }
    ~Holder() {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(5000);
        }
    }

private:
    QProcess proc;
};

TEST(FileLock, SeesAnotherProcessHoldingTheFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("DATABASE.CFG"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    struct Case {
        const char* redirect;
        bool read, write, readWrite;
    };
    const Case cases[] = {
        {"<", true, false, true},    // the other reads
        {">>", false, true, true},   // the other writes
        {"<>", true, true, true},    // the other reads and writes
    };
    for (const Case& c : cases) {
        Holder h(QString::fromLatin1(c.redirect), file);
        ASSERT_TRUE(h.ready()) << c.redirect;
        EXPECT_EQ(plat::isOpenElsewhere(file, OpenAccess::Read), c.read) << c.redirect;
        EXPECT_EQ(plat::isOpenElsewhere(file, OpenAccess::Write), c.write) << c.redirect;
        EXPECT_EQ(plat::isOpenElsewhere(file, OpenAccess::ReadWrite), c.readWrite) << c.redirect;
        ASSERT_TRUE(h.release());
        EXPECT_FALSE(plat::isOpenElsewhere(file, OpenAccess::ReadWrite)) << c.redirect;
    }
}

TEST(FileLock, OwnOpensAndMissingFilesDoNotCount) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("OWN.DAT"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    EXPECT_FALSE(plat::isOpenElsewhere(file, OpenAccess::ReadWrite));
    EXPECT_FALSE(plat::isOpenElsewhere(dir.filePath(QStringLiteral("MISSING.DAT"))));
    EXPECT_FALSE(plat::isOpenElsewhere(QString()));
}

}  // namespace
