#pragma once
// Linux has no share modes. Where the programs must know that another
// process has a file open (the board's exclusive opens), we look for the file
// among the other processes' open descriptors under /proc.
#include <QString>

namespace plat {

enum class OpenAccess { Read, Write, ReadWrite };

// True when a process other than this one has the host file open with an
// access that conflicts with `wanted`: Read conflicts with others reading,
// Write with others writing, ReadWrite with any open.
bool isOpenElsewhere(const QString& hostPath, OpenAccess wanted = OpenAccess::ReadWrite);

}  // namespace plat
