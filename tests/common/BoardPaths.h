#pragma once
// The directory table of a test board.
#include <QString>

#include "shared/RecordsCore.h"

// The directory table of a board whose ten folders (main, script, dat, ...)
// lie below `prefix`: a host folder and "/", or a drive's "C:\\".
SysPathsCfg boardSysPaths(const QString& prefix);
