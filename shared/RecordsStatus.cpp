#include "shared/RecordsStatus.h"
// (implementation in progress)
