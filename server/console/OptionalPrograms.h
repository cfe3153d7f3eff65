#pragma once
// The menu entries of the board's optional companion programs, shown only
// when their files are present, and the View menu's log views: a log opens
// in the sysop's text editor (TextEditor.h), a missing one is
// reported in the text window as "File Not Found.".
#include <QString>
#include <functional>

class QAction;
class QMenu;
class QObject;

namespace optprog {

// Shows or hides the entries of the optional programs, found among the
// window's actions by their names (mnuToolsZ32, mnuSettingsTarn ...); an
// entry the window does not carry is skipped.
void CheckInstalledPrograms(QObject* window);

struct LogView {
    const char* entry;    // mnuViewBbsBbsLog ...
    const char* caption;  // menu caption
    const char* file;     // BBS.LOG ...
    bool inDat;           // dat directory, else main
    const char* title;    // text window caption when the file is missing
    const char* trap;     // procedure name in the error log
};
// The twelve log views; the first six are the board's ("&BBS Logs").
constexpr int kLogViewCount = 12;
constexpr int kBoardLogCount = 6;

// One view: the log in the text editor, or "File Not Found." in the text window.
void viewLog(const LogView& view, const std::function<void(const QString&, const QString&)>& showText);

// Adds the submenus "&BBS Logs" and "&Z32 Logs" with the twelve entries to
// the View menu.
void addLogMenus(QMenu* view, const std::function<void(const QString&, const QString&)>& showText);

}  // namespace optprog
