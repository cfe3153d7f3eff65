#pragma once
// A temporary of a fixed name is its job's own name: whatever stands there
// when the job writes or ends goes, a link as itself, never what it leads
// to (plat::AtomicFile.h for the temporaries of every kind).
#include <QString>
#include <string>

namespace plat {

// removeTemporary for a temporary of a fixed name a job owns (its record's,
// "SENDMAIL.JOB.~zk32~job"): a link someone put there goes as itself, never
// what it leads to; anything else by removeTemporary's rule.
bool removeOwnTemporary(const QString& hostPath, QString& error);

namespace posix {

// Removes the link `path` itself (never what it leads to), where the
// folder's marks allow it. False with the system's error number (EINVAL when
// `path` is no link).
bool removeLinkAt(const std::string& path, int& error);

}  // namespace posix

}  // namespace plat
