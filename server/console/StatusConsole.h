#pragma once
// The console part of the main window: the status panels on its right-hand
// side (indicators, statistics, drives), the caption and the start label,
// the tray icon with its menu, the Window menu, the buttons that narrow and
// widen the window, the debug pane's pop-up menu, the log views of the View
// menu, the menu entries of the optional programs and the text window.
//
// install() builds all of it into a main window once, after the console's
// menus; the window's console hooks reach it through of().
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "server/console/ToolsWiring.h"

class DrivePanel;
class QAction;
class QLabel;
class QMenu;
class QToolButton;
class QWidget;
class StatusPanel;
class TrayIcon;
class frmMain;

namespace console {

// The window's action of that name (a plain entry before a submenu's).
QAction* findAction(QObject* root, const QString& name);
// Triggers that action when the window carries it and it is enabled.
void triggerAction(QObject* root, const QString& name);

}  // namespace console

class StatusConsole : public QObject {
    Q_OBJECT
public:
    static StatusConsole* install(frmMain* window);
    static StatusConsole* of(const QObject* window);

    // The View, Settings, Tools, Shortcuts and Help menus.
    const ConsoleMenus& menus() const { return menus_; }
    TrayIcon& tray() { return *tray_; }
    StatusPanel& panel() { return *panel_; }
    DrivePanel& drives();
    QToolButton* expandButton() const { return picExpand_; }
    QToolButton* shrinkButton() const { return picShrink_; }
    QMenu* debugMenu() const { return mnuDebug_; }

    // What start-up, the File menu and the timers call.
    void CheckInstalledPrograms();
    void SetMainCaption();
    void SetStartLabel();
    void RefreshStatus();
    bool ShowTextDisplay(const QString& caption, const QString& text);

    // The pager indicator with the pager captions of the Tools and tray menus.
    void CheckPager();
    // The Tools menu's pager command (tray item 5, the pager indicator).
    void mnuToolsPager();

    // The narrow or full-width window with its buttons, as LoadDat applies it.
    std::function<void(bool shrunk)> layoutButtons();
    // The same for a window without a console: nothing.
    static std::function<void(bool shrunk)> layoutFor(const QObject* window);
    void picExpand_Click();
    void picShrink_Click();

    void mnuWindowAlertIcons_Click();
    void mnuWindowRefresh_Click();
    void mnuWindowHdList_Click();
    void mnuWindowShowWindows_Click();

    void txtDebug_DblClick();
    void mnuDebugClear_Click();

    // The window was resized, minimised or restored.
    void Form_Resize();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit StatusConsole(frmMain* window);
    void build();
    void applyLayout(bool shrunk);
    void applyShortcuts();
    void showText(const QString& caption, const QString& text) { ShowTextDisplay(caption, text); }

    QPointer<frmMain> window_;
    // What the filter watches, held as the objects it is given: the filter
    // compares them and never asks the window, and both let go of the
    // filter when the window's destruction begins (frmMain::going).
    QPointer<QObject> watchedWindow_;
    QPointer<QObject> watchedPane_;
    ConsoleMenus menus_;
    TrayIcon* tray_ = nullptr;
    StatusPanel* panel_ = nullptr;
    QLabel* lblInfo_ = nullptr;
    QToolButton* picExpand_ = nullptr;
    QToolButton* picShrink_ = nullptr;
    QMenu* mnuWindow_ = nullptr;
    QMenu* mnuDebug_ = nullptr;
};
