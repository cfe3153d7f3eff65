/*
 * Decides which optional-program entries a window's menus show, based on which files
 * companion::exists reports in the main, Windows or data folders. Also builds the View menu's two
 * log submenus from the kViews table. A log entry runs viewLog under the trap name in its row. A
 * readable log opens in the text editor; otherwise showText gets the row's title and either "File
 * Not Found." or the reason the file could not be read. CheckInstalledPrograms finds entries by
 * object name, so it only affects entries already created by addLogMenus and the other menus.
 */
#include "server/console/OptionalPrograms.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include "platform/DosPath.h"
#include "platform/Process.h"
#include "platform/ShellOpen.h"
#include "server/console/Companion.h"
#include "server/forms/TextEditor.h"
#include "server/console/ToolsContext.h"
#include "server/core/ServerGlobals.h"
#include "shared/CommonFunctions.h"
#include "shared/ReadableFiles.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"

namespace optprog {
namespace {

using companion::Place;

// Row order decides placement: the first kBoardLogCount rows go under "&BBS Logs" and the rest
// under "&Z32 Logs". The entry names must match those CheckInstalledPrograms toggles.
const LogView kViews[kLogViewCount] = {
    {"mnuViewBbsBbsLog", "&BBS Log", "BBS.LOG", true, "ZELK - BBS Log", "mnuViewBbsLog_Click"},
    {"mnuViewBbsDaystatsLog", "&DayStats Log", "DAYSTATS.LOG", true, "DayStats - Log", "mnuViewMiscDaystatsLog_Click"},
    {"mnuViewBbsFidoLog", "&FIDO Log", "FIDO.LOG", true, "FIDO - Log", "mnuViewMiscFidoLog_Click"},
    {"mnuViewBbsNetworkLog", "&Network Log", "NETWORK.LOG", true, "Network - Log", "mnuViewMiscNetworkLog_Click"},
    {"mnuViewBbsUploadLog", "U&pload Log", "UPLOAD.LOG", true, "Upload - Log", "mnuViewMiscUploadLog_Click"},
    {"mnuViewBbsUucpLog", "&UUCP Log", "UUCP.LOG", true, "UUCP - Log", "mnuViewMiscUucpLog_Click"},
    {"mnuViewZ32Zelk32Log", "ZELK32 &Log", "ZELK32.LOG", false, "ZELK32 - Log", "mnuViewZelk32Log_Click"},
    {"mnuViewZ32Chirp32Log", "CH&IRP32 Log", "CHIRP32.LOG", false, "CHIRP32 - Log", "mnuViewChirp32Log_Click"},
    {"mnuViewZ32Drone32Log", "&DRONE32 Log", "DRONE32.LOG", false, "DRONE32 - Log", "mnuViewDrone32Log_Click"},
    {"mnuViewZ32ZelkwebLog", "ZELK-&WEB Log", "ZELK-WEB.LOG", true, "ZELK-WEB - Log", "mnuViewZelkwebLog_Click"},
    {"mnuViewZ32MopperLog", "Mopper Log", "MOPPER.LOG", false, "Mopper - Log", "mnuViewMopperLog_Click"},
    {"mnuViewZ32TandemLog", "Tand&em Log", "TANDEM.LOG", false, "Tandem - Log", "mnuViewTandemLog_Click"},
};

// Every action of that name (a submenu's entry included).
QList<QAction*> actions(QObject* window, const char* name) {
    // Recursive, so entries inside submenus are found as well. A name with no entry gives an empty
    // list and nothing changes.
    return window->findChildren<QAction*>(QLatin1String(name));
}

void setVisible(QObject* window, const char* name, bool visible) {
    for (QAction* a : actions(window, name)) a->setVisible(visible);
}

// True as soon as one of the names is present; an empty list gives false.
bool anyIn(Place place, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (companion::exists(place, QLatin1String(n))) return true;
    return false;
}

}  // namespace


void CheckInstalledPrograms(QObject* w) {
    const auto inMain = [](const char* n) { return companion::exists(Place::Main, QLatin1String(n)); };
    // The add-on kit.
    setVisible(w, "mnuSettingsTarn", anyIn(Place::Windows, {"NNTP.EXE", "SMTP.EXE", "POP3.EXE", "SCHEDULE.EXE"}));
    // The companion Windows programs.
    const bool z32 = anyIn(Place::Main, {"FEDO.EXE", "TANDEM.EXE", "DRONE32.EXE", "CHIRP32.EXE"});
    // The submenu and the separator before it are shown or hidden together.
    setVisible(w, "mnuToolsZ32", z32);
    setVisible(w, "mnuToolsSeperator2", z32);
    // Chat.
    setVisible(w, "mnuSettingsZkconfigIrc",
               companion::exists(Place::Windows, QStringLiteral("TWEEK.EXE")) || inMain("CHIRP32.EXE"));
    // The logs and tools of the companion programs that are there.
    const bool drone = inMain("DRONE32.EXE");
    setVisible(w, "mnuViewZ32Drone32Log", drone);
    setVisible(w, "mnuToolsZ32Drone32", drone);
    const bool chirp = inMain("CHIRP32.EXE");
    setVisible(w, "mnuViewZ32Chirp32Log", chirp);
    setVisible(w, "mnuToolsZ32Chirp32", chirp);
    // ZELK-WEB is detected by its log in the data folder, not by a program file.
    setVisible(w, "mnuViewZ32ZelkwebLog", companion::exists(Place::Dat, QStringLiteral("ZELK-WEB.LOG")));
    // Tandem and FEDO only count inside a shown submenu: with no
    // companion program at all the Tandem log stays in the View menu.
    const bool tandem = !(z32 && !inMain("TANDEM.EXE"));
    setVisible(w, "mnuViewZ32TandemLog", tandem);
    setVisible(w, "mnuToolsZ32Tandem", tandem);
    // The same rule as Tandem, keyed on FEDO.EXE.
    setVisible(w, "mnuToolsZ32FEDO", !(z32 && !inMain("FEDO.EXE")));
    // Node setup by hand only while the automatic node setup is off.
    for (QAction* a : actions(w, "mnuSettingsAutoNodeSetup")) a->setEnabled(ServerConfig.autoconfig == 0);
}

void viewLog(const LogView& view, const std::function<void(const QString&, const QString&)>& showText) {
    console::trapped(QLatin1String(view.trap), [&] {
        // inDat picks the data folder; otherwise the main folder is used.
        const QString log = companion::file(view.inDat ? Place::Dat : Place::Main, QLatin1String(view.file));
        QString unreadable;
        // For an Unreadable state, `unreadable` is filled with the reason and shown in place of
        // "File Not Found.".
        const BoardFile state = boardFileState(log, unreadable);
        if (state == BoardFile::Present) {
            // The editor reads the file while the board may still write it;
            // the server does not wait.
            forms::openInTextEditor(nullptr, log, QLatin1String(view.trap));
            return;
        }
        // A log that is there but cannot be read is not said to be missing.
        if (showText)
            showText(QLatin1String(view.title), state == BoardFile::Missing ? QStringLiteral("File Not Found.") : unreadable);
    });
}

void addLogMenus(QMenu* view, const std::function<void(const QString&, const QString&)>& showText) {
    // A null View menu is left alone, and no log entries exist.
    if (!view) return;
    view->addSeparator();
    QMenu* bbs = view->addMenu(QStringLiteral("&BBS Logs"));
    bbs->setObjectName(QStringLiteral("mnuViewBbs"));
    QMenu* z32 = view->addMenu(QStringLiteral("&Z32 Logs"));
    z32->setObjectName(QStringLiteral("mnuViewZ32"));
    for (int i = 0; i < kLogViewCount; ++i) {
        const LogView& v = kViews[i];
        // Example: index 5 (UUCP) is the last board log; index 6 (ZELK32 log) opens the Z32
        // submenu.
        QAction* a = (i < kBoardLogCount ? bbs : z32)->addAction(QLatin1String(v.caption));
        a->setObjectName(QLatin1String(v.entry));
        // v refers into the static table, so it outlives the connection. showText is copied, so
        // the caller's function object need not live on. The connection ends when `view` is
        // destroyed.
        QObject::connect(a, &QAction::triggered, view, [&v, showText] { viewLog(v, showText); });
    }
    // Runs after the entries exist, since the shortcuts are attached by looking the entries up by
    // name.
    for (const auto& [name, key] : {std::pair{"mnuViewBbsBbsLog", Qt::Key_F3}, std::pair{"mnuViewZ32Zelk32Log", Qt::Key_F2}})
        for (QAction* a : view->findChildren<QAction*>(QLatin1String(name))) a->setShortcut(QKeySequence(key));
}

}  // namespace optprog
