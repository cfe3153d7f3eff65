#pragma once
// Removing every trace of a user number, so that the next holder of the
// number inherits nothing: the user's mail in EMAIL, SNTEMAIL and ONELINE
// (and the user's last-read pointer there), the user's lines of HANDLES.UIP,
// the answers in the voting files and the user's own files MM<user>.<n>,
// AB<user>.DAT and IRC<user>.DAT.
//
// A base is changed only as a whole and only when it is sound: under the
// base's exclusive lock (the one the mail reader and the cleaner take), the
// header file is read whole and every header's text must lie inside the text
// file; before the texts are written anew, the text file must read whole and
// hold no NUL byte (what a text file that could not be read looks like).
// Otherwise the base is left exactly as it was and the reason goes to the
// error log. The new files are built
// beside the base and renamed over it, so a failure half-way leaves the old
// base. A base without a message of the user keeps its headers; its text
// file only gains the CR LF that every purge puts at its end.
//
// Failures are written to the error log under the routine's name and
// "zelkusereditor"; the purge goes on with its next step.
#include <QString>
#include <QStringList>
#include <functional>

// The user's messages out of <db>\<name>.DAT and .BIN (sent: the sender is
// the key, else the addressee) and the user's record of <name>.QSC set to 0.
// False with `error` when the base was left alone for a reason worth telling
// (missing files are none).
bool PurgeUserMessages(qint32 user, const QString& name, bool sent, QString& error);

// Every step for the user (1 or more; a lower number is refused and touches
// nothing). False when a step failed.
bool PurgeUserFiles(qint32 user);

namespace users {

// Where a base stood before its purge began: its header and text files (which
// file, and the text file's length). A purge run again from such a start,
// after one cut short by a kill, sees whether that one went through (the
// header file replaced by the cut, or the line end put at that length) and
// then only sets the pointer, so the base ends as one purge leaves it.
struct BaseStart {
    bool recorded = false;
    bool datThere = false, binThere = false;
    quint64 datDev = 0, datIno = 0, binDev = 0, binIno = 0;
    qint64 binSize = 0;
};
BaseStart baseStart(const QString& name);

// PurgeUserMessages; with `since`, the purge run again from that start.
bool purgeBase(qint32 user, const QString& name, bool sent, const BaseStart* since, QString& error);

// How the steps of a purge run: from which base on (0 EMAIL, 1 SNTEMAIL,
// 2 ONELINE; the first resumed from `since` when it is recorded), what is
// done before each base's purge starts (false stops the purge), and whether
// the first failure stops it (else it goes on and reports it at the end).
struct PurgeSteps {
    int fromBase = 0;
    BaseStart since;
    std::function<bool(int base, const QString& name, QString& error)> beforeBase;
    bool stopAtFailure = false;
};
bool purgeUser(qint32 user, const PurgeSteps& how);

// Whether every file the purge of `user` will change may be changed as the
// purge will change it, and every base can be purged whole (sound, free,
// read whole): false with `error` naming the first file that cannot and
// why. Nothing is changed.
bool judgePurge(qint32 user, QString& error);

// The host paths of the temporaries the purge writes through, for a run that
// finishes a killed one to remove.
QStringList purgeTemporaries();

// How long the purge waits for a base that another program is working in
// before it leaves the base alone (milliseconds).
void setBaseLockWait(int ms);
}  // namespace users
