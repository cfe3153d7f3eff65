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
// programs can fall between the copy and the replacement. Messages that a
// writer outside our lock appends while the copy runs are picked up before
// the replacement, and those that land after the last look are carried into
// the new base after it (see PackSafety.h).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace mb {

// Pointer values from this one up are never moved.
constexpr qint32 kPointerFixedFrom = 32700;

struct PackOptions {
    PackOptions(bool keep = false, qint32 userCount = 0) : keepPointers(keep), users(userCount) {}
    // Maintain <name>.QSC for users 1..users (extended with 0 up to users
    // first, then shifted; records beyond the users stay as they are).
    // Without it a .QSC of the base is deleted, unless leavePointers is set.
    bool keepPointers = false;
    qint32 users = 0;
    // The messages to drop, judged on the 582-byte header image; without it
    // the deleted ones (Deleted not 0).
    std::function<bool(const char* header)> drop;
    // The .QSC is neither moved along nor deleted (the caller sees to it).
    bool leavePointers = false;
    // Bytes put after the last text of the new text file.
    QByteArray textTail;
};

struct PackResult {
    bool ok = true;
    bool packed = false;     // the base was replaced (false: empty or missing header file)
    qint64 kept = 0;
    qint64 dropped = 0;
    qint64 textsCut = 0;     // headers whose text ran past the end of the text file
    qint64 carried = 0;      // messages appended outside the lock after the last look, carried over
    qint64 saved = 0;        // such messages saved beside the base instead (see PackSafety.h)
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
