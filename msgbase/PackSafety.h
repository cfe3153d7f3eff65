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
//   base's own format) and reported, never dropped.
#include <QString>
#include <QStringList>

namespace mb {

struct BaseFiles;

// Writes the files' data to the disk (missing files are skipped), then the
// folder entry of the first. False with `error` at the first failure.
bool syncToDisk(const QStringList& hostPaths, QString& error);

// What a look for interrupted packs found.
struct LeftoverCheck {
    QStringList recovered;  // bases put right (names)
    QStringList busy;       // bases a packer of another process holds: it finishes them itself
    QStringList own;        // bases a pack of this process is replacing
    QStringList failed;     // "NAME: why" of bases that could not be put right
};
// Looks for leftover pack files in the db directory (one directory listing
// when there are none) and puts each such base right under its lock, without
// waiting for a lock another program holds.
LeftoverCheck recoverInterruptedPacks();

// Where the packer stood at its last look, for the carry after the commit.
struct PackTail {
    int oldDat = -1, oldBin = -1;  // the replaced files, still open
    qint64 oldHeadersSeen = 0;     // headers of the old header file taken over
    qint64 oldTextSeen = 0;        // bytes of the old text file known at the last look
    qint64 oldTextClaimed = 0;     // end of the furthest text a header taken over names
    qint64 newHeaders = 0;         // headers the pack wrote
    qint64 newTextEnd = 0;         // bytes the pack wrote to the new text file
};
struct CarryResult {
    qint64 carried = 0;  // messages brought into the new base
    qint64 saved = 0;    // messages saved beside the base
    QStringList errors;  // what went wrong, and where saved messages are
};
// After the renames, under the base's lock: messages that landed in the old
// files after the last look, and headers put into the new header file whose
// texts went to the old text file, are brought into the new base. A text
// that does not become whole within a moment is saved beside the base.
//
// A writer outside our lock appends by taking the end of the file and then
// writing there, so the carry never writes at an end it has taken itself: it
// appends (the system puts its bytes after whatever is there), reads back
// what it wrote a moment later, and appends again what a writer overwrote.
// A header in the new header file names its text by position only; it is
// taken for one in the old text file when that stretch there is late text
// no other header names and the same stretch of the new one is not the
// next text a writer put there (texts follow each other end to end).
CarryResult carryLateAppends(const BaseFiles& f, const PackTail& tail);

}  // namespace mb
