#pragma once
// The sorting of the board's database configuration: DATABASE.CFG and
// DBGROUP.CFG (main directory) rewritten into the order the board expects.
//
// Databases of message groups come first, then those of file groups, then
// those of custom groups; within each kind they are ordered by group letter
// (letter case ignored), keeping their order within a letter. Each database
// takes the kind of its group; a database whose letter names no group is
// removed (that is how deleting a group deletes its databases), and so is a
// group whose kind letter is not M, F or O. The groups follow the same order,
// each holding the record numbers of its first and last database (1 and 1
// when it has none).
//
// Where the group letters are not what the board assumes:
// - a letter used by groups of more than one kind ties each database to the
//   group of its own kind (a database whose kind matches none of them goes to
//   the first such group in file order), and the letter is noted in the
//   error log;
// - of several groups of one kind with the same letter, the first gets the
//   databases and the others 1 and 1, also noted;
// - with no usable group at all but databases present, or with no group
//   carrying the letter of any database, nothing is changed: the sysop is
//   told and the log notes it, instead of every database being removed.
// The databases removed because no group carries their letter are named in
// the log. A file that cannot be read whole, whose length is not a whole
// number of records, or that holds a record breaking its own rules (a kind
// or group letter the board does not use, a text holding a control byte),
// is damaged: nothing is written from it, and both files stay as they are
// (the sysop is told, the log says why).
//
// Both files are replaced only once both are complete, each by a copy
// written beside it and renamed over it; when the second cannot be replaced
// the first is put back, so a failed run leaves both as they were.

#include "shared/Written.h"

// Written when both files were rewritten. Told already when the run was
// refused (the files are held by another program, a sort or link compilation
// is already under way, either file is damaged or cannot be read, or there
// are databases but no group of theirs: the sysop was told why in a box).
// Failed, with the reason, when it ended on an error (logged under
// "OptimizeDatabases", module "modZELK32"; shown only by a caller that
// looks at the answer). Shows the progress window while it runs and lets
// events run now and then.
Written OptimizeDatabases();
