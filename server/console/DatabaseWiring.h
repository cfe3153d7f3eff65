#pragma once
// The database sort and the network-link compilation behind the console's
// menus.
class QWidget;

// Installs the database editors, OptimizeDatabases and CompileNetworks as
// the Settings menu's database tasks; called before the menus are built.
void installDatabaseRoutines();

// While a sort or compilation runs, the menu entries below `menuBar` that
// would start one are disabled; when it ends they are enabled again (those
// that were disabled anyway stay so).
void disableDatabaseEntriesWhileRunning(QWidget* menuBar);
