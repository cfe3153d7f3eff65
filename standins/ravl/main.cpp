// RAVL.EXE: the board's DOS network program for type-1 networks (packets and
// the nodelist compile), run by the batch files the server writes. This
// stand-in only notes that it was called (CallLog.h).
#include "standins/common/CallLog.h"

int main(int argc, char** argv) { return standin::noteCall(argc, argv); }
