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
    // Overwrite bytes of an existing file at `offset` (the file grows when
    // the bytes reach past its end), as another program would change it.
    void patch(const QString& relPath, qint64 offset, const QByteArray& bytes) const;
    // Lines of main/Z32ERROR.LOG (without line ends).
    QStringList errorLogLines() const;
    // Entries of the server's event log (main/ZELK32.LOG) without their date
    // and time, past its four heading lines.
    QStringList eventLog() const;
    // Ends every process whose current folder lies in the board, with all
    // it started (the node's whole tree), and waits until they are gone.
    // The board does this itself before it is removed.
    void endProcesses() const;

private:
    QTemporaryDir dir_;
    QString oldCwd_;
};

// Ends this user's processes (other than the caller) whose current folder
// lies in `folder`, each with its whole process tree; true once none is
// left, false when some still run after `ms`.
bool endProcessesIn(const QString& folder, int ms = 30000);

// The permission bits of a host file (0644, say); -1 when it is missing.
int modeOf(const QString& host);

// The fixed moment TempBoard sets: Monday 2026-12-14 05:48:06 local time.
QDateTime testNow();

// Bytes at `off` of a record image at hand, padded with blanks to `width`
// (cut when longer); a little-endian 16-bit number at `off`.
void putText(QByteArray& img, int off, int width, const QByteArray& bytes);
void putI16(QByteArray& img, int off, qint16 v);

// Lines as a DOS text file holds them: each in Latin-1, ended by CR LF.
QByteArray dosLines(const QStringList& lines);

// A USERFILE.DAT record of 1,048 bytes with only its handle (at 0, 40
// characters) and security level (at 373) set, zero elsewhere.
QByteArray userImage(const char* handle, qint16 level);

// A record image put together byte by byte from a layout table, without the
// record codec, so that tests compare the codec against the layout and not
// against itself. With a non-zero seed every byte starts as a non-zero
// pattern, which shows up wherever unnamed bytes are lost or shifted.
class ByteImage {
public:
    explicit ByteImage(int length, int seed = 0);
    ByteImage& i16(int off, qint16 v);
    ByteImage& i32(int off, qint32 v);
    ByteImage& f32(int off, float v);
    // Bytes at off, padded with blanks to width (cut when longer).
    ByteImage& text(int off, int width, const QByteArray& bytes);
    ByteImage& raw(int off, const QByteArray& bytes);
    const QByteArray& bytes() const { return b_; }
    operator QByteArray() const { return b_; }

private:
    QByteArray b_;
};
