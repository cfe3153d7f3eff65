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

// The user's messages out of <db>\<name>.DAT and .BIN (sent: the sender is
// the key, else the addressee) and the user's record of <name>.QSC set to 0.
// False with `error` when the base was left alone for a reason worth telling
// (missing files are none).
bool PurgeUserMessages(qint32 user, const QString& name, bool sent, QString& error);

// Every step for the user (1 or more; a lower number is refused and touches
// nothing). False when a step failed.
bool PurgeUserFiles(qint32 user);

namespace users {
// How long the purge waits for a base that another program is working in
// before it leaves the base alone (milliseconds).
void setBaseLockWait(int ms);
}  // namespace users
