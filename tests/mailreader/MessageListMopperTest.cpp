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

}  // namespace
