#pragma once
// Removing an empty folder by the rule of who may change a file
// (AtomicFile.h, mayReplace), as removeFile removes a file. Defined with
// that rule, in AtomicFile.cpp.
#include <string>

#include "platform/posix/AtomicFile.h"

namespace plat::posix {

// Removes the empty folder `path` when the rule allows it. False with the
// system's error number (ENOTEMPTY for a folder that holds something) and,
// for a refusal, `refusal` set.
bool removeEmptyFolder(const std::string& path, int& error, Refusal* refusal = nullptr);

}  // namespace plat::posix
