#pragma once
// What the console's menus (Tools, View's who's online and today's callers,
// Settings, Shortcuts, Help) need of the main window, and the guard every
// menu handler runs in.
#include <QString>
#include <exception>
#include <functional>

#include "platform/DosPath.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/ReadableFiles.h"
#include "shared/Trap.h"

class QWidget;

struct ConsoleMenuContext {
    // The main window: owner of the boxes and of the text window.
    QWidget* owner = nullptr;
    // forms::frmTextDisplay: shown (modeless, owned by the main window), then its
    // caption, then its text.
    std::function<void(const QString& caption, const QString& text)> showText;
    // Empty the node list and fill it again from CONTROL.DAT.
    std::function<void()> refillNodeList;
    // Bring the node list up to date (PutNodesInList).
    std::function<void()> refreshNodeList;
    // The pager indicator and the tray menu's pager caption (CheckPager).
    std::function<void()> checkPager;
    // Node commands of the main window.
    std::function<void()> localLogin;    // Tools "&Local Login"
    std::function<void()> hardReset;     // Tools "Hard Reset All Nodes"
    // Settings entries that belong to the main window's own start-up code.
    std::function<void()> zelk32Config;   // "&ZELK32 Configuration" with its follow-up
    std::function<void()> autoNodeSetup;  // "Automatic ZELK32 Node &Setup"
    // The shortcuts menu is built again (after the shortcuts editor).
    std::function<void()> loadShortcuts;
};

namespace console {

// Whether a board file the console acts on (a flag, a trigger, a program to
// start) is there, as boardFileState tells it; only a path this host cannot
// map at all names no file here and is Missing, so that what then uses it
// (the batch writer, the start) refuses it with its own reason.
inline BoardFile fileHere(const QString& dosPath, QString& error) {
    if (!plat::resolveDosPath(dosPath).ok()) return BoardFile::Missing;
    return boardFileState(dosPath, error);
}

// Runs a menu or timer handler so that nothing escapes it: whatever is
// thrown is written to the error log under the handler's name and "frmMain".
template <class F>
void trapped(const QString& procedure, F&& f) {
    trapToLog(procedure, QStringLiteral("frmMain"), std::forward<F>(f));
}

// "hh:nn:ss" of the programs' clock, as debug-pane lines begin.
QString clockText();

}  // namespace console
