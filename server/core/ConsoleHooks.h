#pragma once
// The console's jobs that start-up, the File menu and the timers call at
// fixed points: the timed jobs, the indicators, the tray icon and the menus
// of optional programs and shortcuts. Each is one virtual call, so the
// console can take them over by installing its own ConsoleHooks in the main
// window (frmMain::setHooks); until then each does nothing.
#include <QString>

class ConsoleHooks {
public:
    virtual ~ConsoleHooks() = default;

    // Menus and indicators.
    virtual void LoadShortcuts() {}
    virtual void CheckInstalledPrograms() {}
    virtual void SetMainCaption() {}
    virtual void SetStartLabel() {}
    virtual void RefreshStatus() {}

    // The tray icon; results as the shell gives them (non-zero: done).
    virtual int AddIcon(const QString& tip, int icon) { (void)tip; (void)icon; return 0; }
    virtual int ModifyIcon(const QString& tip, int icon) { (void)tip; (void)icon; return 0; }
    virtual int RemoveIcon() { return 0; }
    virtual int CheckIcon() { return 0; }
    // Enabled state of the tray menu's Start, Stop and Offline entries.
    virtual void SetTrayStateEntries(bool start, bool stop, bool offline) { (void)start; (void)stop; (void)offline; }

    // Finishes a change of the user files (a user's deletion with its purge)
    // that a kill or a failure cut short, before any node starts.
    virtual void FinishUserChanges() {}
    // The same for a database's deletion with its files.
    virtual void FinishDatabaseChanges() {}

    // Timed jobs.
    virtual void CheckStats() {}
    virtual void IncreaseIdleMins() {}
    // True when the maintenance ran (it runs at most once a day).
    virtual bool DoDailyMaintenance() { return false; }
    // At the start: notes a day's maintenance the last run left unfinished
    // (its batch still there); MaintenanceOwed then holds until it has run.
    virtual void NoteUnfinishedMaintenance() {}
    virtual bool MaintenanceOwed() { return false; }
    virtual void RunEventBatch() {}
    virtual void RunEvents() {}
    virtual void CheckTimeZone() {}
    virtual void TossNetworkMail() {}
    virtual void UpdateLodestar() {}
    // The minute timer's count towards the next listing-service attempt.
    virtual void LodestarMinute() {}
    virtual void RunStartupPrograms() {}
    virtual void RunTriggers() {}
    virtual void UpdaterTick() {}

    // The plain text window (caption, text), owned by the main window; false
    // when none could be shown.
    virtual bool ShowTextDisplay(const QString& caption, const QString& text) {
        (void)caption;
        (void)text;
        return false;
    }
};
