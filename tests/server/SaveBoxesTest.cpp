// The box of every editor's refused save, in one table: each window is
// opened on a board whose drive C: is the board's root, its file is made
// read-only (its owner has no write bit: refused for root as well), and OK
// is pressed. The one box names the file in the board's form (C:\...) and
// the system's reason, never a host path nor the error log, and the window
// stays open with the sysop's values.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>
#include <utility>

#include "server/board/ChannelEditor.h"
#include "server/board/DoorsEditor.h"
#include "server/board/EventsEditor.h"
#include "server/board/MainConfigEditor.h"
#include "server/board/QuickValEditor.h"
#include "server/board/RandomEditor.h"
#include "server/core/ServerGlobals.h"
#include "server/databases/DatabaseEditors.h"
#include "server/networks/FidoSettings.h"
#include "server/networks/InternetSettings.h"
#include "server/networks/NetworkWindows.h"
#include "server/settings/AddOnKit.h"
#include "server/users/UserEditDialog.h"
#include "shared/Globals.h"
#include "shared/Record.h"
#include "shared/RecordsBoard.h"
#include "shared/RecordsDatabase.h"
#include "shared/RecordsStatus.h"
#include "shared/ui/Ui.h"
#include "tests/common/EnvScope.h"
#include "tests/common/ServerGlobalsGuard.h"
#include "tests/common/TempBoard.h"
#include "tests/server/EditorSaves.h"

namespace {

using editorsaves::SaveWindow;

class SaveBoxes : public ::testing::TestWithParam<SaveWindow> {
protected:
    void SetUp() override {
        ProgramVersion = QStringLiteral("3.0.060711");
        // No box of the window's own at its opening: the channels' note on
        // automatic node configuration stays out of the count.
        ServerConfig.autoconfig = 0;
        QDir(b.root()).mkdir("windows");
        windir.set(QFile::encodeName(b.path("windows")));
        drive.set(QFile::encodeName(b.root()));
    }
    ServerGlobalsGuard globals;
    TempBoard b;
    EnvScope windir{"ZELK_WINDIR"};
    EnvScope drive{"ZELK_DRIVE_C"};
};

TEST_P(SaveBoxes, ARefusedSaveNamesTheFileAndTheReasonAndKeepsTheWindow) {
    const SaveWindow& w = GetParam();
    w.prepare(b);
    ui::Script script;
    std::unique_ptr<QDialog> d = w.make();
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
    ASSERT_TRUE(script.asked.empty()) << script.messages().join('|').toStdString();
    const QString rel = QLatin1String(w.file);
    const QString host = b.root() + QLatin1Char('/') + rel;
    const QByteArray before = b.read(rel);
    ASSERT_TRUE(QFile::setPermissions(host, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    auto* ok = d->findChild<QPushButton*>(QLatin1String(w.ok));
    ASSERT_NE(ok, nullptr);
    ok->click();
    QFile::setPermissions(host, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    ASSERT_EQ(script.asked.size(), 1u) << script.messages().join('|').toStdString();
    const QString box = script.asked[0].text;
    EXPECT_EQ(script.asked[0].icon, ui::Icon::Critical);
    EXPECT_TRUE(box.startsWith(QLatin1String(w.headline))) << box.toStdString();
    // The file as the board names it, and the system's reason.
    const QString shown = QStringLiteral("C:\\") + QString(rel).replace(QLatin1Char('/'), QLatin1Char('\\'));
    EXPECT_TRUE(box.contains(shown + QStringLiteral(" is read-only"))) << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("Permission denied"))) << box.toStdString();
    EXPECT_FALSE(box.contains(b.root())) << box.toStdString();
    EXPECT_FALSE(box.contains(QStringLiteral("Z32ERROR.LOG"))) << box.toStdString();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(b.read(rel), before);
    EXPECT_FALSE(b.errorLogLines().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Editors, SaveBoxes, ::testing::ValuesIn(editorsaves::kWindows),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
