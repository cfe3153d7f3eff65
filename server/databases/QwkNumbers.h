#pragma once
// The automatic QWK conference numbering of the databases: the Settings
// menu's "set" and "reset", each one pass over DATABASE.CFG, written whole
// or not at all. A pass refused or failed answers told already: the sysop
// was told why in a box, and an error is logged too.
#include "shared/Written.h"

// Every database's DbQwkconfno set to 0. Refused while DATABASE.CFG is open
// in another program; fails when a record could not be read or the file
// could not be replaced.
Written ResetQwkNumbers();

// QWK conference numbers in DATABASE.CFG order: databases of groups of kind
// "O" or "M" get 2, 3, 4 ...; all others (a missing group included) get 0.
// Refused while DATABASE.CFG or DBGROUP.CFG is open in another program;
// fails when a record or its group could not be read or the file could not
// be replaced.
Written SetQwkNumbers();
