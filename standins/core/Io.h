#pragma once
// What every stand-in does with its descriptors, in plain C++ so that the
// programs of a node start link no Qt.
#include <string>
#include <string_view>

namespace standin {

// Every start of a stand-in: a writer whose reader has gone gets an error
// instead of being ended by SIGPIPE.
void prepareProcess();

// Writes all of `data`, waiting while a non-blocking descriptor is full.
// False when the descriptor fails (the other end has gone).
bool writeAll(int fd, std::string_view data);

// A write's failure in Windows' words ("There is not enough space on the
// disk." for a full disk), without the line's end.
const char* writeFailure(int error);

// Reads a descriptor to its end into `out`; false when a read fails.
bool readAll(int fd, std::string& out);

}  // namespace standin
