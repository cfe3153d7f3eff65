// Check boxes that govern other controls follow their state, however it
// changed: toggled through the accessibility interface, as a screen reader
// does, the governed controls are enabled or greyed just as after a click.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QTabBar>
#include <QTest>
#include <functional>
#include <memory>

#include "server/core/ServerGlobals.h"
#include "server/networks/RavlWindows.h"
#include "server/settings/ServerConfigEditor.h"
#include "shared/Globals.h"
#include "shared/ui/Ui.h"
#include "tests/common/ServerGlobalsGuard.h"
#include "tests/common/TempBoard.h"

namespace {

struct ToggleCase {
    const char* name;
    // Writes the files and globals the window reads, and makes it.
    std::function<std::unique_ptr<QWidget>(TempBoard&)> make;
    const char* box;
    QStringList governed;
    bool checkedBefore;  // the governed controls are enabled while the box is checked
};

std::unique_ptr<QWidget> serverSettings(TempBoard&) {
    ServerConfig.lodestarenable = 0;
    ServerConfig.autoload = 1;
    return std::make_unique<zelk32config>([] { return false; });
}

std::unique_ptr<QWidget> ravelnode(TempBoard& b) {
    b.write(QStringLiteral("dat/NETWORKS.LST"), "3,1,Ravel,-\r\n");
    b.write(QStringLiteral("dat/NET.3"), "systemid=5\r\nprotocols=YZ\r\nprotocol=Y\r\n");
    RecordNumber = 1;
    DialogParameter.clear();
    return std::make_unique<net::zelknetravledit>();
}

const ToggleCase kCases[] = {
    {"EnableLodestar", serverSettings, "lodestarenable", {"lodestarusername", "lodestarpassword"}, false},
    {"InternalNodeHandling", serverSettings, "autoload", {"netfosssleep", "netfossdelay", "netfossbuffer"}, true},
    {"RavelnodeZmodem", ravelnode, "AllowZmodem", {"ProtocolPrefer1"}, true},
    {"RavelnodeHsLink", ravelnode, "AllowHslink", {"ProtocolPrefer2"}, false},
};

void PrintTo(const ToggleCase& c, std::ostream* os) { *os << c.name; }

class AccessibleToggle : public ::testing::TestWithParam<ToggleCase> {
protected:
    ServerGlobalsGuard globals;
    TempBoard board;
    ui::Script script;
};

void expectGoverned(QWidget* w, const QStringList& governed, bool enabled) {
    for (const QString& name : governed) {
        auto* c = w->findChild<QWidget*>(name);
        ASSERT_NE(c, nullptr) << name.toStdString();
        // The governed control itself: a page not shown greys all of its.
        EXPECT_EQ(c->isEnabledTo(c->window()), enabled) << name.toStdString();
    }
}

TEST_P(AccessibleToggle, GovernedControlsFollowTheState) {
    const ToggleCase& c = GetParam();
    std::unique_ptr<QWidget> w = c.make(board);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    auto* box = w->findChild<QCheckBox*>(QLatin1String(c.box));
    ASSERT_NE(box, nullptr);
    // The box's page shown, as the sysop would have it.
    if (auto* pages = w->findChild<QTabBar*>())
        for (int i = 0; i < pages->count() && !box->isEnabled(); ++i) pages->setCurrentIndex(i);
    ASSERT_TRUE(box->isEnabled());
    ASSERT_EQ(box->isChecked(), c.checkedBefore);
    expectGoverned(w.get(), c.governed, c.checkedBefore);

    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(box);
    ASSERT_NE(a, nullptr);
    QAccessibleActionInterface* actions = a->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    // Twice: the controls follow each way.
    for (const bool expected : {!c.checkedBefore, c.checkedBefore}) {
        actions->doAction(QAccessibleActionInterface::toggleAction());
        ASSERT_TRUE(QTest::qWaitFor([&] { return box->isChecked() == expected; }, 5000));
        expectGoverned(w.get(), c.governed, expected);
    }
    EXPECT_TRUE(script.asked.empty());
}

INSTANTIATE_TEST_SUITE_P(Boxes, AccessibleToggle, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ToggleCase>& i) { return std::string(i.param.name); });

}  // namespace
