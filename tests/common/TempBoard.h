#pragma once
// A throw-away board for tests: a temporary folder with the board's
// directories, SYSPATHS.CFG pointing at them, the process's current directory
// moved there for the test's life, and the clock fixed at a known moment.
#include <QDateTime>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include "shared/Globals.h"

class TempBoard {
public:
    // Folders main, script, dat, spare, txt, control, temp, db, sysop, fdx
    // below the temporary root; SYSPATHS.CFG written into main with host
    // absolute paths and loaded into SysPaths; cwd = main.
    TempBoard();
    ~TempBoard();
    TempBoard(const TempBoard&) = delete;
    TempBoard& operator=(const TempBoard&) = delete;

    QString root() const { return dir_.path(); }
    // Host path of a board folder ("main", "dat", ...) or of a file in it.
    QString path(const QString& folder, const QString& file = {}) const;
    // Write / read whole files (bytes) relative to the root.
    void write(const QString& relPath, const QByteArray& bytes) const;
    QByteArray read(const QString& relPath) const;
    bool exists(const QString& relPath) const;
    // Lines of main/Z32ERROR.LOG (without line ends).
    QStringList errorLogLines() const;

private:
    QTemporaryDir dir_;
    QString oldCwd_;
};

// The fixed moment TempBoard sets: Monday 2026-12-14 05:48:06 local time.
QDateTime testNow();
