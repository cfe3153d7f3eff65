#pragma once
// The main window's "&Settings" menu: the editors of the server's own lists,
// the board's configuration editors, the database housekeeping (sorting,
// network links, QWK numbering, the newsgroup list NEWS.LST) and the board's
// text files in Notepad. Entries whose editors are not part of this server
// yet are present and disabled.
#include <QObject>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <functional>

#include "server/console/ToolsContext.h"
#include "shared/Written.h"

class QAction;
class QMenu;

namespace settings {

// The database editor and the two database tasks, which the users-and-
// databases part of the server installs. While a member is empty the entries
// that need it are disabled and the follow-ups skip it.
struct DatabaseTasks {
    // zelkdatabase, shown modally for DialogParameter "message", "file" or "custom".
    std::function<void(QWidget* owner)> databaseEditor;
    // OptimizeDatabases and CompileNetworks: written when done, told already
    // for a refusal that gave its own box, failed with the logged reason.
    std::function<Written()> optimizeDatabases;
    std::function<Written()> compileNetworks;
};
void setDatabaseTasks(DatabaseTasks tasks);
const DatabaseTasks& databaseTasks();

// "Data&base Configuration" editors: refused with a box while DATABASE.CFG
// or DBGROUP.CFG is held by another program; otherwise DialogParameter is
// set to `kind`, the editor shown with DialogOpen set, then the databases
// are sorted and the links compiled, in this order. False when refused.
bool openDatabaseEditor(QWidget* owner, const QString& kind);

// The confirming tasks: the success box only when the task ran to its end;
// an error it logged is shown with its reason.
void optimizeDatabasesEntry(QWidget* owner);
void compileNetworksEntry(QWidget* owner);
void setQwkNumbersEntry(QWidget* owner);
void resetQwkNumbersEntry(QWidget* owner);

// "Make &NEWS.LST for NNTP": the links compiled, then <main>\NEWS.LST holds
// one line per newsgroup id of <dat>\DBNETCFG.9 (ids with "@" are mailing
// lists and left out), then the confirmation once the list is written.
// False when an error ended it: logged, and told in a box with its reason.
bool makeNewsLst(QWidget* owner);

// A text file of the text directory opened in the sysop's text editor
// (TextEditor.h), a missing one created when the sysop agrees.
void openTextFile(QWidget* owner, const QString& name, const QString& trap);

// A modal editor with DialogOpen set around it, then its follow-up.
void modalEditor(const std::function<void()>& show, const std::function<void()>& followUp = {});

}  // namespace settings

class SettingsMenu : public QObject {
    Q_OBJECT
public:
    SettingsMenu(QMenu* menu, ConsoleMenuContext context);
    QMenu* menu() const { return menu_; }
    QAction* action(const QString& name) const;

private:
    QAction* add(QMenu* m, const QString& name, const QString& caption, std::function<void()> handler);
    QMenu* submenu(QMenu* parent, const QString& name, const QString& caption);

    QPointer<QMenu> menu_;
    ConsoleMenuContext ctx_;
};
