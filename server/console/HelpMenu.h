#pragma once
// The main window's "&Help" menu: the maker's web pages, the updater dialog
// and the about box.
#include <QObject>
#include <QMenu>
#include <QPointer>

#include "server/console/ToolsContext.h"

class QAction;
class QMenu;

namespace help {

// The maker's web addresses.
inline constexpr const char* kHomePage = "https://www.zelkboard.example/zelk32/";
inline constexpr const char* kDocsPage = "https://www.zelkboard.example/zelk32/docs/";
inline constexpr const char* kSupportPage = "https://www.zelkboard.example/zelk32/support/";
inline constexpr const char* kBbsDocsPage = "https://www.zelkboard.example/bbs/docs/";
inline constexpr const char* kDonatePage = "https://www.zelkboard.example/donate/";
inline constexpr const char* kDownloadPage = "https://www.zelkboard.example/zelk32/download/";
inline constexpr const char* kSupportAddress = "support@zelkboard.example";

// Opens a web address through the shell; the answer is not looked at.
void openWebPage(const QString& address);

}  // namespace help

// "&About": the about box, modally, with DialogOpen set while it is shown.
void mnuHelpAbout_Click(QWidget* owner);

class HelpMenu : public QObject {
    Q_OBJECT
public:
    HelpMenu(QMenu* menu, ConsoleMenuContext context);
    QMenu* menu() const { return menu_; }
    QAction* action(const QString& name) const;

private:
    QPointer<QMenu> menu_;
    ConsoleMenuContext ctx_;
};
