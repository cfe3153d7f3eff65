#pragma once
// A temporary of a fixed name is its job's own name: whatever stands there
// when the job writes or ends goes, a link as itself, never what it leads
// to (plat::AtomicFile.h for the temporaries of every kind).
#include <QByteArray>
#include <QString>
#include <string>

#include "platform/posix/AtomicFile.h"  // posix::removeLinkAt

namespace plat {

// removeTemporary for a temporary of a fixed name a job owns (its record's,
// "SENDMAIL.JOB.~zk32~job"): a link someone put there goes as itself, never
// what it leads to; anything else by removeTemporary's rule.
bool removeOwnTemporary(const QString& hostPath, QString& error);

// Writes `bytes` into the temporary of a fixed name `hostPath` (a swap
// file), made anew by this open (posix::makeOwnFile: what stands there goes,
// a link as itself, never what it leads to; a folder there is refused). The
// write, the flush to the disk and the close are each checked; a file that
// could not be written whole is removed again. False with `error` naming
// the file and the system's reason.
bool writeOwnTemporary(const QString& hostPath, const QByteArray& bytes, QString& error);

}  // namespace plat
