#pragma once
// Ferro's start: the directory table and main configuration, the version
// stamp, the main window, and the knock by which a second start brings the
// running copy forward.
#include <QObject>
#include <QString>

class QApplication;
class QLocalServer;

// Reads SYSPATHS.CFG from the current directory into SysPaths, then the main
// configuration into MainConfig. False when the program must end: the
// directory table is missing or cannot be read whole (the sysop is told in a
// box titled "Ferro Error"). A main configuration that cannot be read is
// logged and the run goes on.
bool LoadCfg();

// Writes ProgramVersion into Ferro's member of Z32DATA.DAT; a failure is
// logged ("StampVersion", modFerro) and the run goes on.
void StampVersion();

// The program after its single-copy check. Returns the exit code.
int FerroMain(QApplication& app);

namespace ferro {

// The running copy listens on a local socket beside its single-copy lock;
// a second start knocks on it instead of starting, and the running copy
// brings its main window forward.
QString activationSocket(const QString& program);

class Activation : public QObject {
    Q_OBJECT
public:
    explicit Activation(QObject* parent = nullptr);
    // Starts listening for `program`; false when the socket could not be
    // made (the copy then runs without being brought forward).
    bool listen(const QString& program);

signals:
    void activated();

private:
    QLocalServer* server_ = nullptr;
};

// Knocks on the running copy's socket. Needs no application object and
// writes nothing to any file. False when nobody listens.
bool knockOnRunningCopy(const QString& program);

}  // namespace ferro
