#pragma once
// Where a message base lives and how our programs keep out of each other's
// way in it.
//
// Files of base NAME in the db directory: NAME.DAT (headers), NAME.BIN
// (texts), NAME.QSC (last-read pointers, one 32-bit record per user).
//
// NAME.LCK beside them is the base's lock file (ours, in that one spelling,
// upper case like every name our programs make). Every program of ours takes
// its flock exclusively to change the base (append, rewrite a header, mark,
// pack) and shared to read it, so appends never interleave and a reader never
// sees a base half replaced. The DOS board does not know the lock; the
// packer copes with it separately.
//
// The files a pack or an append of ours makes beside the base carry our
// temporaries' mark (plat::temporaryPath: "NAME.~zk32~PKD"), so that what
// the next holder of the base finishes or removes is only ever ours: a
// sysop's NAME.PKB or NAME.BAK beside the base is never taken for one. They
// are written NAME.PKD, NAME.PKB, NAME.PKQ and NAME.PKA below.
//
// Replacing a base (packing) goes through three files beside the base:
// NAME.PKD (new headers), NAME.PKB (new texts), NAME.PKQ (new pointers). All
// three are complete before the first rename. NAME.PKD is renamed over
// NAME.DAT first - the moment of commit - then NAME.PKB over NAME.BIN, and
// NAME.PKQ over NAME.QSC last (for a base that keeps no pointers, its
// NAME.QSC is removed instead). Before the commit NAME.QSC is only read.
// So whoever takes the lock after an
// interrupted replacement can tell what to do. The pack keeps a record,
// NAME.PKR (kind PACK), naming each of its new files by its device and inode
// numbers: a link whose text is the record ("ZK32PACK <device> <NAME.PKD>
// <NAME.PKB> <NAME.PKQ> <check>", in hexadecimal, never followed) where the file
// system makes links, else a file. It is written before any of them has a
// name (they are made without one and named after it:
// posix::makeUnnamedFile), reaches the disk with them and their folder in
// the one sync before the commit, and goes last. So a commit
// on the disk always finds its record there; a power cut before that sync
// can leave new files named without it, and those are then set aside as
// below, the old base whole.
// With NAME.DAT the file the record names as NAME.PKD the new base is
// committed and the remaining renames are done; else it never was, and the
// new files are discarded (NAME.PKQ and NAME.PKB, then NAME.PKD, then the
// record). Either way the base is whole again: the old one or the new one,
// never a mix.
//
// A leftover is used (renamed over the base, or removed) only when it is
// provably the pack's own: a plain file of that one name (no link, no second
// name elsewhere) that is the very file its record names. Anything else at
// such a name (a link to a file elsewhere or to nothing, a file with another
// name, a channel, a file no record names) is none of ours: it is set aside
// as itself ("NAME.~zk32~PKB.~zk32~BAD", one line in the error log), never
// followed, renamed over the base or removed, and the base stays as it is.
// A folder at such a name stays (the next pack cannot make its file there
// and says so). A record that is not whole, or neither a plain file nor a
// link whose text is a record, of its one name, is set aside the same way,
// and so is whatever stands at its files' names.
//
// Appending a message (AppendMessage) changes two files, and may advance the
// sequence number: NAME.PKA beside the base holds what they were before the
// append, written before the first of them changes and removed once the
// header is in place. Whoever takes the lock and finds it settles the
// append: with its header in place it stands; otherwise both files are cut
// back to where they were (and the sequence number goes back). The mark is
// a job record of kind APPEND (shared/JobRecord.h) and holds the header
// itself: a header cut short half-way (written in two pieces where it
// crosses a page, the last first, and killed or failed between them) is no
// header in place: it is taken back with its text and number (written
// whole only where the board has appended behind it since). A mark cut short
// was written before anything changed and just goes; one that is not whole
// or not an append's is refused and set aside ("NAME.~zk32~PKA.~zk32~BAD"),
// nothing cut. A cut never takes more than the append put there.
#include <QString>
#include <QStringList>

#include "msgbase/FileIo.h"
#include "platform/SingleInstance.h"

namespace mb {

// The base's name, trimmed and upper-cased, and the board path
// (<db>\NAME.DAT) of its header file.
QString baseName(const QString& base);
QString headerFile(const QString& base);

// Host paths of the same, the board's files found whatever their letter
// case on disk (ours taken in their one spelling); empty when the db
// directory cannot be mapped. savedDat and savedBin are NAME.ADD
// and NAME.ADB, where a pack keeps the late messages it cannot carry into
// the new base (PackSafety.h): files of ours, added to from pack to pack.
struct BaseFiles {
    QString dat, bin, qsc, lock, newDat, newBin, newQsc, packRecord, append, savedDat, savedBin;
    bool ok() const { return !dat.isEmpty(); }
};
BaseFiles baseFiles(const QString& base);

// Holds the base's lock. An exclusive lock, and a shared one that finds
// leftovers of an interrupted replacement, first put the base right
// (see above). With wait=false the lock is given up at once while another
// process holds it. It is taken only through openExclusive and BaseReading,
// so that every exclusive hold opens the base the one way.
enum class Opened;
class BaseLock;
Opened openExclusive(const QString& base, int flags, BaseLock& lock, io::Fd& headers, QString& error, bool wait);
Opened openExclusiveWithin(const QString& base, int flags, BaseLock& lock, io::Fd& headers, QString& error,
                           int waitMs);
class BaseLock {
public:
    void unlock() { lock_.unlock(); }
    // The base's files, as found when the lock was taken.
    const BaseFiles& files() const { return files_; }

private:
    friend class BaseReading;
    friend Opened openExclusive(const QString&, int, BaseLock&, io::Fd&, QString&, bool);
    friend Opened openExclusiveWithin(const QString&, int, BaseLock&, io::Fd&, QString&, int);
    // waitMs: how long another process's hold is waited for (-1: until it
    // ends, 0: not at all).
    bool lock(const QString& base, plat::LockFile::Mode mode, QString& error, int waitMs = -1);

    plat::LockFile lock_;
    BaseFiles files_;
};

// What came of opening a base exclusively (openExclusive).
enum class Opened {
    Yes,        // locked, and the header file is open
    NotLocked,  // the lock could not be had; nothing is open
    Missing,    // locked; the header file is not there (no failure)
    Failed,     // locked; the header file could not be opened
};

// The one way our programs open a base to change it: takes the base's lock
// exclusively into `lock` (with wait=false giving up at once while another
// process holds it), then opens the header file with `flags` (O_RDWR, with
// O_CREAT to make a missing one, which is then the board's; O_RDONLY for a
// writer that reads it first; O_APPEND for a writer that writes only at its
// end, which is then asked for where the system lets the file only grow)
// into `headers`. `error` holds the lock's
// reason for NotLocked and the system's for Failed.
Opened openExclusive(const QString& base, int flags, BaseLock& lock, io::Fd& headers, QString& error,
                     bool wait = true);
// The same, waiting at most `waitMs` for another process's hold to end
// (on a window's thread in steps of its events, plat::LockWait).
Opened openExclusiveWithin(const QString& base, int flags, BaseLock& lock, io::Fd& headers, QString& error,
                           int waitMs);

// One file of a base opened for reading under the base's shared lock, so
// that no pack replaces it half-way through the read. The lock is taken
// when it can be had: a reader that cannot lock (a read-only db directory,
// say) still reads. Both are held until this goes.
class BaseReading {
public:
    enum class File { Headers, Texts };
    // False when the file is not there (missing() then tells: no failure)
    // or cannot be opened (`error` says why).
    bool open(const QString& base, File file, QString& error);
    bool missing() const { return missing_; }
    int fd() const { return fd_.get(); }
    const BaseFiles& files() const { return files_; }

private:
    BaseLock lock_;
    io::Fd fd_;
    BaseFiles files_;
    bool missing_ = false;
};

// Finishes or discards an interrupted replacement of the base. The caller
// holds the base's lock exclusively. False with `error` when a step failed
// (the leftovers then stay for the next try).
bool recoverBase(const BaseFiles& f, QString& error);

// True when leftovers of a replacement, or of an append, lie beside the base.
bool hasLeftovers(const BaseFiles& f);

// The words after our mark of the files a pack and an append make beside a
// base: PKD, PKB, PKQ, PKR (the pack's record), PKA (the append's mark,
// last).
const QStringList& jobFileWords();
// The base (upper-cased) whose pack or append file `name` (no folder) is;
// empty for any other name.
QString baseOfJobFile(const QString& name);

// Removes the files of a replacement that was never committed, the new
// header file last and the pack's record after them; what is none of ours
// at their names is set aside. False with `error` at the first that stays.
bool discardReplacement(const BaseFiles& f, QString& error);

// A file by its device and inode numbers.
struct FileId {
    quint64 dev = 0, ino = 0;
    bool known() const { return dev != 0 || ino != 0; }
    bool operator==(const FileId&) const = default;
};
// The identity of the open file `fd` (unknown when it cannot be told).
FileId fileIdOf(int fd);
// The pack's record (see above): its new files by identity (unknown: none
// made), and whether the base's NAME.QSC goes with the commit (a base that
// keeps no pointers): it is removed after the renames, before the record,
// so that a pack cut short after its commit has it removed by the next
// holder, and one never committed leaves it.
struct PackRecord {
    FileId dat, bin, qsc;
    bool qscGoes = false;
};
// Writes NAME.PKR whole; it is synced with the pack's new files, before
// the commit. False with `error` naming it.
bool writePackRecord(const BaseFiles& f, const PackRecord& record, QString& error);

// What the files held before an append, and the sequence number it takes
// (0 and 0 when it takes none).
struct AppendMark {
    qint64 dat = 0, bin = 0, length = 0;
    qint32 seqWas = 0, seqNow = 0;
    QByteArray header;  // the header the append writes, as it writes it
};
// Writes NAME.PKA; false with `error` (none is left then) when it cannot.
bool markAppend(const BaseFiles& f, const AppendMark& mark, QString& error);
// Settles the append NAME.PKA tells of (see above), then removes it. False
// with `error` when a step failed (the mark then stays for the next holder).
bool settleAppend(const BaseFiles& f, QString& error);

}  // namespace mb
