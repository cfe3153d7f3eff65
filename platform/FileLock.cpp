#include "platform/FileLock.h"
// (implementation pending)
namespace plat {
bool isOpenElsewhere(const QString&, OpenAccess) { return false; }
}
