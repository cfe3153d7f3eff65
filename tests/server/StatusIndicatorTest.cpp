// The status panel on fixture files: the statistics labels from STATKORB.DAT
// and the four alert indicators from the uploads base, the validation files,
// the e-mail base and the pager flag.
#include <gtest/gtest.h>

#include <QLabel>
#include <climits>
#include <memory>

#include "server/console/StatusPanel.h"
#include "shared/Globals.h"
#include "tests/common/TempBoard.h"

namespace {

// A message header of the board's bases, with the fields the panel reads.
QByteArray header(qint16 deleted, qint32 toUser = 5, qint32 readMark = 0) {
    // Builds one 582-byte message header: the addressee as a 32-bit value at offset 4, a 16-bit 1
    // at offset 250, the deleted flag as 16 bits at offset 332 and the read mark as 32 bits at
    // offset 374. By default the message is addressed to user 5 and has read mark 0.
    return ByteImage(582, 7).i32(4, toUser).i16(250, 1).i16(332, deleted).i32(374, readMark);
}

class StatusIndicatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ProgramVersion = QStringLiteral("3.0.060711");
        panel_ = std::make_unique<StatusPanel>();
    }
    // Looks the label up by its object name among the panel's children, so each case names a label
    // the way the panel itself does.
    QString stat(const char* name) const { return panel_->findChild<QLabel*>(QLatin1String(name))->text(); }
    // Returns true when any line of the board's error log contains the procedure's name.
    bool logged(const char* procedure) const {
        for (const QString& l : board_.errorLogLines())
            if (l.contains(QLatin1String(procedure))) return true;
        return false;
    }

    TempBoard board_;
    std::unique_ptr<StatusPanel> panel_;
};

TEST_F(StatusIndicatorTest, StatisticsLabelsShowTheirCounters) {
    // Before the first refresh every value is 0.
    EXPECT_EQ(stat("lblStatsCallsTotal"), QStringLiteral("0"));
    // 88 bytes hold 22 counters of 32 bits. Counter k is set to 100 + k, so each label's value
    // tells which counter feeds it: 115 in Posts Total means counter 15, and 111 in Downloads
    // Total means counter 11.
    ByteImage s(88);
    for (int k = 0; k < 22; ++k) s.i32(4 * k, 100 + k);
    // The first two counters become -1 and the largest 32-bit value, to show that the labels print
    // the signed values as they are.
    s.i32(0, -1).i32(4, INT_MAX);
    board_.write(QStringLiteral("dat/STATKORB.DAT"), s);
    panel_->ShowStats();
    const struct {
        const char* label;
        const char* shown;
    } cases[] = {
        {"lblStatsCallsTotal", "-1"},        {"lblStatsCallsToday", "2147483647"}, {"lblStatsNetsTotal", "102"},
        {"lblStatsNetsToday", "103"},        {"lblStatsPostsTotal", "115"},       {"lblStatsPostsToday", "116"},
        {"lblStatsEmailsTotal", "117"},      {"lblStatsEmailsToday", "118"},      {"lblStatsDownloadsTotal", "111"},
        {"lblStatsDownloadsToday", "112"},   {"lblStatsUploadsTotal", "113"},     {"lblStatsUploadsToday", "114"},
        {"lblStatsActivityTotal", "104"},    {"lblStatsActivityToday", "105"},
    };
    for (const auto& c : cases) EXPECT_EQ(stat(c.label), QLatin1String(c.shown)) << c.label;

    // Without the file every value is 0 again.
    QFile::remove(board_.path(QStringLiteral("dat"), QStringLiteral("STATKORB.DAT")));
    // With STATKORB.DAT gone, the refresh puts 0 back into the labels instead of keeping the last
    // values.
    panel_->ShowStats();
    EXPECT_EQ(stat("lblStatsCallsToday"), QStringLiteral("0"));
}

TEST_F(StatusIndicatorTest, NewFilesFollowTheUploadsBase) {
    const struct {
        const char* name;
        QByteArray uploads;  // empty name: no file
        bool present;
        bool on;
    } cases[] = {
        {"no uploads base", {}, false, false},
        {"empty base", QByteArray(), true, false},
        {"shorter than one record", QByteArray(581, '\0'), true, false},
        {"every message deleted", header(1) + header(-1) + header(1), true, false},
        {"third message waiting", header(1) + header(1) + header(0), true, true},
        {"waiting message before a torn one", header(0) + QByteArray(100, '\0'), true, true},
    };
    // No file, an empty file and 581 bytes (one short of a 582-byte header) all leave the icon
    // off. The deleted flags 1, -1 and 1 all count as deleted, so any nonzero value does. A single
    // header with flag 0 turns the icon on, even when a torn 100-byte piece follows it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no UPLOADS.DAT, so the no-file case really has none.
        QFile::remove(board_.path(QStringLiteral("db"), QStringLiteral("UPLOADS.DAT")));
        if (c.present) board_.write(QStringLiteral("db/UPLOADS.DAT"), c.uploads);
        // The opposite state first, so that the check has to change it.
        panel_->newFiles().set(!c.on);
        panel_->CheckNewFileIcon();
        EXPECT_EQ(panel_->newFiles().isOn(), c.on);
        // Exactly one of the two labels is hidden, whatever the state.
        EXPECT_NE(panel_->newFiles().active->isHidden(), panel_->newFiles().inactive->isHidden());
        const QLabel* shown = c.on ? panel_->newFiles().active : panel_->newFiles().inactive;
        // The tooltip is read from the label that is showing, which proves which label the state
        // selected.
        EXPECT_EQ(shown->toolTip(), c.on ? QStringLiteral("New Files to Review!") : QStringLiteral("No Files to Review"));
    }
}

TEST_F(StatusIndicatorTest, ValidationFollowsTheValidationFilesOfListedNetworks) {
    struct File {
        const char* name;
        int size;
    };
    const struct {
        const char* name;
        std::vector<File> files;
        const char* networks;  // null: no NETWORKS.LST
        bool on;
        std::vector<const char*> gone, kept;
    } cases[] = {
        {"local messages", {{"VALIDATE.0", 10}}, nullptr, true, {}, {"VALIDATE.0"}},
        {"empty local file is neither counted nor removed", {{"VALIDATE.0", 0}}, "3,Fido\r\n", false, {}, {"VALIDATE.0"}},
        {"empty file of a listed network goes", {{"VALIDATE.3", 0}}, "3,Fido\r\n", false, {"VALIDATE.3"}, {}},
        {"empty file of an unlisted network stays", {{"VALIDATE.3", 0}}, "4,Other\r\n", false, {}, {"VALIDATE.3"}},
        {"listed network with messages", {{"VALIDATE.3", 0}, {"VALIDATE.5", 12}}, "no comma here\r\n3,Fido\r\n5,Net\r\n",
         true, {"VALIDATE.3"}, {"VALIDATE.5"}},
        {"network 0 listed removes an empty local file", {{"VALIDATE.0", 0}}, "0,Local\r\n", false, {"VALIDATE.0"}, {}},
        {"files but no network list", {{"VALIDATE.7", 5}}, nullptr, false, {}, {"VALIDATE.7"}},
    };
    // VALIDATE.n belongs to network n, and VALIDATE.0 to local messages. A non-empty VALIDATE.0
    // turns the indicator on even without NETWORKS.LST. Other files count only for networks the
    // list names, so VALIDATE.7 with 5 bytes and no list leaves it off. Empty files are removed
    // only when their network is listed (network 0 included), and a list line without a comma is
    // passed over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All five names are cleared first, so no file remains from the previous case.
        for (const char* n : {"VALIDATE.0", "VALIDATE.3", "VALIDATE.5", "VALIDATE.7", "NETWORKS.LST"})
            QFile::remove(board_.path(QStringLiteral("dat"), QLatin1String(n)));
        for (const File& f : c.files) board_.write(QStringLiteral("dat/") + QLatin1String(f.name), QByteArray(f.size, 'x'));
        if (c.networks) board_.write(QStringLiteral("dat/NETWORKS.LST"), c.networks);
        panel_->validation().set(!c.on);
        panel_->CheckNewMessageIcon();
        EXPECT_EQ(panel_->validation().isOn(), c.on);
        // The removed and kept files are checked after the indicator, because a single call both
        // counts the files and tidies them.
        for (const char* g : c.gone) EXPECT_FALSE(board_.exists(QStringLiteral("dat/") + QLatin1String(g))) << g;
        for (const char* k : c.kept) EXPECT_TRUE(board_.exists(QStringLiteral("dat/") + QLatin1String(k))) << k;
    }
}

TEST_F(StatusIndicatorTest, ANetworkNumberThatIsNoNumberLeavesTheIndicatorAsItWas) {
    board_.write(QStringLiteral("dat/VALIDATE.2"), "waiting");
    board_.write(QStringLiteral("dat/NETWORKS.LST"), "abc,Broken\r\n2,Net\r\n");
    // "abc" cannot be read as a number, so the check stops. The indicator keeps whichever state it
    // had, on or off, even though VALIDATE.2 of the listed network 2 has content.
    for (const bool before : {true, false}) {
        panel_->validation().set(before);
        panel_->CheckNewMessageIcon();
        EXPECT_EQ(panel_->validation().isOn(), before);
    }
    // The failure goes into the error log under the procedure's name.
    EXPECT_TRUE(logged("CheckNewMessageIcon"));
}

TEST_F(StatusIndicatorTest, FeedbackAndPager) {
    const struct {
        const char* name;
        QByteArray email;
        bool on;
    } cases[] = {
        {"unread mail to the sysop", header(0, 2) + header(0, 1), true},
        {"read mail to the sysop", header(0, 1, 99), false},
        {"deleted mail to the sysop", header(1, 1), false},
        {"mail to another user", header(0, 2), false},
    };
    // A message turns feedback on only when it is addressed to user 1 (the cases call him the
    // sysop), is not deleted and has read mark 0. The first case's second header is such a
    // message. Read mark 99, deleted flag 1 or addressee 2 each leave feedback off.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // EMAIL.DAT is overwritten in each case, so only that case's headers are in it.
        board_.write(QStringLiteral("db/EMAIL.DAT"), c.email);
        panel_->feedback().set(!c.on);
        panel_->CheckFeedbackIcon();
        EXPECT_EQ(panel_->feedback().isOn(), c.on);
        const QLabel* shown = c.on ? panel_->feedback().active : panel_->feedback().inactive;
        EXPECT_EQ(shown->toolTip(), c.on ? QStringLiteral("You Have New Feedback!") : QStringLiteral("No New Feedback"));
    }

    // No PAGER.FLG exists yet, so CheckPager returns false and the inactive label carries the "Not
    // Available" tooltip. Once the flag file exists, it returns true and turns the indicator on.
    EXPECT_FALSE(panel_->CheckPager());
    EXPECT_EQ(panel_->pager().inactive->toolTip(), QStringLiteral("SysOp is Not Available"));
    board_.write(QStringLiteral("main/PAGER.FLG"), "On\r\n");
    EXPECT_TRUE(panel_->CheckPager());
    EXPECT_TRUE(panel_->pager().isOn());
    EXPECT_EQ(panel_->pager().active->toolTip(), QStringLiteral("SysOp is Available"));
}

}  // namespace
