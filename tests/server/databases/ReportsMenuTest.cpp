// The reports from the running server's Tools menu, on the fixture board:
// each opens the text window with its caption and text; the file listing
// asks its two questions; the orphan check opens its dialog.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "server/forms/TextDisplay.h"
#include "server/core/MainWindow.h"
#include "server/core/ServerConfig.h"
#include "server/core/ServerGlobals.h"
#include "server/databases/DatabaseReports.h"
#include "server/databases/NetDatabaseReport.h"
#include "shared/RecordFile.h"
#include "shared/RecordsStatus.h"
#include "shared/ui/Ui.h"
#include "tests/common/ModalWait.h"
#include "tests/common/ServerWindow.h"
#include "tests/server/databases/ReportFixture.h"

namespace {

using namespace dbtest;

// Each test runs against the fixture's board (board_) with a live main window whose five timers
// are stopped, so none of them fires while a menu entry is being checked.
class ReportsMenuTest : public ReportFixture {
protected:
    // The base SetUp runs first so the board exists before the globals are set and the window is
    // built on it.
    void SetUp() override {
        ReportFixture::SetUp();
        setIdleServerGlobals();
        window_ = makeServerWindow();
        for (int t = 1; t <= 5; ++t) window_->timer(t).stop();
    }
    void TearDown() override {
        // Deletes any text window still open, for example when an ASSERT left a case before its
        // own delete, before the main window goes; the board is torn down last.
        if (forms::frmTextDisplay* t = forms::frmTextDisplay::current()) delete t;
        window_.reset();
        ReportFixture::TearDown();
    }
    // Searches every action under the menu bar by object name and skips any action that owns a
    // submenu, so only a plain entry can be chosen; with several matches the last one wins.
    // Because this returns void, a failed ASSERT here leaves only trigger, and the calling test
    // carries on.
    void trigger(const char* name) {
        QAction* a = nullptr;
        for (QAction* x : window_->menuBar()->findChildren<QAction*>(QLatin1String(name)))
            if (!x->menu()) a = x;
        ASSERT_NE(a, nullptr) << name;
        ASSERT_TRUE(a->isEnabled()) << name;
        a->trigger();
    }
    std::unique_ptr<frmMain> window_;
};

// Each case pairs a menu entry with the caption it must show and a builder that makes the expected
// text directly. Captureless lambdas convert to the plain function pointer, and diagnosticsText
// already has that signature.
TEST_F(ReportsMenuTest, EachReportOpensTheTextWindow) {
    const struct {
        const char* entry;
        const char* caption;
        bool (*build)(QString&, QString&);
    } cases[] = {
        {"mnuToolsDatabaseCheckDupes", "ZELK - Duplicated Database Filenames",
         [](QString& t, QString& e) { return reports::duplicatesText(t, e); }},
        {"mnuToolsDatabaseViewGateReport", "ZELK - Gated Database Report",
         [](QString& t, QString& e) { return reports::gatedText(t, e); }},
        {"mnuToolsDatabaseViewActivityReport", "ZELK - Message Activity Report",
         [](QString& t, QString& e) { return reports::activityText(t, e); }},
        {"mnuToolsZkconfigDiagnostics", "ZELK - Diagnostics", reports::diagnosticsText},
    };
    for (const auto& c : cases) {
        // The script lives for one case only, so asked holds just the questions this entry raised.
        ui::Script script;
        trigger(c.entry);
        forms::frmTextDisplay* shown = forms::frmTextDisplay::current();
        ASSERT_NE(shown, nullptr) << c.entry;
        EXPECT_EQ(str(shown->windowTitle()), c.caption);
        // It opens at the text window's client size, 8895 x 6375 twips, the
        // text box taking nearly all of it.
        EXPECT_EQ(shown->size(), shown->clientSize) << c.entry;
        // The size is converted from twips to pixels per axis; at 15 twips per pixel this gives
        // 593 x 425.
        EXPECT_EQ(shown->clientSize, QSize(qRound(8895 / twipsPerPixelX(shown)), qRound(6375 / twipsPerPixelY(shown))));
        // Layout can finish after show, so this polls for up to five seconds and allows 40 pixels
        // for the borders.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown->txtDisplay->width() >= shown->clientSize.width() - 40; }, 5000))
            << c.entry << " " << shown->txtDisplay->width();
        // It takes the focus itself, into its text: without a window manager
        // nothing else gives a window that is not modal the focus.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == shown->txtDisplay; }, 5000))
            << c.entry << " " << (QApplication::focusWidget() ? str(QApplication::focusWidget()->objectName()) : "none");
        QString expected, error;
        ASSERT_TRUE(c.build(expected, error)) << c.entry;
        // The builders end lines with CRLF, but the plain text edit returns LF, so both sides are
        // compared with LF.
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        EXPECT_EQ(str(shown->txtDisplay->toPlainText()), str(expected)) << c.entry;
        EXPECT_TRUE(script.asked.empty()) << c.entry;
        // A successful report must write nothing to the error log.
        EXPECT_TRUE(board_.errorLogLines().isEmpty()) << str(board_.errorLogLines().join(QLatin1Char('\n')));
        // The window is deleted before the next entry, so each case checks a window of its own.
        delete shown;
    }
}

// A report that cannot be made says so under its caption, with the reason,
// beside its line in the error log.
TEST_F(ReportsMenuTest, AReportThatCannotBeMadeSaysWhy) {
    // Putting a directory in place of DATABASE.CFG means reading it as a file fails, and that
    // failure reaches all four reports.
    const QString databases = board_.path(QStringLiteral("main"), QStringLiteral("DATABASE.CFG"));
    QFile::remove(databases);
    ASSERT_TRUE(QDir().mkpath(databases));
    const struct {
        const char* entry;
        const char* caption;
    } cases[] = {
        {"mnuToolsDatabaseCheckDupes", "ZELK - Duplicated Database Filenames"},
        {"mnuToolsDatabaseViewGateReport", "ZELK - Gated Database Report"},
        {"mnuToolsDatabaseViewActivityReport", "ZELK - Message Activity Report"},
        {"mnuToolsZkconfigDiagnostics", "ZELK - Diagnostics"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // The error log is removed before each entry, so the non-empty check at the end shows that
        // this entry wrote its own line.
        QFile::remove(board_.path(QStringLiteral("main"), QStringLiteral("Z32ERROR.LOG")));
        ui::Script script;
        trigger(c.entry);
        // When a report fails, no text window opens; only the message appears.
        EXPECT_EQ(forms::frmTextDisplay::current(), nullptr);
        ASSERT_FALSE(script.asked.empty());
        // The failure message is the last thing asked, whatever came before it.
        const ui::Asked& said = script.asked.back();
        EXPECT_EQ(str(said.title), c.caption);
        EXPECT_EQ(said.icon, ui::Icon::Critical);
        EXPECT_TRUE(said.text.startsWith(QStringLiteral("The report could not be made.\r\n"))) << str(said.text);
        EXPECT_TRUE(said.text.contains(QStringLiteral("DATABASE.CFG"))) << str(said.text);
        EXPECT_FALSE(board_.errorLogLines().isEmpty());
    }
}

// Answers are used in the order they are queued: Yes to the first question, No to the second.
TEST_F(ReportsMenuTest, FileListingAsksItsTwoQuestions) {
    ui::Script script;
    script.answer(ui::Answer::Yes);  // only FREQable files
    script.answer(ui::Answer::No);   // do not view it
    trigger("mnuToolsDatabaseCreateFileList");
    ASSERT_EQ(script.asked.size(), 2u);
    EXPECT_EQ(str(script.asked[0].text), "List only FREQable files?");
    EXPECT_EQ(script.asked[0].defaultAnswer, ui::Answer::No);
    EXPECT_EQ(str(script.asked[1].text), "BBSFILES.TXT has been created.\r\nWould you like to view it?");
    EXPECT_EQ(str(script.asked[1].title), "ZELK - Create File Area Listing");
    QString expected, error;
    // Passing true builds the FREQable-only listing, which matches the Yes answer given above.
    ASSERT_TRUE(reports::fileListText(true, expected, error));
    EXPECT_EQ(str(board_.read(QStringLiteral("main/BBSFILES.TXT"))), str(expected));

    // A listing that cannot be written is reported, and nothing claims it was.
    QFile::remove(board_.path(QStringLiteral("main"), QStringLiteral("BBSFILES.TXT")));
    // Writing a file inside BBSFILES.TXT turns that name into a directory, so the listing file
    // cannot be created.
    board_.write(QStringLiteral("main/BBSFILES.TXT/inside"), "x");
    ui::Script failing;
    // Only the first question gets an answer; the second one asked is now the failure message,
    // with the Critical icon.
    failing.answer(ui::Answer::No);
    trigger("mnuToolsDatabaseCreateFileList");
    ASSERT_EQ(failing.asked.size(), 2u);
    EXPECT_TRUE(failing.asked[1].text.startsWith(QStringLiteral("BBSFILES.TXT could not be created.")));
    EXPECT_EQ(failing.asked[1].icon, ui::Icon::Critical);
}

// The handler runs once the modal dialog with this object name appears. It records DialogOpen at
// that moment, which shows the global is set while the dialog is up.
TEST_F(ReportsMenuTest, NetworkReportFromItsDialog) {
    ui::Script script;
    bool open = false;
    ModalWait wait("zelknetdatabasereport", [&](QWidget* d) {
        open = DialogOpen;
        d->findChild<QComboBox*>(QStringLiteral("NetList"))->setCurrentIndex(2);  // QwkSeven (7)
        d->findChild<QPushButton*>(QStringLiteral("cmdOk"))->click();
    });
    trigger("mnuToolsDatabaseViewNetReport");
    EXPECT_TRUE(wait.seen());
    EXPECT_TRUE(open);
    forms::frmTextDisplay* shown = forms::frmTextDisplay::current();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(str(shown->windowTitle()), "ZELK - Networked Database Report");
    // The links were compiled first: both TECH databases link to 07.
    QString expected, error;
    // The same selection is passed directly, to give the text that the window must show.
    ASSERT_TRUE(networkReportText({"07", "5", "QwkSeven"}, expected, error));
    EXPECT_TRUE(expected.endsWith(QStringLiteral("Total Count: 2")));
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(str(shown->txtDisplay->toPlainText()), str(expected));
    // After the report, RecordNumber is back at zero and DialogParameter is empty.
    EXPECT_EQ(RecordNumber, 0);
    EXPECT_TRUE(DialogParameter.isEmpty());
}

// DialogOpen must be true while the orphan dialog is modal and false again after Cancel closes it.
TEST_F(ReportsMenuTest, OrphanCheckOpensItsDialogWithDialogOpenSet) {
    bool open = false;
    ModalWait wait("zelkorphanfiles", [&](QWidget* d) {
        open = DialogOpen;
        d->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
    });
    trigger("mnuToolsDatabaseCheckOrphans");
    EXPECT_TRUE(wait.seen());
    EXPECT_TRUE(open);
    EXPECT_FALSE(DialogOpen);
}

}  // namespace
