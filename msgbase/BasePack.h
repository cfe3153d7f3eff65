#pragma once
// Packing a message base: the base is rewritten without its deleted
// messages (Deleted not 0), the rest renumbered 1, 2, 3 ... in their old order
// with their texts laid end to end again, and the users' last-read pointers
// moved along so that each still names the same message, or the last one
// kept before it.
//
// The new files are built beside the base and take its place by renaming
// (see BaseStore.h), under the base's exclusive lock: a pack interrupted at
// any moment leaves the old base or the new one, whole, and no append of our
// programs can fall between the copy and the replacement.
//
// The DOS board appends without our lock, the header first and then its
// text. Where such a writer can be running (see PackOptions::outsideWriters)
// the pack treats a header at the end of the file whose text has not arrived
// yet as a message under way, not as damage: it waits a moment for the text,
// and what is still under way, or lands after the last look, is carried into
// the new base after the commit (see PackSafety.h). Where no such writer can
// be running, the pack neither waits nor watches: a text that runs past the
// end of the text file is damage and is cut to what is there.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace mb {

// Pointer values from this one up are never moved.
constexpr qint32 kPointerFixedFrom = 32700;

// What becomes of a header in a pack.
enum class Verdict {
    Keep,
    Drop,          // dropped, and the base is worth packing for it
    DropIfPacked,  // dropped when the base is packed anyway
};

struct PackOptions {
    PackOptions(bool keep = false, qint32 userCount = 0) : keepPointers(keep), users(userCount) {}
    // Maintain <name>.QSC for users 1..users (extended with 0 up to users
    // first, then shifted; records beyond the users stay as they are). It
    // is only read before the commit; the new one replaces it with the base.
    // Without it a .QSC of the base is deleted with the commit, unless
    // leavePointers is set.
    bool keepPointers = false;
    qint32 users = 0;
    // The verdict on each header (its 582-byte image and its 0-based record
    // number in the old header file), asked once per header in file order;
    // without it the deleted ones (Deleted not 0) are dropped.
    std::function<Verdict(const char* header, qint64 index)> judge;
    // Nothing is written, not even the .QSC, unless some header is judged
    // Drop: the pass that judges is then also the pass that packs.
    bool onlyIfDropping = false;
    // The .QSC is neither moved along nor deleted (the caller sees to it).
    bool leavePointers = false;
    // Bytes put after the last text of the new text file.
    QByteArray textTail;
    // Whether a writer outside our lock (a board on line) can be appending
    // to the base; asked when the pack starts and again before the commit.
    // Unset: always.
    std::function<bool()> outsideWriters;
    // Spends about `ms` milliseconds (0: a moment) while the pack waits.
    // Unset: the thread sleeps. A program whose window must stay responsive
    // runs its events instead; the pack then also writes its files to the
    // disk on a thread of its own while it waits.
    std::function<void(int ms)> wait;
    // The longest wait, after the renames, for the text of a header a writer
    // outside our lock has put in the old header file (the header is then
    // saved beside the base with what there is of its text), and for a
    // place in one page for a header of ours in the new header file.
    int lateTextMs = 2000;
};

struct PackResult {
    bool ok = true;
    bool packed = false;     // the base was replaced (false: empty or missing header file, or nothing to drop)
    qint64 kept = 0;
    qint64 dropped = 0;
    qint64 textsCut = 0;     // headers whose text ran past the end of the text file
    qint64 carried = 0;      // messages appended outside the lock after the last look, carried over
    qint64 saved = 0;        // such messages saved beside the base instead (see PackSafety.h)
    bool watched = false;    // the pack waited for and watched a writer outside the lock
    QStringList notes;       // what the carry could not do, for the error log
    QString error;
};

PackResult packBase(const QString& base, const PackOptions& options);

// The pointer after packing. droppedUpTo[m] is the number of messages among
// 1..m that were dropped (droppedUpTo[0] = 0; size = message count + 1). A
// pointer below 1 or from kPointerFixedFrom up stays; any other pointer p
// loses the drops at or before it (before the end of the base for a pointer
// beyond the last message).
qint32 shiftPointer(qint32 p, const std::vector<qint32>& droppedUpTo);

// The system frees a replaced file's space when its last descriptor closes,
// which can take as long as a good part of the copy. A program that ends
// right after its packs (the cleaner) keeps the replaced files open
// instead, and at its end hands them to a process of its own that closes
// them, so that its own end does not wait for that.
// With aside=false they are closed here and now, their space free when
// this returns: for the next pack of the same run, which may need it.
// While a run keeps them, a pack first closes them where the disk's free
// room is less than its base may need; and when they hold many descriptors
// they are handed aside after a pack.
void setReplacedFilesKept(bool keep);
void releaseReplacedFiles(bool aside = true);
// For the tests: what the disk's free room is taken to be where an open
// file lies (none: what the system says).
void setFreeRoomProbe(std::function<qint64(int fd)> probe);

// Moments of a pack at which a test can stop it as if the process had died
// there: after the first pass over the headers, when the new files are
// complete, after the new header file has replaced the old, and after the
// new text file has replaced the old. The hook returns false to stop.
enum class PackPhase { Scanned, Built, DatReplaced, BinReplaced };
void setPackInterruption(std::function<bool(PackPhase)> hook);

// Called with the result of every pack that replaced a base, for the tests
// that count what was carried.
void setPackReport(std::function<void(const QString& base, const PackResult&)> hook);

}  // namespace mb
