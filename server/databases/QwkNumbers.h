#pragma once
// The automatic QWK conference numbering of the databases: the Settings
// menu's "set" and "reset", each one pass over DATABASE.CFG.

// Every database's DbQwkconfno set to 0. False when refused (DATABASE.CFG is
// open in another program: the sysop is told) or when a record could not be
// read or written (records done by then stay done; the error is logged).
bool ResetQwkNumbers();

// QWK conference numbers in DATABASE.CFG order: databases of groups of kind
// "O" or "M" get 2, 3, 4 ...; all others (a missing group included) get 0.
// False when refused (DATABASE.CFG or DBGROUP.CFG open in another program:
// the sysop is told) or when a record or its group could not be read or a
// record could not be written; the pass then stops there, records done by
// then stay done, and the error is logged.
bool SetQwkNumbers();
