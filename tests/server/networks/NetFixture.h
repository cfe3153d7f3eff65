#pragma once
// What the network window tests share: a board whose link compile is noted
// instead of run, file lines in CR LF, and a window opened from its console
// menu entry.
#include <QAction>
#include <QByteArray>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

#include "server/core/ServerGlobals.h"
#include "server/console/SettingsMenu.h"
#include "server/console/ToolsMenu.h"
#include "tests/common/DialogInput.h"
#include "tests/common/ModalWait.h"
#include "tests/common/ServerGlobalsGuard.h"
#include "tests/common/TempBoard.h"
#include "tests/common/ToolsSupport.h"

namespace nettest {

inline QByteArray crlf(const QStringList& lines) {
    QByteArray out;
    for (const QString& l : lines) out += l.toLatin1() + "\r\n";
    return out;
}

// A board where the link compile only notes that it ran: "compile" once no
// window is open, "compile inside" while one still is.
class NetBoard : public ::testing::Test {
protected:
    void SetUp() override {
        DialogOpen = false;
        settings::setDatabaseTasks({{}, {}, [this] {
                                        compiles << (DialogOpen ? "compile inside" : "compile");
                                        return Written::from(true);
                                    }});
    }
    void TearDown() override { settings::setDatabaseTasks({}); }

    ServerGlobalsGuard globals;
    TempBoard board;
    QStringList compiles;
};

// The entry of menu m named `name` that opens something (not a submenu).
inline QAction* menuEntry(QMenu* m, const char* name) {
    QAction* a = nullptr;
    for (QAction* x : m->findChildren<QAction*>(QLatin1String(name)))
        if (!x->menu()) a = x;
    return a;
}

// A main window whose menu bar holds the Settings or the Tools menu.
struct MenuWindow {
    explicit MenuWindow(bool settingsMenu) : bar(window.menuBar()->addMenu(QStringLiteral("&Menu"))) {
        if (settingsMenu)
            menu = std::make_unique<SettingsMenu>(bar, toolstest::menuContext(&window));
        else
            menu = std::make_unique<ToolsMenu>(bar, toolstest::menuContext(&window));
    }
    QAction* entry(const char* name) const { return menuEntry(bar, name); }

    QMainWindow window;
    QMenu* bar;
    std::unique_ptr<QObject> menu;
};

// Triggers entry a and hands the window named `window` to act once it
// shows. The window must show, with DialogOpen set while it is open and
// cleared once it has closed.
inline void openFromEntry(QAction* a, const char* window, const std::function<void(QWidget*)>& act) {
    bool openInside = false;
    ModalWait wait(QLatin1String(window), [&](QWidget* win) {
        openInside = DialogOpen;
        act(win);
    });
    a->trigger();
    EXPECT_TRUE(wait.seen()) << window;
    EXPECT_TRUE(openInside) << window;
    EXPECT_FALSE(DialogOpen) << window;
}

}  // namespace nettest
