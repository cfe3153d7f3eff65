// The Help menu and the about box: the web entries, the modal about box with
// DialogOpen set, its version, uptime and memory lines, and the
// system-information button that follows the registry.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include "platform/Clock.h"
#include "server/console/About.h"
#include "server/console/HelpMenu.h"
#include "server/core/ServerGlobals.h"
#include "tests/common/ModalWait.h"
#include "tests/common/ToolsSupport.h"
#include "tests/common/EnvScope.h"

namespace {

using toolstest::str;

class HelpMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        ProgramVersion = QStringLiteral("3.0.060711");
        registry_ = board_.root() + QStringLiteral("/registry.txt");
        registryEnv_.set(QFile::encodeName(registry_));
    }

    toolstest::ToolBoard board_;
    toolstest::DocumentWatch watch_;
    QString registry_;
    EnvScope registryEnv_{"ZELK_REGISTRY"};
};

TEST_F(HelpMenuTest, WebEntriesOpenTheMakersPages) {
    QMainWindow w;
    HelpMenu menu(w.menuBar()->addMenu(QStringLiteral("&Help")), toolstest::menuContext(&w));
    const std::pair<const char*, const char*> entries[] = {
        {"mnuHelpWebsite", help::kHomePage}, {"mnuHelpDocs", help::kDocsPage}, {"mnuHelpSupport", help::kSupportPage},
        {"mnuHelpBBSDocs", help::kBbsDocsPage}, {"mnuHelpDonate", help::kDonatePage}};
    for (const auto& [name, address] : entries) {
        watch_.opened.clear();
        QAction* a = menu.action(QLatin1String(name));
        ASSERT_NE(a, nullptr) << name;
        a->trigger();
        EXPECT_EQ(watch_.targets(), QStringList{QLatin1String(address)}) << name;
    }
    QStringList captions;
    for (QAction* a : menu.menu()->actions()) captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(captions, (QStringList{QStringLiteral("ZELK32 &Home Page"), QStringLiteral("ZELK32 &Documentation"),
                                     QStringLiteral("ZELK32 &Support"), QStringLiteral("-"),
                                     QStringLiteral("ZELK &BBS Documentation"), QStringLiteral("-"),
                                     QStringLiteral("&Check For Updates"), QStringLiteral("-"), QStringLiteral("Do&nate"),
                                     QStringLiteral("&About")}));
}

TEST_F(HelpMenuTest, AboutBoxIsModalWithDialogOpenAndShowsItsFigures) {
    StartTime = testNow().addSecs(-(86400 + 3600 + 60 + 1));
    QString uptime, version, memory, caption;
    bool dialogOpen = false;
    ModalWait aboutWait({}, [&](QWidget* w) {
        auto* about = qobject_cast<frmAbout*>(w);
        ASSERT_NE(about, nullptr);
        caption = about->windowTitle();
        version = about->lblVersion->text();
        uptime = about->lblUptime->text();
        memory = about->lblMemoryUsage->text();
        dialogOpen = DialogOpen;
        about->cmdOK->click();
    });
    mnuHelpAbout_Click(nullptr);
    EXPECT_TRUE(dialogOpen);
    EXPECT_FALSE(DialogOpen);
    EXPECT_EQ(caption, QStringLiteral("ZELK32 - About"));
    EXPECT_EQ(version, QStringLiteral("Version 3.0.060711"));
    EXPECT_EQ(str(uptime), "Uptime: 1 days, 1 hours, 1 minutes, 1 seconds");
    EXPECT_TRUE(memory.startsWith(QStringLiteral("RAM Usage: "))) << str(memory);
    EXPECT_TRUE(memory.contains(QStringLiteral("KB  /  Pagefile Usage: "))) << str(memory);
    EXPECT_TRUE(memory.endsWith(QStringLiteral("KB"))) << str(memory);
}

TEST_F(HelpMenuTest, MemoryLineUsesWholeNumbersWithDigitGrouping) {
    const QLocale l = QLocale::system();
    EXPECT_EQ(memoryUsageText(12345.6, 789.2),
              QStringLiteral("RAM Usage: ") + l.toString(qint64(12346)) + QStringLiteral("KB  /  Pagefile Usage: ") +
                  l.toString(qint64(789)) + QStringLiteral("KB"));
}

TEST_F(HelpMenuTest, SystemInfoButtonFollowsTheRegistry) {
    struct Case {
        const char* name;
        QByteArray registry;
        bool enabled;
    };
    const Case cases[] = {
        {"no key", "", false},
        {"key without a path", "[HKLM\\Software\\Microsoft\\Shared Tools\\MSInfo]\nPath=sz:   \n", false},
        {"key with a path", "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Shared Tools\\MSInfo]\nPath=sz: https://sysinfo.example/ \n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile f(registry_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.registry);
        f.close();
        frmAbout about;
        EXPECT_EQ(about.cmdSysInfo->isEnabled(), c.enabled);
        if (!c.enabled) continue;
        watch_.opened.clear();
        about.cmdSysInfo->click();
        EXPECT_EQ(watch_.targets(), QStringList{QStringLiteral("https://sysinfo.example/")});
    }
}

}  // namespace
