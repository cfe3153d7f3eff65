#include "platform/Wildcard.h"

#include <QFile>

#include "platform/FileFault.h"
#include "platform/posix/Wildcard.h"

namespace plat {

bool dosWildcardMatch(const QString& pattern, const QString& name) {
    return posix::dosWildcardMatch(pattern.toStdString(), name.toStdString());
}

FoundFiles dosFind(const QString& dosPattern, bool folders) {
    FoundFiles out;
    const posix::Found found = posix::dosFind(QFile::encodeName(dosPattern).toStdString(), folders);
    if (!found.listed()) out.reason = systemReason(found.error);
    for (const std::string& host : found.paths) out.paths << QFile::decodeName(QByteArray::fromStdString(host));
    return out;
}

}  // namespace plat
