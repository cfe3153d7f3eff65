#include "server/console/ConsoleInstall.h"

#include <memory>

#include "server/board/SideFileJobs.h"
#include "server/console/HelpMenu.h"
#include "server/console/ShortcutsMenu.h"
#include "server/console/StartupRun.h"
#include "server/console/StatusConsole.h"
#include "server/jobs/TimedJobs.h"
#include "server/console/TrayIcon.h"
#include "server/console/TriggersRun.h"
#include "server/console/Updater.h"
#include "server/core/ConsoleHooks.h"
#include "server/core/MainWindow.h"
#include "server/core/NodeCommands.h"
#include "server/core/NodeList.h"
#include "server/users/UserEditDialog.h"
#include "server/databases/DatabaseEditors.h"
#include "server/databases/DatabaseJobs.h"
#include "server/users/UserJob.h"
#include "shared/ui/WindowLockWait.h"

namespace {

// For as long as the main window lives, every lock the server's one thread
// waits for while another program holds it (the spool's during a send, a
// base's during a pack or a read) is waited for in steps of the
// event loop: the windows draw themselves and the timers, sockets and
// posted events go on, the title of the window in front (or the main
// window's) saying what it waits for. The sysop's clicks and keys wait for
// the end of the wait, so no editor is opened inside one.
class WaitingWithWindows : public QObject {
public:
    explicit WaitingWithWindows(QWidget* window) : QObject(window), wait_(nullptr, false, window) {}

private:
    ui::WindowLockWait wait_;
};

class DefaultHooks : public ConsoleHooks {
public:
    explicit DefaultHooks(QWidget* owner) : owner_(owner) {}

    // The console: indicators and panels, the tray icon, the optional
    // programs' entries and the text window.
    void CheckInstalledPrograms() override { if (StatusConsole* c = console()) c->CheckInstalledPrograms(); }
    void SetMainCaption() override { if (StatusConsole* c = console()) c->SetMainCaption(); }
    void SetStartLabel() override { if (StatusConsole* c = console()) c->SetStartLabel(); }
    void RefreshStatus() override { if (StatusConsole* c = console()) c->RefreshStatus(); }
    int AddIcon(const QString& tip, int icon) override { StatusConsole* c = console(); return c ? c->tray().AddIcon(tip, icon) : 0; }
    int ModifyIcon(const QString& tip, int icon) override { StatusConsole* c = console(); return c ? c->tray().ModifyIcon(tip, icon) : 0; }
    int RemoveIcon() override { StatusConsole* c = console(); return c ? c->tray().RemoveIcon() : 0; }
    int CheckIcon() override { StatusConsole* c = console(); return c ? c->tray().CheckIcon() : 0; }
    void SetTrayStateEntries(bool start, bool stop, bool offline) override {
        if (StatusConsole* c = console()) c->tray().SetTrayStateEntries(start, stop, offline);
    }
    bool ShowTextDisplay(const QString& caption, const QString& text) override {
        StatusConsole* c = console();
        return c && c->ShowTextDisplay(caption, text);
    }

    // A user's deletion left unfinished, and a change of the lists with
    // numbered files cut short (their reasons are logged).
    void FinishUserChanges() override {
        users::finishPendingJob();
        board::finishRecordChanges();
    }
    void FinishDatabaseChanges() override {
        QString error;
        databases::finishDatabaseJobs(error);  // logged where it failed or refused a record
    }

    // The timed jobs.
    void CheckStats() override { TimedJobs::instance().CheckStats(); }
    void IncreaseIdleMins() override { TimedJobs::instance().IncreaseIdleMins(); }
    bool DoDailyMaintenance() override { return TimedJobs::instance().DoDailyMaintenance(); }
    void NoteUnfinishedMaintenance() override { TimedJobs::instance().noteUnfinishedMaintenance(); }
    bool MaintenanceOwed() override { return TimedJobs::instance().maintenanceOwed(); }
    void RunEventBatch() override { TimedJobs::instance().RunEventBatch(TimedJobs::Caller::DayTimer); }
    void RunEvents() override { TimedJobs::instance().RunEvents(); }
    void CheckTimeZone() override { TimedJobs::instance().CheckTimeZone(); }
    void TossNetworkMail() override { TimedJobs::instance().TossNetworkMail(); }
    void UpdateLodestar() override { TimedJobs::instance().UpdateLodestar(); }
    void LodestarMinute() override { TimedJobs::instance().lodestarMinute(); }

    // The shortcuts menu, the startup programs, the file triggers and the updater.
    void LoadShortcuts() override { if (StatusConsole* c = console()) c->menus().shortcuts->LoadShortcuts(); }
    void RunStartupPrograms() override { ::RunStartupPrograms(); }
    void RunTriggers() override {
        frmMain* w = window();
        ::RunTriggers([w] { PutNodesInList(w->nodeList()); });
    }
    void UpdaterTick() override { ::UpdaterTick(); }

private:
    frmMain* window() const { return static_cast<frmMain*>(owner_); }
    StatusConsole* console() const { return StatusConsole::of(owner_); }
    QWidget* owner_;
};

}  // namespace

namespace console {

void install(frmMain& window) {
    StatusConsole::install(&window);
    new WaitingWithWindows(&window);
    window.setHooks(std::make_unique<DefaultHooks>(&window));
    window.setLayoutButtons(StatusConsole::layoutFor(&window));
    if (NodeCommands* nodes = NodeCommands::of(&window)) installNodeHooks(*nodes);
}

void installNodeHooks(NodeCommands& commands) {
    commands.editUser = [](qint32 user, QWidget* owner) {
        zelkusereditoredit dialog(user, owner);
        dialog.exec();
    };
    commands.supportAddress = QLatin1String(help::kSupportAddress);
}

}  // namespace console
