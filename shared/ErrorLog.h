#pragma once
// The one error log of the system: Z32ERROR.LOG in the current directory,
// shared by the three programs. One line per trapped error:
//   "Mon 2026-12-14 05:48:06 ZELK32 v3.0.060711  modZELK GetMainCfg - File not found"
// Nothing secret ever goes into a description: callers pass the error's
// kind, never a password or a URL with its query.
#include <QString>
#include <utility>

// The running program's file name without extension ("ZELK32", "Ferro",
// "Mopper"); taken from the executable unless a program sets it.
QString programName();
void setProgramName(const QString& name);

void ErrorLog(const QString& procedure, const QString& version, const QString& module,
              const QString& description);

// How many errors this process has logged (or tried to log) so far: a run
// that logged one did not do all of its job.
int errorsLogged();
// Whether an error that cannot be written to the log is told on the error
// output instead, with the reason (for a program that shows nothing else).
void tellUnwrittenErrors(bool on);

// How a module writes its log lines: the module named once, the running
// program's version added to each line. A module keeps one beside its other
// constants,
//     const ModuleLog logError{QStringLiteral("modZELK32")};
//     logError("GetMainCfg", QStringLiteral("File not found"));
// and one bound to a procedure too writes that procedure's lines:
//     const ModuleLog logLine{QStringLiteral("modZELK32"), QStringLiteral("OptimizeDatabases")};
//     logLine(QStringLiteral("DATABASE.CFG not written"));
class ModuleLog {
public:
    explicit ModuleLog(QString module, QString procedure = QString())
        : module_(std::move(module)), procedure_(std::move(procedure)) {}
    void operator()(const QString& procedure, const QString& description) const;
    void operator()(const QString& description) const { (*this)(procedure_, description); }
    const QString& module() const { return module_; }

private:
    QString module_;
    QString procedure_;
};

// The line ErrorLog writes, without the line end (for tests and the debug pane).
QString errorLogLine(const QString& procedure, const QString& version, const QString& module,
                     const QString& description);

// "Mon 2026-12-14 05:48:06": English weekday, then date and 24-hour time.
QString logTimeStamp();
