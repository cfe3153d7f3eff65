// QRX.EXE: the board's QWK packet tool, a DOS tool the sysop starts from the server's
// Tools menu. This stand-in only notes that it was called (CallLog.h).
#include "standins/common/CallLog.h"

int main(int argc, char** argv) { return standin::noteCall(argc, argv); }
