#pragma once
// Ferro's start: the directory table and main configuration, the version
// stamp, the main window, and the knock by which a second start brings the
// running copy forward.
#include <QObject>
#include <QString>

class QApplication;

namespace ferro {

// Reads SYSPATHS.CFG from the current directory into SysPaths, then the main
// configuration into MainConfig. False when the program must end: the
// directory table is missing, cannot be read whole, or names a directory
// Ferro uses that cannot be used (sysPathsRefusal; the sysop is told in a
// box titled "Ferro Error"). A main configuration that cannot be read is
// logged and the run goes on.
bool LoadCfg();

// Tells, in a box titled "Ferro Error" and an error-log line, a db folder
// that Ferro may enter but not list (mode 0311 to its account): a base's
// file whose name differs in letter case cannot be found there, and the
// leftovers of a job cannot be looked for. The line names the folder in the
// board's form and the system's reason; the run goes on. A folder that is
// not there, or one that is listed, says nothing here. False when it told.
bool CheckDbFolder();

// Writes ProgramVersion into Ferro's member of Z32DATA.DAT; a failure is
// logged ("StampVersion", modFerro) and the run goes on.
void StampVersion();

// The program after its single-copy check. Returns the exit code: 1 when
// the start is refused (LoadCfg), else the window's end, 0.
int FerroMain(QApplication& app);

// The socket beside Ferro's single-copy lock on which a second start knocks
// (platform/Activation.h) to bring the running copy forward.
QString activationSocket(const QString& program);

}  // namespace ferro
