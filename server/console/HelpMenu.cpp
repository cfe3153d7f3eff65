/*
 * Builds the Help menu. Every entry is an action named after the entry, and triggering it runs its
 * handler under console::trapped with the procedure name "<name>_Click". Web entries open fixed
 * addresses through the shell, while the update and about entries open dialogs owned by the
 * context's window.
 */
#include "server/console/HelpMenu.h"

#include <QAction>
#include <QMenu>

#include "platform/Process.h"
#include "server/console/About.h"
#include "platform/ShellOpen.h"
#include "server/console/Updater.h"
#include "server/core/ServerGlobals.h"

namespace help {

void openWebPage(const QString& address) { plat::shellOpen(address, QString(), QString(), plat::SW_SHOWNORMAL); }

}  // namespace help

void mnuHelpAbout_Click(QWidget* owner) {
    frmAbout about(owner);
    // Declared after the dialog, so it is destroyed first, once exec has returned.
    DialogOpenScope open;
    about.exec();
}

// Parented to the menu so it is deleted with it; menu_ is a QPointer, so action() returns null
// once the menu is gone.
HelpMenu::HelpMenu(QMenu* menu, ConsoleMenuContext context) : QObject(menu), menu_(menu), ctx_(std::move(context)) {
    menu_->setObjectName(QStringLiteral("mnuHelp"));
    auto add = [this](const char* name, const char* caption, std::function<void()> handler) {
        QAction* a = menu_->addAction(QLatin1String(caption));
        a->setObjectName(QLatin1String(name));
        const QString procedure = QLatin1String(name) + QStringLiteral("_Click");
        connect(a, &QAction::triggered, this, [procedure, handler] { console::trapped(procedure, handler); });
    };
    // Keeps only the pointer, which stays valid because the addresses are inline constexpr
    // constants.
    auto web = [](const char* address) { return [address] { help::openWebPage(QLatin1String(address)); }; };
    auto separator = [this](const char* name) { menu_->addSeparator()->setObjectName(QLatin1String(name)); };
    // Copied out of ctx_ so the handlers never reach back into this object.
    QWidget* owner = ctx_.owner;
    add("mnuHelpWebsite", "ZELK32 &Home Page", web(help::kHomePage));
    add("mnuHelpDocs", "ZELK32 &Documentation", web(help::kDocsPage));
    add("mnuHelpSupport", "ZELK32 &Support", web(help::kSupportPage));
    separator("mnuHelpSeperator0");
    add("mnuHelpBBSDocs", "ZELK &BBS Documentation", web(help::kBbsDocsPage));
    separator("mnuHelpSeperator1");
    add("mnuHelpUpdate", "&Check For Updates", [owner] { mnuHelpUpdate_Click(owner); });
    separator("mnuHelpSeperator2");
    add("mnuHelpDonate", "Do&nate", web(help::kDonatePage));
    add("mnuHelpAbout", "&About", [owner] { mnuHelpAbout_Click(owner); });
}

// findChild searches the menu recursively and returns the first action with that name.
QAction* HelpMenu::action(const QString& name) const {
    return menu_ ? menu_->findChild<QAction*>(name) : nullptr;
}
