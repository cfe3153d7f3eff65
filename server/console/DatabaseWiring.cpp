/*
 * Hands the settings menu its database jobs, and greys out the menu entries named in kEntries
 * while a database run is in progress. The entries come back when the run ends.
 */
#include "server/console/DatabaseWiring.h"

#include <QAction>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "server/console/SettingsMenu.h"
#include "server/core/ServerGlobals.h"
#include "server/databases/DatabaseEditors.h"
#include "server/databases/DatabaseRun.h"
#include "server/databases/DatabaseSort.h"
#include "server/databases/NetworkCompile.h"

namespace {

// Every entry that runs the sort or the compilation, itself or first.
const char* const kEntries[] = {
    "mnuSettingsZkconfigDbMessage",     "mnuSettingsZkconfigDbFile",       "mnuSettingsZkconfigDbCustom",
    "mnuSettingsZkconfigDbOptimize",    "mnuSettingsZkconfigDbCompile",    "mnuSettingsZkconfigDbNewslst",
    "mnuToolsDatabaseCheckDupes",       "mnuToolsDatabaseViewGateReport",  "mnuToolsDatabaseViewNetReport",
    "mnuToolsDatabaseViewActivityReport", "mnuToolsDatabaseCreateFileList",
};

}  // namespace

void installDatabaseRoutines() {
    // Starts from the current tasks, so any field not set here keeps its value.
    settings::DatabaseTasks t = settings::databaseTasks();
    // DialogParameter is read each time the editor is opened, not when the tasks are installed.
    t.databaseEditor = [](QWidget* owner) { databases::showDatabaseGroups(owner, DialogParameter); };
    t.optimizeDatabases = [] { return OptimizeDatabases(); };
    t.compileNetworks = [] { return CompileNetworks(); };
    settings::setDatabaseTasks(std::move(t));
}

void disableDatabaseEntriesWhileRunning(QWidget* menuBar) {
    // Shared by every call of the handler: it records which actions this handler disabled, so the
    // end of a run re-enables only those and leaves entries disabled elsewhere as they were.
    auto disabled = std::make_shared<QList<QPointer<QAction>>>();
    QObject::connect(&dbrun::RunState::instance(), &dbrun::RunState::runningChanged, menuBar, [menuBar, disabled](bool running) {
        if (!running) {
            // QPointer becomes null for an action deleted during the run, and such actions are
            // skipped.
            for (const QPointer<QAction>& a : *disabled)
                if (a) a->setEnabled(true);
            disabled->clear();
            return;
        }
        for (const char* name : kEntries)
            for (QAction* a : menuBar->findChildren<QAction*>(QLatin1String(name)))
                if (!a->menu() && a->isEnabled()) {
                    a->setEnabled(false);
                    disabled->append(a);
                }
    });
}
