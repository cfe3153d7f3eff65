// A user's deletion with its purge ends whole: a kill or a failed call at
// any step of it leaves the files as they were or a job that the next run
// (the user editor's opening, the server's start-up) finishes to exactly
// what an uninterrupted deletion leaves. And a deletion that cannot be done
// whole is refused before its first change, naming the file and the reason.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <future>

#include "server/users/UserJob.h"
#include "server/users/UserListEditor.h"
#include "shared/ui/Ui.h"
#include "shared/Globals.h"
#include "shared/Record.h"
#include "shared/RecordsCore.h"
#include "tests/common/Accounts.h"
#include "tests/common/BaseFixture.h"
#include "tests/common/BoardCopy.h"
#include "tests/common/FaultSweep.h"
#include "tests/common/SystemMark.h"
#include "tests/common/TempBoard.h"

using fixture::Msg;

namespace {

QByteArray slot(const QByteArray& handle, qint16 level) {
    return ByteImage(1048, 7).text(0, 40, handle).text(40, 40, "Real " + handle).i16(373, level).bytes();
}

// A small board where user 3 has something in every file a deletion
// touches: mail received and sent, a read receipt elsewhere's, an address
// line, votes, own files.
void fill(const TempBoard& b) {
    QByteArray users;
    for (int i = 1; i <= 4; ++i) users += slot("User" + QByteArray::number(i), qint16(10 * i));
    b.write("dat/USERFILE.DAT", users);
    QByteArray idx;
    for (int i = 1; i <= 4; ++i)
        idx += ByteImage(82).text(0, 40, "Real User" + QByteArray::number(i)).text(40, 40, "User").i16(80, qint16(i)).bytes();
    b.write("dat/USERFILE.IDX", idx);
    fixture::writeBase(b, "EMAIL", {Msg("to one", 0, 2, 1), Msg("to three, gone", 0, 1, 3), Msg("to four", 0, 3, 4)});
    b.write("db/EMAIL.QSC", fixture::pointers({5, 6, 7, 8}));
    fixture::writeBase(b, "SNTEMAIL", {Msg("sent by three", 0, 3, 1), Msg("sent by two", 0, 2, 3)});
    b.write("db/SNTEMAIL.QSC", fixture::pointers({1, 2, 3, 4}));
    fixture::writeBase(b, "ONELINE", {Msg("read by one", 0, 3, 1)});
    b.write("main/HANDLES.UIP", "SYSOP,SYSTEM-DAEMON,a,b\r\nthree,3,x,y\r\nfour,4,x,y\r\n");
    b.write("dat/VOTE1.DAT", QByteArray("\x01\x00\x02\x00\x03\x00\x04\x00\x05\x00\x06\x00\x07\x00\x08\x00", 16));
    b.write("dat/VOTE2.DAT", QByteArray("\x09\x00\x09\x00\x09\x00\x09\x00\x09\x00\x09\x00", 12));
    b.write("dat/MM3.1", "one");
    b.write("dat/MM3.2", "two");
    b.write("dat/AB3.DAT", "book");
    b.write("dat/IRC3.DAT", "chat");
}

// The logs aside (what a failure writes there is the run's own account), and
// the folders, which each copy names as its own.
const QStringList kLogs = {QStringLiteral("main/Z32ERROR\\.LOG"), QStringLiteral(".*\\.LCK"),
                           QStringLiteral("main/SYSPATHS\\.CFG")};

faults::Job helperJob(const QString& root, const char* test) {
    return boardHelperJob(root, QStringLiteral("UserJobHelper"), QLatin1String(test));
}

// Temporaries of any kind the job or the pack could leave.
QStringList temporaries(const QMap<QString, QByteArray>& files) {
    static const QRegularExpression temp(QStringLiteral(R"(.*(\.~zk32~[A-Za-z0-9]+|\.JBT|\.TMP|\.PK[DBQ]|\.KEP|\.\$\$\$)$)"));
    QStringList out;
    for (auto it = files.begin(); it != files.end(); ++it)
        if (temp.match(it.key()).hasMatch()) out << it.key();
    return out;
}

void attach() { ASSERT_TRUE(attachHelperBoard()); }

}  // namespace

// The jobs the sweep runs as processes.
TEST(UserJobHelper, DISABLED_DeleteUserThree) {
    attach();
    const users::JobOutcome out = users::deleteUser(3);
    EXPECT_TRUE(out.ok) << out.error.toStdString();
}

TEST(UserJobHelper, DISABLED_NextRun) {
    attach();
    const users::JobOutcome out = users::finishPendingJob();
    EXPECT_TRUE(out.ok) << out.error.toStdString();
}

TEST(UserDeleteFaults, EveryStepKilledOrFailedEndsOldOrAsTheWholeDeletion) {
    const QString why = faults::unavailable();
    if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
    TempBoard templ;
    fill(templ);
    const QMap<QString, QByteArray> before = faults::snapshot(templ.root(), kLogs);

    // The uninterrupted deletion, counted under the trace.
    // Every board of the sweep lies beside the template, in the scratch folder.
    const QString scratch = QFileInfo(templ.root()).absolutePath();
    QTemporaryDir whole(scratch + QStringLiteral("/whole-XXXXXX"));
    copyBoard(templ.root(), whole.path());
    QString trouble;
    const QList<faults::Step> steps = faults::tracedSteps(
        helperJob(whole.path(), "DISABLED_DeleteUserThree"),
        {"write", "pwrite64", "rename", "renameat2", "unlink", "unlinkat", "fsync", "fdatasync", "ftruncate"},
        whole.path(), &trouble);
    ASSERT_FALSE(steps.isEmpty()) << trouble.toStdString();
    const QMap<QString, QByteArray> want = faults::snapshot(whole.path(), kLogs);
    ASSERT_NE(want, before);
    ASSERT_FALSE(want.contains("dat/USERFILE.JOB"));
    ASSERT_FALSE(want.contains("dat/AB3.DAT"));
    ASSERT_EQ(want.value("db/EMAIL.BIN"), "to oneto four\r\n");
    ASSERT_EQ(want.value("db/ONELINE.BIN"), "read by one\r\n");
    ASSERT_LT(steps.size(), 200);

    const QList<faults::Step> all =
        faults::withFaults(steps, {faults::Fault::Kill, faults::Fault::NoSpace, faults::Fault::IoError});
    const QStringList failures = faults::sweep(
        all, 4,
        [&](const faults::Step& step) -> faults::Check {
            return [&, step]() -> QString {
                QTemporaryDir board(scratch + QStringLiteral("/step-XXXXXX"));
                copyBoard(templ.root(), board.path());
                const faults::Result hit = faults::runWith(helperJob(board.path(), "DISABLED_DeleteUserThree"), step);
                const QMap<QString, QByteArray> mid = faults::snapshot(board.path(), kLogs);
                QStringList bad;
                if (hit.timedOut) bad << "the faulted run did not end";
                // A run that met a failure says so, unless its job was done.
                if (!hit.killed && hit.exitCode == 0 && faults::differences(want, mid) != QString())
                    bad << "the faulted run reported success but the deletion is not whole";
                const faults::Result after = faults::run(helperJob(board.path(), "DISABLED_NextRun"));
                if (after.exitCode != 0) bad << "the next run failed: " + QString::fromLocal8Bit(after.output.right(600));
                const QMap<QString, QByteArray> got = faults::snapshot(board.path(), kLogs);
                const QString vsWhole = faults::differences(want, got);
                const QString vsOld = faults::differences(before, got);
                if (!vsWhole.isEmpty() && !vsOld.isEmpty()) bad << "neither the old files nor the whole deletion:\n" + vsWhole;
                if (const QStringList left = temporaries(got); !left.isEmpty()) bad << "temporaries left: " + left.join(", ");
                return bad.join("; ");
            };
        },
        whole.path());
    EXPECT_TRUE(failures.isEmpty()) << all.size() << " runs, " << failures.size() << " failed:\n"
                                    << failures.join("\n").toStdString();
}

// With the index immutable, a member of the board's group deleting user 3
// is refused before anything changes: every file keeps its bytes, owner and
// mode, and the box and the log line name USERFILE.IDX and the system's
// reason. Before, the slot, the mail, the votes and the own files went and
// only the index stayed.
TEST(UserDeleteFaults, AnImmutableIndexRefusesTheDeletionBeforeItsFirstChange) {
    if (!accounts::runningAsRoot()) GTEST_SKIP() << "acting as a member of the board's group needs root";
    TempBoard b;
    fill(b);
    const accounts::SharedGroup g = accounts::sharedGroup();
    ASSERT_TRUE(accounts::shareTree(b.root(), {g.owner.uid, g.group}));
    SystemMark mark(b.path("dat", "USERFILE.IDX"), SystemMark::Immutable);
    if (!mark.ok()) GTEST_SKIP() << mark.why().toStdString();
    const QMap<QString, QByteArray> before = faults::snapshot(b.root(), kLogs);
    QMap<QString, accounts::Owner> owners;
    for (const QString& f : before.keys()) owners[f] = accounts::ownerOf(b.root() + '/' + f);

    const QString boxFile = b.path("temp", "box.txt");
    const int rc = accounts::runAs(g.member, [&] {
        ui::Script script;
        script.answer(ui::Answer::Yes);
        zelkusereditor w;
        w.select(2);
        w.cmdDelete_Click();
        QFile out(boxFile);
        if (!out.open(QIODevice::WriteOnly) || script.asked.size() != 2) return 1;
        out.write(script.asked[1].text.toUtf8());
        return 0;
    });
    ASSERT_EQ(rc, 0);
    const QString box = QString::fromUtf8(b.read("temp/box.txt"));
    QFile::remove(boxFile);
    EXPECT_EQ(faults::differences(before, faults::snapshot(b.root(), kLogs)), QString());
    for (auto it = owners.begin(); it != owners.end(); ++it)
        EXPECT_EQ(accounts::ownerOf(b.root() + '/' + it.key()), it.value()) << it.key().toStdString();
    for (const QString& said : {box, b.errorLogLines().join('\n')}) {
        EXPECT_TRUE(said.contains("USERFILE.IDX")) << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromLocal8Bit(std::strerror(EPERM)))) << said.toStdString();
        EXPECT_TRUE(said.contains("immutable")) << said.toStdString();
    }
    EXPECT_TRUE(box.contains("Nothing was changed")) << box.toStdString();
}

namespace {

// A user's deletion with a link at each name it makes from nothing (its
// record's temporary, the address list's temporary): to a file outside the
// board, to a folder outside, to nothing. The deletion goes through whole
// and what the link leads to never changes.
TEST(UserDeleteFaults, ALinkAtANameTheDeletionMakesIsNeverWrittenThrough) {
    enum class Link { ToFile, ToFolder, Dangling };
    for (const char* name : {"dat/USERFILE.JOB.~zk32~JBT", "main/HANDLES.UIP.~zk32~TMP"})
    for (const Link link : {Link::ToFile, Link::ToFolder, Link::Dangling}) {
        SCOPED_TRACE(name);
        SCOPED_TRACE(link == Link::ToFile ? "a link to a file outside" : link == Link::ToFolder ? "a link to a folder outside" : "a dangling link");
        TempBoard b;
        fill(b);
        b.write("outside/VICTIM.TXT", "a file outside the board");
        ASSERT_TRUE(QDir().mkpath(b.path("outside/FOLDER")));
        const QString target = link == Link::ToFile ? b.path("outside/VICTIM.TXT")
                               : link == Link::ToFolder ? b.path("outside/FOLDER")
                                                        : b.path("outside/NOTHING");
        ASSERT_TRUE(QFile::link(target, b.path(QString::fromLatin1(name))));

        const users::JobOutcome out = users::deleteUser(3);

        EXPECT_TRUE(out.ok) << out.error.toStdString();
        EXPECT_EQ(b.read("outside/VICTIM.TXT"), QByteArray("a file outside the board"));
        EXPECT_TRUE(QDir(b.path("outside/FOLDER")).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(b.path("outside/NOTHING")));
        EXPECT_EQ(QDir(b.path("outside")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  (QStringList{"FOLDER", "VICTIM.TXT"}));
        EXPECT_FALSE(b.exists("dat/USERFILE.JOB"));
        EXPECT_FALSE(b.exists("dat/MM3.1"));
        EXPECT_EQ(b.read("main/HANDLES.UIP"), QByteArray("SYSOP,SYSTEM-DAEMON,a,b\r\nfour,4,x,y\r\n"));
    }
}

}  // namespace
