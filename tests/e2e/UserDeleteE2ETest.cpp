#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>

#include <csignal>
#include <sys/stat.h>

#include "server/users/UserListEditor.h"
#include "shared/ui/Ui.h"
#include "tests/common/ServerBoard.h"
#include "tests/common/BaseFixture.h"
#include "tests/common/Headless.h"
#include "tests/common/OpenWatch.h"
#include "tests/common/ProcessState.h"
#include "tests/mailreader/FerroFixture.h"

using ferrofx::Mail;

namespace {

// The locks the process `pid` holds on files of the folder `dir`, as
// /proc/locks tells them.
int locksIn(qint64 pid, const QString& dir) {
    QSet<QByteArray> inodes;
    for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files))
        if (struct stat st{}; ::stat(QFile::encodeName(f.filePath()).constData(), &st) == 0)
            inodes << QByteArray::number(qulonglong(st.st_ino));
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) return -1;
    int held = 0;
    for (const QByteArray& line : locks.readAll().split('\n')) {
        // "1: FLOCK  ADVISORY  READ 4711 00:1b:1248981 0 EOF"
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() > 5 && f[1] != "->" && f[4].toLongLong() == pid && inodes.contains(f[5].split(':').value(2))) ++held;
    }
    return held;
}

// The reader looks at the base once a second and reads it again only when
// it was packed: held while a base is packed and until the watch on the
// packed file stands, it cannot read the packed base unseen before the
// watch begins (a sanitized cleaner's exit takes seconds). It is held
// stopped, and only at a moment it holds no lock of the bases, which the
// cleaner would wait for.
bool hold(const QProcess& p, const QString& db) {
    const auto pid = pid_t(p.processId());
    QElapsedTimer tried;
    tried.start();
    while (pid > 0 && tried.elapsed() < 20000) {
        if (::kill(pid, SIGSTOP) != 0) return false;
        if (!pumpUntil([pid] { return processState(pid) == 'T'; }, 20000)) return false;
        if (locksIn(pid, db) == 0) return true;
        ::kill(pid, SIGCONT);
        pumpUntil([] { return false; }, 5);
    }
    return false;
}

void letGo(const QProcess& p) { ::kill(pid_t(p.processId()), SIGCONT); }

// A user deleted from the list while the real mail reader has the bases
// open; the real cleaner packs them right after.
TEST(UserDeleteE2E, FerroKeepsListingAndMopperPacksAfterAPurge) {
    const QString ferro = ServerBoard::binDir() + QStringLiteral("/Ferro");
    const QString mopper = ServerBoard::binDir() + QStringLiteral("/Mopper");
    if (!QFileInfo::exists(ferro) || !QFileInfo::exists(mopper)) GTEST_SKIP() << "Ferro or Mopper is not built";
    TempBoard board;
    QTemporaryDir runtime;
    ferrofx::writeUsers(board, 4);
    ferrofx::writeMainCfg(board);
    ferrofx::writeBase(board, "EMAIL",
                       {Mail().From(2).To(1).Subject("from two"), Mail().From(3).To(2).Subject("to two"),
                        Mail().From(1).To(3).Subject("to three").Deleted(1), Mail().From(4).To(1).Subject("from four")});
    ferrofx::writeBase(board, "SNTEMAIL", {Mail().From(2).To(3).Subject("sent by two"), Mail().From(1).To(2)});
    board.write("db/EMAIL.QSC", fixture::pointers({1, 2, 3, 4}));

    QProcess reader;
    reader.setProcessEnvironment(headlessEnvironment(runtime.path()));
    reader.setWorkingDirectory(board.path("main"));
    reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    reader.start(ferro, {});
    ASSERT_TRUE(reader.waitForStarted());
    ASSERT_TRUE(pumpUntil([&] { return QFileInfo::exists(runtime.path() + "/Ferro.activate"); }, 20000));

    ASSERT_TRUE(hold(reader, board.path("db")));
    {
        ui::Script script;
        script.answer(ui::Answer::Yes);
        zelkusereditor list;
        list.select(1);
        list.findChild<QPushButton*>("cmdDelete")->click();
        ASSERT_EQ(script.asked.size(), 1u) << "only the question: the purge went through";
        EXPECT_TRUE(list.line(1).endsWith("(AVAILABLE)"));
    }
    EXPECT_EQ(fixture::texts(board, "EMAIL").size(), 3);
    EXPECT_EQ(fixture::texts(board, "SNTEMAIL").size(), 1);
    EXPECT_EQ(fixture::pointerValues(board.read("db/EMAIL.QSC")), QList<qint32>({1, 0, 3, 4}));

    // The reader looks at the base every second: let it see the new one.
    {
        OpenWatch look(board.path("db", "EMAIL.DAT"));
        letGo(reader);
        EXPECT_TRUE(look.waitForOpen(30000)) << "the reader read the purged base";
    }
    EXPECT_EQ(reader.state(), QProcess::Running);

    ASSERT_TRUE(hold(reader, board.path("db")));
    QProcess clean;
    clean.setProcessEnvironment(headlessEnvironment(runtime.path()));
    clean.setWorkingDirectory(board.path("main"));
    clean.setProcessChannelMode(QProcess::ForwardedChannels);
    clean.start(mopper, {"/SUPERCLEAN", "/QUIET"});
    ASSERT_TRUE(clean.waitForFinished(60000));
    EXPECT_EQ(clean.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(clean.exitCode(), 0);
    // Every header still finds its own text.
    for (const char* base : {"EMAIL", "SNTEMAIL"})
        for (const QByteArray& text : fixture::texts(board, base)) EXPECT_EQ(text, QByteArray("Hi there\r\n")) << base;
    const QList<MessageHeader> email = ferrofx::readHeaders(board, "EMAIL");
    ASSERT_EQ(email.size(), 2) << "the deleted message went in the packing";
    EXPECT_EQ(email[0].Subject, "from two");
    EXPECT_EQ(email[1].Subject, "from four");

    {
        OpenWatch look(board.path("db", "EMAIL.DAT"));
        letGo(reader);
        EXPECT_TRUE(look.waitForOpen(30000)) << "the reader read the packed base";
    }
    EXPECT_EQ(reader.state(), QProcess::Running);
    EXPECT_TRUE(board.errorLogLines().isEmpty()) << board.errorLogLines().join('\n').toStdString();
    reader.kill();
    reader.waitForFinished(10000);
}

}  // namespace
