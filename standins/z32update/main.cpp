// Z32Update.exe: the board's updater, which the server starts from its Help
// menu ("/TYPE=<n>") and on its schedule ("/QUIET /TYPE=<n>"). This stand-in
// only notes that it was called (CallLog.h): it never downloads, installs or
// starts anything.
#include "standins/common/CallLog.h"

int main(int argc, char** argv) { return standin::noteCall(argc, argv); }
