#include "platform/Wildcard.h"
// (implementation pending)
namespace plat {
bool dosWildcardMatch(const QString& pattern, const QString& name) { return pattern.compare(name, Qt::CaseInsensitive) == 0; }
QStringList dosFind(const QString&, bool) { return {}; }
}
