/*
 * Builds the Settings menu and carries out its database tasks. The tasks (the database editor,
 * optimizing and network compilation) live in one DatabaseTasks set through setDatabaseTasks. That
 * must happen before the menu is built, because the constructor decides from the tasks which
 * entries are enabled. Editors run through modalEditor, which holds a DialogOpenScope only while
 * the editor is shown and then runs an optional follow-up. Database and network editors are
 * followed by a link compilation, whose result is not shown. Each enabled entry is wired by add to
 * run under the console error trap named "<entry name>_Click".
 */
#include "server/console/SettingsMenu.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QMenu>

#include "platform/CodePage.h"
#include "platform/DosPath.h"
#include "server/forms/TextEditor.h"
#include "server/jobs/TimedJobs.h"
#include "platform/Process.h"
#include "platform/ShellOpen.h"
#include "server/board/AutoResponders.h"
#include "server/board/ChatServers.h"
#include "server/board/TeleconActions.h"
#include "server/board/TeleconRooms.h"
#include "server/core/ServerGlobals.h"
#include "server/networks/FidoSettings.h"
#include "server/networks/InternetSettings.h"
#include "server/networks/NetworkWindows.h"
#include "server/networks/RavlWindows.h"
#include "server/settings/AddOnKit.h"
#include "server/settings/IpListEditor.h"
#include "server/settings/ShortcutsEditor.h"
#include "server/settings/StartupEventsEditor.h"
#include "server/board/DoorsEditor.h"
#include "server/board/ChannelEditor.h"
#include "server/board/MainConfigEditor.h"
#include "server/board/PathsEditor.h"
#include "server/console/DrivePanel.h"
#include "server/console/StatusConsole.h"
#include "server/databases/NetworkCompile.h"
#include "server/databases/QwkNumbers.h"
#include "server/board/EventsEditor.h"
#include "server/board/ProtocolEditor.h"
#include "server/board/MultiFeedback.h"
#include "server/board/QuickValEditor.h"
#include "server/board/RandomEditor.h"
#include "server/board/TextSections.h"
#include "server/board/VoteEditor.h"
#include "server/settings/TriggersEditor.h"
#include "shared/CommonFunctions.h"
#include "shared/ReadableFiles.h"
#include "shared/RecordFile.h"
#include "shared/RecordsDatabase.h"
#include "shared/TextLines.h"
#include "shared/ui/Ui.h"

namespace settings {
namespace {

// A function-local static, created on first use, so it exists before any caller reads it.
DatabaseTasks& tasks() {
    static DatabaseTasks t;
    return t;
}

// Errors are logged under the module name frmMain.
const ModuleLog logError{QStringLiteral("frmMain")};

// The links compiled; an empty member is a task not installed, skipped.
Written compiled() { return tasks().compileNetworks ? tasks().compileNetworks() : Written::toldAlready(); }
// An empty task is not called; Written::toldAlready() stands in for its answer.
Written optimized() { return tasks().optimizeDatabases ? tasks().optimizeDatabases() : Written::toldAlready(); }
// After an editor or before a list the task's answer is not shown: a
// refusal was told in its box, an error is in the error log.
void compileAfterwards() { static_cast<void>(compiled()); }

}  // namespace

// Replaces every task at once. Entries already built keep the enabled state they were given at
// construction.
void setDatabaseTasks(DatabaseTasks t) { tasks() = std::move(t); }
const DatabaseTasks& databaseTasks() { return tasks(); }

// The inner braces end the scope before followUp, so the follow-up does not run inside it. An
// empty followUp is skipped.
void modalEditor(const std::function<void()>& show, const std::function<void()>& followUp) {
    {
        DialogOpenScope open;
        show();
    }
    if (followUp) followUp();
}

bool openDatabaseEditor(QWidget* owner, const QString& kind) {
    // If either configuration file is locked, the editor is not opened and nothing is optimized or
    // compiled.
    if (IsFileLocked(SysPaths.main.trimmed() + QStringLiteral("\\DATABASE.CFG")) ||
        IsFileLocked(SysPaths.main.trimmed() + QStringLiteral("\\DBGROUP.CFG"))) {
        ui::information(owner, QStringLiteral("ZELK - Database Configuration"),
                        QStringLiteral("Cannot load the database forms.\r\n"
                                       "Another program is currently using the database configuration forms."));
        return false;
    }
    // Set before the editor is shown so the editor can read which kind was chosen ("message",
    // "file" or "custom").
    DialogParameter = kind;
    modalEditor([owner] { if (tasks().databaseEditor) tasks().databaseEditor(owner); },
                [] {
                    // Optimization runs before compilation, and neither result is shown.
                    static_cast<void>(optimized());
                    compileAfterwards();
                });
    return true;
}

void optimizeDatabasesEntry(QWidget* owner) {
    ui::success(owner, QStringLiteral("ZELK - Database Optimization"), optimized(),
                QStringLiteral("Database structure has been optimized."),
                QStringLiteral("The databases could not be optimized."));
}

void compileNetworksEntry(QWidget* owner) {
    ui::success(owner, QStringLiteral("ZELK - Network Compilation"), compiled(),
                QStringLiteral("Network information has been compiled."),
                QStringLiteral("The network information could not be compiled."));
}

void setQwkNumbersEntry(QWidget* owner) {
    // The empty failure text passed here differs from the optimize and compile entries.
    ui::success(owner, QStringLiteral("ZELK - QWK Numbering"), SetQwkNumbers(),
                QStringLiteral("Database QWK numbers have been automatically set."), QString());
}

void resetQwkNumbersEntry(QWidget* owner) {
    ui::success(owner, QStringLiteral("ZELK - QWK Numbering"), ResetQwkNumbers(),
                QStringLiteral("All database QWK numbers have been reset."), QString());
}

namespace {

// NEWS.LST written anew from the links (none without a link file); one
// that is there but cannot be read, or read whole, leaves the old list as
// it was. Failures are logged under `trap`.
Written writeNewsLst(const QString& trap) {
    // The list goes to the main folder; the link records come from the data folder.
    const QString news = SysPaths.main.trimmed() + QStringLiteral("\\NEWS.LST");
    const QString links = dataFile(BoardDir::Dat, QStringLiteral("DBNETCFG.9"));
    const auto fail = [&trap](const QString& why) {
        logError(trap, why);
        return Written::failed(why);
    };
    QString unreadable;
    const BoardFile state = boardFileState(links, unreadable);
    // An unreadable link file is logged and returned as a failure before NEWS.LST is touched.
    if (state == BoardFile::Unreadable) return fail(unreadable);
    // No link file: no newsgroups, an empty list.
    QStringList lines;
    if (state == BoardFile::Present) {
        const rec::ScanResult read = rec::eachRecord<DbNetCfgText>(links, [&lines](const DbNetCfgText& r, qint64) {
            // Only non-empty NetIds without '@' become lines, so a group-style name is kept and an
            // address-style one is dropped.
            if (!r.NetId.isEmpty() && !r.NetId.contains(QLatin1Char('@'))) lines << r.NetId;
            // Lets the window repaint during a long record scan.
            QCoreApplication::processEvents();
            return true;
        });
        // A failed scan returns before writing, so the old NEWS.LST is left as it was.
        if (!read.ok()) return fail(read.message(links));
    }
    QString error;
    // With no link file, lines is empty and NEWS.LST is written empty.
    if (!writeTextLines(news, lines, error)) return fail(error);
    return Written::from(true);
}

}  // namespace

bool makeNewsLst(QWidget* owner) {
    // Compiles first, so the link file read next is current.
    compileAfterwards();
    const Written written = writeNewsLst(QStringLiteral("mnuSettingsZkconfigDbNewslst_Click"));
    ui::success(owner, QStringLiteral("ZELK - NEWS.LST Creation"), written,
                QStringLiteral("NEWS.LST has been created in the ZELK directory."),
                QStringLiteral("NEWS.LST could not be created."));
    return written.ok();
}

void openTextFile(QWidget* owner, const QString& name, const QString& trap) {
    // The name is resolved in the board's text folder.
    forms::openInTextEditor(owner, dataFile(BoardDir::Txt, name), trap);
}

}  // namespace settings

// ---- the menu -------------------------------------------------------------------

SettingsMenu::SettingsMenu(QMenu* menu, ConsoleMenuContext context)
    : QObject(menu), menu_(menu), ctx_(std::move(context)) {
    using namespace settings;
    // Captured by value in every handler, so the handlers never reference this object.
    QWidget* owner = ctx_.owner;
    QMenu* m = menu_;
    m->setObjectName(QStringLiteral("mnuSettings"));
    // Read once; tasks installed after construction do not enable the editor entries.
    const bool haveDb = bool(databaseTasks().databaseEditor);
    // An empty function makes add disable the entry instead of connecting it.
    auto dbEditor = [owner, haveDb](const char* kind) -> std::function<void()> {
        if (!haveDb) return {};
        return [owner, kind] { openDatabaseEditor(owner, QLatin1String(kind)); };
    };

    add(m, QStringLiteral("mnuSettingsZelk32"), QStringLiteral("&ZELK32 Configuration"), ctx_.zelk32Config);
    QMenu* zk = submenu(m, QStringLiteral("mnuSettingsZkconfig"), QStringLiteral("Zelkboard &Configuration"));
    // The node count, the drives and the board's name may have changed.
    const std::function<void()> refill = ctx_.refillNodeList;
    add(zk, QStringLiteral("mnuSettingsZkconfigMain"), QStringLiteral("&Main Configuration"), [owner, refill] {
        modalEditor([owner] { board::ShowMainConfig(owner); },
                    [owner, refill] {
                        if (refill) refill();
                        // If no StatusConsole belongs to the owner, the disk panel and caption are
                        // not refreshed.
                        if (StatusConsole* c = StatusConsole::of(owner)) {
                            // Re-read because wfcdrives may have changed in the editor.
                            c->drives().ShowDiskSpace();
                            c->SetMainCaption();
                        }
                    });
    });
    add(zk, QStringLiteral("mnuSettingsZkconfigChannel"), QStringLiteral("&Channel Configuration"),
        [owner] { modalEditor([owner] { board::ShowChannels(owner); }); });

    QMenu* db = submenu(zk, QStringLiteral("mnuSettingsZkconfigDb"), QStringLiteral("Data&base Configuration"));
    add(db, QStringLiteral("mnuSettingsZkconfigDbMessage"), QStringLiteral("&Message Bases"), dbEditor("message"));
    add(db, QStringLiteral("mnuSettingsZkconfigDbFile"), QStringLiteral("&File Directories"), dbEditor("file"));
    add(db, QStringLiteral("mnuSettingsZkconfigDbCustom"), QStringLiteral("&Custom Databases"), dbEditor("custom"));
    db->addSeparator();
    add(db, QStringLiteral("mnuSettingsZkconfigDbOptimize"), QStringLiteral("&Optimize Database Configuration"),
        databaseTasks().optimizeDatabases ? std::function<void()>([owner] { optimizeDatabasesEntry(owner); })
                                          : std::function<void()>());
    add(db, QStringLiteral("mnuSettingsZkconfigDbCompile"), QStringLiteral("Com&pile Network Information"),
        databaseTasks().compileNetworks ? std::function<void()>([owner] { compileNetworksEntry(owner); })
                                        : std::function<void()>());
    QMenu* qwk = submenu(db, QStringLiteral("mnuSettingsZkconfigDbQwk"), QStringLiteral("Automatic &QWK Numbering"));
    add(qwk, QStringLiteral("mnuSettingsZkconfigDbQwkSet"), QStringLiteral("&Auto-Number Message Bases"),
        [owner] { setQwkNumbersEntry(owner); });
    add(qwk, QStringLiteral("mnuSettingsZkconfigDbQwkReset"), QStringLiteral("&Reset (Turn Off) All QWK'd Message Bases"),
        [owner] { resetQwkNumbersEntry(owner); });
    add(db, QStringLiteral("mnuSettingsZkconfigDbNewslst"), QStringLiteral("Make &NEWS.LST for NNTP"),
        [owner] { makeNewsLst(owner); });

    add(zk, QStringLiteral("mnuSettingsZkconfigPaths"), QStringLiteral("&Paths Configuration"),
        [owner] { modalEditor([owner] { board::ShowPaths(owner); }); });
    add(zk, QStringLiteral("mnuSettingsZkconfigDownload"), QStringLiteral("&Download Protocols"),
        [owner] { modalEditor([owner] { board::ShowDownloadProtocols(owner); }); });
    add(zk, QStringLiteral("mnuSettingsZkconfigUpload"), QStringLiteral("&Upload Protocols"),
        [owner] { modalEditor([owner] { board::ShowUploadProtocols(owner); }); });

    QMenu* net = submenu(zk, QStringLiteral("mnuSettingsZkconfigNetwork"), QStringLiteral("&Network Configuration"));
    add(net, QStringLiteral("mnuSettingsZkconfigNetworkRavl"), QStringLiteral("Ravelnode"), [owner] {
        // Without a type-1 network the form says so and nothing is compiled.
        if (net::ShowRavelnode(owner)) compileAfterwards();
    });
    net->addSeparator();
    // Unlike Ravelnode, this compiles whatever the window returned.
    add(net, QStringLiteral("mnuSettingsZkconfigNetworkMiscRavl"), QStringLiteral("&RAVL Networks (Type 1)"), [owner] {
        net::ShowRavlNetworks(owner);
        compileAfterwards();
    });
    // The network settings windows set DialogOpen while they are open; the
    // links are compiled once they have closed.
    add(net, QStringLiteral("mnuSettingsZkconfigNetworkSprig"), QStringLiteral("&Sprigcast (Type 2)"), [owner] {
        net::ShowSprigcast(owner);
        compileAfterwards();
    });
    add(net, QStringLiteral("mnuSettingsZkconfigNetworkInet"), QStringLiteral("&Internet (Type 3)"), [owner] {
        net::ShowInternetSettings(owner);
        compileAfterwards();
    });
    add(net, QStringLiteral("mnuSettingsZkconfigNetworkFido"), QStringLiteral("&FIDOnet (Type 4)"), [owner] {
        net::ShowFidonet(owner);
        compileAfterwards();
    });
    add(net, QStringLiteral("mnuSettingsZkconfigNetworkQwk"), QStringLiteral("&QWK Networks (Type 5)"), [owner] {
        net::ShowQwkNetworks(owner);
        compileAfterwards();
    });

    add(zk, QStringLiteral("mnuSettingsZkconfigEvents"), QStringLiteral("&Events Configuration"),
        [owner] { modalEditor([owner] { board::ShowEvents(owner); }); });
    add(zk, QStringLiteral("mnuSettingsZkconfigDoors"), QStringLiteral("D&oors Configuration"),
        [owner] { modalEditor([owner] { board::ShowDoors(owner); }); });
    add(zk, QStringLiteral("mnuSettingsZkconfigVote"), QStringLiteral("&Voting Booth"),
        [owner] { modalEditor([owner] { board::ShowVote(owner); }); });
    add(zk, QStringLiteral("mnuSettingsZkconfigRandom"), QStringLiteral("&Random Messages"),
        [owner] { modalEditor([owner] { board::ShowRandom(owner); }); });
    add(zk, QStringLiteral("mnuSettingsZkconfigTextSect"), QStringLiteral("&Text Sections"),
        [owner] { modalEditor([owner] { board::ShowTextSections(owner); }); });
    add(zk, QStringLiteral("mnuSettingsZkconfigMultifb"), QStringLiteral("Multi-&Feeback Configuration"),
        [owner] { modalEditor([owner] { board::ShowMultiFeedback(owner); }); });
    add(zk, QStringLiteral("mnuSettingsZkconfigQuickval"), QStringLiteral("User &Quick Validation"),
        [owner] { modalEditor([owner] { board::ShowQuickVal(owner); }); });
    zk->addSeparator();

    QMenu* text = submenu(zk, QStringLiteral("mnuSettingsZkconfigText"), QStringLiteral("ZELK T&ext Configurations"));
    struct TextEntry {
        const char* name;
        const char* caption;
        const char* file;
    };
    // A null row marks a separator, and row order is menu order.
    static const TextEntry kTexts[] = {
        {"mnuSettingsZkconfigTextBusy", "All Nodes in Use (BUSY)", "BUSY.TXT"},
        {"mnuSettingsZkconfigTextOffline", "Offline Message (OFFLINE)", "OFFLINE.TXT"},
        {nullptr, nullptr, nullptr},
        {"mnuSettingsZkconfigTextCbv", "Call-Back Verifier (CBV)", "CBV.TXT"},
        {"mnuSettingsZkconfigTextFreedl", "Free Downloads (FREEDL)", "FREEDL.TXT"},
        {"mnuSettingsZkconfigTextNetmail", "Network-Only Message (NETONLY)", "NETONLY.TXT"},
        {"mnuSettingsZkconfigTextNewUMail", "New User Email (NEWUMAIL)", "NEWUMAIL.TXT"},
        {"mnuSettingsZkconfigTextNewUser", "New User Welcome (NEWUSER)", "NEWUSER.TXT"},
        {"mnuSettingsZkconfigTextExclude", "Restricted Uploads (EXCLUDE)", "EXCLUDE.TXT"},
        {"mnuSettingsZkconfigTextTrashcan", "Restricted Usernames (TRASHCAN)", "TRASHCAN.TXT"},
        {"mnuSettingsZkconfigTextZip", "Zip Comment (ZIPCOMNT)", "ZIPCOMNT.TXT"},
    };
    for (const TextEntry& e : kTexts) {
        if (!e.name) {
            text->addSeparator();
            continue;
        }
        // Each text entry gets its own trap name, such as mnuSettingsZkconfigTextBusy_Click.
        const QString trap = QLatin1String(e.name) + QStringLiteral("_Click");
        const QString file = QLatin1String(e.file);
        add(text, QLatin1String(e.name), QLatin1String(e.caption), [owner, file, trap] { openTextFile(owner, file, trap); });
    }
    zk->addSeparator();
    add(zk, QStringLiteral("mnuSettingsZkconfigTelecon"), QStringLiteral("Teleconference Rooms"),
        [owner] { modalEditor([owner] { board::ShowTeleconRooms(owner); }); });
    add(zk, QStringLiteral("mnuSettingsZkconfigActions"), QStringLiteral("Teleconference Actions"),
        [owner] { modalEditor([owner] { board::ShowTeleconActions(owner); }); });
    add(zk, QStringLiteral("mnuSettingsZkconfigIrc"), QStringLiteral("IRC Servers"),
        [owner] { modalEditor([owner] { board::ShowChatServers(owner); }); });
    add(zk, QStringLiteral("mnuSettingsZkconfigAutoresp"), QStringLiteral("Autoresponder Configuration"),
        [owner] { modalEditor([owner] { board::ShowAutoResponders(owner); }); });

    add(m, QStringLiteral("mnuSettingsTarn"), QStringLiteral("Tarn&kit Configuration"),
        [owner] { modalEditor([owner] { ShowTarnConfig(owner); }); });
    m->addSeparator();
    add(m, QStringLiteral("mnuSettingsIPConfig"), QStringLiteral("Allow/Block &IP Addresses"),
        [owner] { modalEditor([owner] { ShowIpConfig(owner); }); });
    const std::function<void()> reload = ctx_.loadShortcuts;
    add(m, QStringLiteral("mnuSettingsShortcuts"), QStringLiteral("Custom &Shortcuts"),
        [owner, reload] { modalEditor([owner] { ShowShortcuts(owner); }, reload); });
    add(m, QStringLiteral("mnuSettingsTriggers"), QStringLiteral("File &Triggers"),
        [owner] { modalEditor([owner] { ShowTriggers(owner); }); });
    add(m, QStringLiteral("mnuSettingsStartupEvents"), QStringLiteral("Startup &Events"),
        [owner] { modalEditor([owner] { ShowStartupEvents(owner); }); });
    m->addSeparator();
    // An empty ctx_.autoNodeSetup leaves this entry disabled by add.
    add(m, QStringLiteral("mnuSettingsAutoNodeSetup"), QStringLiteral("Automatic ZELK32 Node &Setup"), ctx_.autoNodeSetup);
}

QAction* SettingsMenu::add(QMenu* m, const QString& name, const QString& caption, std::function<void()> handler) {
    QAction* a = m->addAction(caption);
    a->setObjectName(name);
    if (!handler) {
        // Its editor is not part of this server yet.
        a->setEnabled(false);
        return a;
    }
    // The trap name is built once and copied into the connection.
    const QString procedure = name + QStringLiteral("_Click");
    connect(a, &QAction::triggered, this, [procedure, handler] { console::trapped(procedure, handler); });
    return a;
}

QMenu* SettingsMenu::submenu(QMenu* parent, const QString& name, const QString& caption) {
    QMenu* sub = parent->addMenu(caption);
    sub->setObjectName(name);
    // Naming the submenu's action as well lets name lookups find it, which is why action() prefers
    // entries without a submenu.
    sub->menuAction()->setObjectName(name);
    return sub;
}

// Returns the first plain entry with that name, then falls back to any action with it, which may
// be a submenu's action. Returns null once the menu is gone.
QAction* SettingsMenu::action(const QString& name) const {
    if (!menu_) return nullptr;
    for (QAction* a : menu_->findChildren<QAction*>(name))
        if (!a->menu()) return a;
    return menu_->findChild<QAction*>(name);
}
