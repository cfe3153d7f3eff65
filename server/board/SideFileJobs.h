#pragma once
// The start-up's part in the record lists whose records carry numbered
// files (the voting questions, the text sections) and the doors: a change
// of one cut short by a kill is put back, and our temporaries of their files
// go, as the list's own next opening would do it.

namespace board {

// Failures are logged (Z32ERROR.LOG); the job then stays for the next run.
void finishRecordChanges();

}  // namespace board
