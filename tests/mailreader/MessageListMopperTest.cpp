#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "mailreader/MessageListModel.h"
#include "mailreader/MessageListWindow.h"
#include "mailreader/ReaderWindow.h"
#include "shared/ui/Ui.h"
#include "tests/mailreader/FerroFixture.h"

using namespace ferro;

using ferrofx::Mail;

namespace {

QString binDir() {
    const QString env = qEnvironmentVariable("ZELK_BIN");
    return env.isEmpty() ? QCoreApplication::applicationDirPath() : env;
}

QStringList subjects(const frmMain& w) {
    QStringList out;
    for (int r = 0; r < w.model()->rowCount(); ++r) out << w.model()->row(r).subject;
    return out;
}

// The real cleaner packs the base while the list, and a reader on one of
// its messages, are open.
TEST(MessageListMopperTest, SupercleanUnderTheOpenListRebuildsItAndStopsTheReader) {
    const QString mopper = binDir() + QStringLiteral("/Mopper");
    if (!QFileInfo::exists(mopper)) GTEST_SKIP() << "Mopper is not built";
    TempBoard board;
    QTemporaryDir runtime;  // the cleaner's single-copy lock, apart from other runs
    ferrofx::resetFerroState();
    ferrofx::writeUsers(board, 7);
    ferrofx::writeMainCfg(board);
    ferrofx::writeBase(board, "EMAIL",
                       {Mail().Subject("a").Deleted(1), Mail().Subject("b"), Mail().To(3).Deleted(1),
                        Mail().Subject("c").Read()});
    ui::Script script;
    frmMain w;
    ASSERT_EQ(subjects(w), QStringList({"c", "b", "a"}));
    w.ListView1->selectionModel()->setCurrentIndex(w.model()->index(1, 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    bool ran = false;
    w.setReaderHook([&](frmOpenMessage* reader) {
        QTimer::singleShot(0, reader, [&, reader] {
            ran = true;
            EXPECT_EQ(reader->lblMailSubjectValue->text(), "b");
            QProcess clean;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("QT_QPA_PLATFORM", "offscreen");
            env.insert("XDG_RUNTIME_DIR", runtime.path());
            clean.setProcessEnvironment(env);
            clean.setWorkingDirectory(board.path("main"));
            clean.setProcessChannelMode(QProcess::ForwardedChannels);
            clean.start(mopper, {"/SUPERCLEAN", "/QUIET"});
            EXPECT_TRUE(clean.waitForFinished(60000));
            EXPECT_EQ(clean.exitCode(), 0);
            ASSERT_EQ(board.read("db/EMAIL.DAT").size(), 2 * 582) << "the cleaner did not pack the base";

            QElapsedTimer since;
            since.start();
            EXPECT_TRUE(QTest::qWaitFor([&] { return w.model()->rowCount() == 2; }, 5000));
            EXPECT_LT(since.elapsed(), 2500);  // the next tick of the one-second timer
            EXPECT_EQ(subjects(w), QStringList({"c", "b"}));
            EXPECT_EQ(w.model()->recordAt(0), 2);
            for (QAction* a : {reader->mnuSaveAs, reader->mnuPrint, reader->mnuReply, reader->mnuDelete,
                               reader->mnuInfo, reader->mnuAddSender, reader->mnuPrevious, reader->mnuNext,
                               reader->mnuPopUpAddSender})
                EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
            EXPECT_TRUE(reader->mnuClose->isEnabled());
            reader->mnuClose->trigger();
        });
    });
    w.mnuOpen->trigger();
    EXPECT_TRUE(ran);
    // The message read before the packing kept its read mark in its new place.
    const QList<MessageHeader> after = ferrofx::readHeaders(board, "EMAIL");
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0].Subject, "b");
    EXPECT_EQ(after[0].Offline, 1);
}


// The real cleaner packs the base (/OVERRIDE: at once, whatever the nodes
// do) while the list is open; the one-second timer has not seen it yet.
void packUnder(const TempBoard& board, const QString& runtime, const QString& mopper) {
    QProcess clean;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", runtime);
    clean.setProcessEnvironment(env);
    clean.setWorkingDirectory(board.path("main"));
    clean.setProcessChannelMode(QProcess::ForwardedChannels);
    clean.start(mopper, {"/SUPERCLEAN", "/OVERRIDE", "/QUIET"});
    ASSERT_TRUE(clean.waitForFinished(60000));
    ASSERT_EQ(clean.exitCode(), 0);
    // a and c gone: b, d, e and f are records 1 to 4 now.
    ASSERT_EQ(board.read("db/EMAIL.DAT").size(), 4 * 582) << "the cleaner did not pack the base";
}

// Six messages, two of them deleted; the list shows them newest first.
void writePackableBase(const TempBoard& board) {
    ferrofx::writeBase(board, "EMAIL",
                       {Mail().Subject("a").Deleted(1), Mail().Subject("b"), Mail().Subject("c").Deleted(1),
                        Mail().Subject("d"), Mail().Subject("e").From(3), Mail().Subject("f").From(3)});
}

// Ferro's state, seven users, the main configuration and the packable base.
void preparePackableBoard(const TempBoard& board) {
    ferrofx::resetFerroState();
    ferrofx::writeUsers(board, 7);
    ferrofx::writeMainCfg(board);
    writePackableBase(board);
}

int rowOf(const frmMain& w, const QString& subject) { return int(subjects(w).indexOf(subject)); }

void select(frmMain& w, int row) {
    w.ListView1->selectionModel()->setCurrentIndex(w.model()->index(row, 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// A delete or Delete All given after a pack, before the list has seen it:
// record 4 was "d" when the list was read and is "f" now. Nothing is
// written, the list is read again and the sysop is told.
TEST(MessageListMopperTest, ADeleteAfterAPackWritesNothingAndRebuildsTheList) {
    const QString mopper = binDir() + QStringLiteral("/Mopper");
    if (!QFileInfo::exists(mopper)) GTEST_SKIP() << "Mopper is not built";
    struct Case {
        const char* what;
        QAction* frmMain::*command;
    };
    const Case cases[] = {{"Delete", &frmMain::mnuDelete}, {"Delete All", &frmMain::mnuDeleteAll}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempBoard board;
        QTemporaryDir runtime;
        preparePackableBoard(board);
        ui::Script script;
        frmMain w;
        w.Timer1->stop();  // the command comes within the timer's second
        ASSERT_EQ(subjects(w), QStringList({"f", "e", "d", "c", "b", "a"}));
        select(w, rowOf(w, "d"));
        ASSERT_EQ(w.model()->recordAt(rowOf(w, "d")), 4);
        packUnder(board, runtime.path(), mopper);
        const QByteArray packed = board.read("db/EMAIL.DAT");

        (w.*c.command)->trigger();
        EXPECT_EQ(board.read("db/EMAIL.DAT"), packed);
        EXPECT_EQ(script.messages(), QStringList({QString::fromLatin1(kBaseChangedText)}));
        EXPECT_EQ(subjects(w), QStringList({"f", "e", "d", "b"}));
        EXPECT_EQ(w.model()->recordAt(rowOf(w, "d")), 2);

        // On the rebuilt list the same command reaches the message shown.
        script.asked.clear();
        select(w, rowOf(w, "d"));
        (w.*c.command)->trigger();
        EXPECT_TRUE(script.asked.empty());
        const QList<MessageHeader> after = ferrofx::readHeaders(board, "EMAIL");
        EXPECT_EQ(after[1].Subject, "d");
        EXPECT_EQ(after[1].Deleted, 1);
        EXPECT_EQ(after[3].Subject, "f");
        EXPECT_EQ(after[3].Deleted, c.command == &frmMain::mnuDeleteAll ? 1 : 0);
    }
}

// The same from the reader, open on "d" when the base is packed.
TEST(MessageListMopperTest, TheReadersDeleteAfterAPackWritesNothingAndRebuildsTheList) {
    const QString mopper = binDir() + QStringLiteral("/Mopper");
    if (!QFileInfo::exists(mopper)) GTEST_SKIP() << "Mopper is not built";
    TempBoard board;
    QTemporaryDir runtime;
    preparePackableBoard(board);
    ui::Script script;
    frmMain w;
    w.Timer1->stop();
    select(w, rowOf(w, "d"));
    bool ran = false;
    w.setReaderHook([&](frmOpenMessage* reader) {
        QTimer::singleShot(0, reader, [&, reader] {
            ran = true;
            ASSERT_EQ(reader->lblMailSubjectValue->text(), "d");
            packUnder(board, runtime.path(), mopper);
            const QByteArray packed = board.read("db/EMAIL.DAT");
            reader->mnuDelete->trigger();
            EXPECT_EQ(board.read("db/EMAIL.DAT"), packed);
            EXPECT_FALSE(reader->lblMailDeleteValue->isVisibleTo(reader));
            EXPECT_EQ(script.messages(), QStringList({QString::fromLatin1(kBaseChangedText)}));
            EXPECT_EQ(subjects(w), QStringList({"f", "e", "d", "b"}));
            // Its record numbers name other messages now: it works on none.
            for (QAction* a : {reader->mnuDelete, reader->mnuPrint, reader->mnuNext, reader->mnuPrevious})
                EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
            reader->mnuClose->trigger();
        });
    });
    w.mnuOpen->trigger();
    EXPECT_TRUE(ran);
    const QList<MessageHeader> after = ferrofx::readHeaders(board, "EMAIL");
    ASSERT_EQ(after.size(), 4);
    for (const MessageHeader& h : after) EXPECT_EQ(h.Deleted, 0) << h.Subject.toStdString();
}

}  // namespace
