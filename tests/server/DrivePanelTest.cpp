// The drive panel: the size texts and their units, rows for the drives of
// MAIN.CFG's drive list with their colours, a drive measured through the
// path layer's drive map, and the command prompt of a double-click.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMap>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "platform/ShellOpen.h"
#include "server/console/DrivePanel.h"
#include "shared/Globals.h"
#include "tests/common/TempBoard.h"

namespace {

constexpr quint64 KB = 1024, MB = KB * 1024, GB = MB * 1024, TB = GB * 1024;

TEST(DriveSizeText, UnitsAndRounding) {
    const struct {
        quint64 bytes;
        const char* text;
    } cases[] = {
        {0, "0"},
        {1, "1B"},
        {1023, "1023B"},
        {1024, "1KB"},
        {1536, "1.5KB"},
        {MB - 1, "1024KB"},  // 1023.999 KB rounds up but stays in KB
        {512 * MB, "512MB"},
        {120 * GB, "120GB"},
        {quint64(74.53 * GB), "74.53GB"},
        {GB + GB / 200, "1GB"},      // 1.005 GB: 1.0050 to two places, tie to even
        {GB + 3 * GB / 200, "1.02GB"},  // 1.015 GB: tie to even gives 1.02
        {TB + TB / 2, "1.5TB"},
        {5000 * TB, "5000TB"},
        {~quint64(0), "16777216TB"},
    };
    for (const auto& c : cases) EXPECT_EQ(drives::sizeText(c.bytes), QLatin1String(c.text)) << c.bytes;
}

class DrivePanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ProgramVersion = QStringLiteral("3.0.060711");
        panel_ = std::make_unique<DrivePanel>();
        panel_->setDiskQuery([this](QChar letter, quint64& total, quint64& free) {
            const auto it = disks_.find(letter.toUpper());
            if (it == disks_.end()) return false;
            total = it->first;
            free = it->second;
            return true;
        });
    }
    void TearDown() override { plat::setShellInterceptor({}); }

    QStringList row(int k) const {
        const DrivePanel::Row& r = panel_->row(k);
        return {r.drive->text(), r.total->text(), r.free->text(), r.pct->text()};
    }
    void show(const char* wfcdrives) {
        MainConfig.wfcdrives = QLatin1String(wfcdrives);
        panel_->ShowDiskSpace();
    }

    TempBoard board_;
    QMap<QChar, std::pair<quint64, quint64>> disks_;
    std::unique_ptr<DrivePanel> panel_;
};

TEST_F(DrivePanelTest, RowsFollowTheDriveList) {
    disks_[QLatin1Char('C')] = {100 * GB, quint64(74.53 * GB)};
    disks_[QLatin1Char('D')] = {1000 * MB, 59 * MB};  // 5.9 % free
    disks_[QLatin1Char('E')] = {1000 * MB, 60 * MB};  // 6.0 % free
    disks_[QLatin1Char('F')] = {0, 0};                // reports nothing

    show("C D");
    EXPECT_EQ(row(1), (QStringList{"C:", "100GB", "74.53GB", "74%"}));
    EXPECT_EQ(row(2), (QStringList{"D:", "1000MB", "59MB", "5%"}));
    EXPECT_EQ(row(3), (QStringList{"", "", "", ""}));
    EXPECT_EQ(panel_->row(1).drive->toolTip(), QStringLiteral("Double-click for a DOS Prompt"));
    EXPECT_EQ(panel_->rowColour(1), drives::kGreen);
    EXPECT_EQ(panel_->rowColour(2), drives::kRed);

    // A drive that does not exist keeps its row, empty, and the rows after
    // it stay in their places; the letter is shown as written.
    show("cXe");
    EXPECT_EQ(row(1), (QStringList{"c:", "100GB", "74.53GB", "74%"}));
    EXPECT_EQ(row(2), (QStringList{"", "", "", ""}));
    EXPECT_EQ(panel_->row(2).drive->toolTip(), QString());
    EXPECT_EQ(row(3), (QStringList{"e:", "1000MB", "60MB", "6%"}));
    EXPECT_EQ(panel_->rowColour(3), drives::kGreen);

    show("CF");
    EXPECT_EQ(row(2), (QStringList{"", "", "", ""}));

    show("   ");
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(row(k), (QStringList{"", "", "", ""})) << k;
}

TEST_F(DrivePanelTest, AMappedDriveIsMeasuredOnItsFileSystem) {
    QTemporaryDir root;
    qputenv("ZELK_DRIVE_Q", QFile::encodeName(root.path()));
    panel_->setDiskQuery({});
    show("QZ");
    qunsetenv("ZELK_DRIVE_Q");
    const QStorageInfo info(root.path());
    ASSERT_TRUE(info.isValid());
    EXPECT_EQ(row(1).value(0), QStringLiteral("Q:"));
    EXPECT_EQ(row(1).value(1), drives::sizeText(quint64(info.bytesTotal())));
    EXPECT_FALSE(row(1).value(2).isEmpty());
    EXPECT_TRUE(row(1).value(3).endsWith(QLatin1Char('%')));
    // Z is not mapped: no such drive.
    EXPECT_EQ(row(2), (QStringList{"", "", "", ""}));
}

TEST_F(DrivePanelTest, DoubleClickOpensAPromptOnTheDrive) {
    QList<plat::ShellRequest> asked;
    plat::setShellInterceptor([&asked](const plat::ShellRequest& q) {
        asked << q;
        plat::ShellResult r;
        r.ok = true;
        return r;
    });
    disks_[QLatin1Char('C')] = {GB, GB / 2};
    show("CX");
    panel_->show();
    QTest::mouseDClick(panel_->row(2).drive, Qt::LeftButton);
    EXPECT_TRUE(asked.isEmpty()) << "an empty row does nothing";
    QTest::mouseDClick(panel_->row(1).drive, Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].file, QStringLiteral("cmd.exe"));
    EXPECT_EQ(asked[0].parameters, QStringLiteral("/k cd /d C:"));
    EXPECT_FALSE(asked[0].document);
}

}  // namespace
