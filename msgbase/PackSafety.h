#pragma once
// What keeps a pack safe for the DOS board, which reads and appends to the
// bases without knowing our lock:
// - the new files reach the disk before the first rename, so a crash or a
//   power cut after it finds them whole;
// - a pack interrupted between its renames is finished or discarded when
//   the server starts and before it starts a node, so that no caller's
//   board opens a base with the new headers over the old texts;
// - mail the board appends during a forced clean (nodes busy) after the
//   packer's last look is carried into the new base; what cannot be carried
//   whole is saved beside the base (NAME.ADD headers, NAME.ADB texts, in the
//   base's own format) and reported, never dropped (a deleted one set aside
//   is dropped: nobody would read it);
// - our own programs append under the base's lock, the text first, and
//   wait a moment for a text of the board's still on its way
//   (awaitMessageUnderWay), so an append of ours never takes its place;
// - the pack renames .DAT, .BIN and .QSC in turn, at a moment when no
//   message is under way if such a moment comes soon, then watches the old
//   files until they have been quiet for a quarter of a second;
// - where no board can be on line (no forced clean, no /OVERRIDE, no node
//   busy; in ZELK32 no node on line) it neither waits nor watches.
// What still can go wrong: a node that stalls for more than about a quarter
// of a second between taking the end of a file and writing there, across
// the renames, can cost a message (kept in NAME.ADD and NAME.ADB when the
// pack still sees its text, else lost without a word); two nodes appending
// at the same moment can take the same end, as they can without a pack.
#include <QString>
#include <QStringList>

#include <functional>

namespace mb {

struct BaseFiles;

// Writes the files' data to the disk (missing files are skipped), and the
// folder entries of the first one's folder. `meanwhile` runs while the disk
// writes. False with `error` at the first failure.
bool syncToDisk(const QStringList& hostPaths, QString& error, const std::function<void()>& meanwhile = {});

// What a look for interrupted packs found.
struct LeftoverCheck {
    QStringList recovered;  // bases put right (names)
    QStringList busy;       // bases a packer of another process holds: it finishes them itself
    QStringList own;        // bases a pack of this process is replacing
    QStringList failed;     // "NAME: why" of bases that could not be put right
};
// Looks for leftover pack files, and marks of appends cut short, in the db
// directory (one directory listing when there are none), and puts each such
// base right under its lock, without waiting for a lock another program
// holds.
LeftoverCheck recoverInterruptedPacks();

// Where the packer stood at its last look, for the carry after the commit.
struct PackTail {
    int oldDat = -1, oldBin = -1;  // the replaced files, still open
    qint64 oldHeadersSeen = 0;     // headers of the old header file taken over
    qint64 oldTextSeen = 0;        // bytes of the old text file known at the last look
    qint64 oldTextClaimed = 0;     // end of the furthest text a header taken over names
    qint64 newHeaders = 0;         // headers the pack wrote
    qint64 newTextEnd = 0;         // bytes the pack wrote to the new text file
    bool watch = true;             // a writer outside our lock can be running
    std::function<void(int ms)> wait;  // how to wait (see PackOptions::wait)
    int lateTextMs = 2000;         // see PackOptions::lateTextMs
};
struct CarryResult {
    qint64 carried = 0;    // messages brought into the new base
    qint64 saved = 0;      // messages saved beside the base
    bool watched = false;  // the old files were watched
    QStringList errors;    // what went wrong, and where saved messages are
};
// After the renames, under the base's lock: messages that landed in the old
// files after the last look, and messages split between the old files and
// the new, are brought into the new base. Without `watch` the old files get
// one look, and are watched only when it finds something there.
//
// A writer outside our lock appends the header first and then the text (the
// board's order), or the text first; it takes the end of a file and then
// writes there, opening each file by name. So a message under way at the
// renames can have its header in the old header file and its text at the
// end of the new text file, its header in the new header file naming a
// place in the old text file, or the other way round:
// - a header names a stretch of the old text file when that stretch is late
//   text no other header names (and, where the new text file holds a
//   fitting stretch too, when texts end to end say so);
// - it names a stretch of the new text file where the pack's texts and the
//   carry's end and no other header names it;
// - a header whose text is at neither place (taken by a text of ours, or
//   named in the other file's numbers) gets the next late text of the new
//   text file that no header names, of its length: a writer's messages
//   follow one another, so that is its text.
// The watch ends once the old files have been quiet for a while and every
// message of theirs is placed; a header of the old file whose text never
// arrives is saved beside the base with its header whole and what there is
// of its text. The carry never writes at an end it has taken itself: it
// appends (the system puts its bytes after whatever is there), reads back
// what it wrote a moment later, and appends again what a writer overwrote.
CarryResult carryLateAppends(const BaseFiles& f, const PackTail& tail);

// The end (0-based, exclusive) of the text that a header image names in its
// text file; 0 when it names none.
qint64 textEndOf(const char* header);

// Before one of our programs appends to a base (under the lock): a writer
// outside the lock may be in the middle of a message, its header half
// written, or its text, which the last header names, not arrived yet (the
// board writes the header first). A text of ours put at the end now would
// take that text's place, so this waits a moment for it.
void awaitMessageUnderWay(int datFd, int binFd);

// Writes the bytes at `at` so that the file's length, where it grows, moves
// once: the system moves it a page of its cache at a time, and a writer
// outside our lock that took it half way would put its record out of step
// or its text inside ours. False on a write error.
bool writeGrowingOnce(int fd, const QByteArray& bytes, qint64 at);

}  // namespace mb
