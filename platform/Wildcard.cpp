#include "platform/Wildcard.h"

#include <QFile>

#include "platform/posix/Wildcard.h"

namespace plat {

bool dosWildcardMatch(const QString& pattern, const QString& name) {
    return posix::dosWildcardMatch(pattern.toStdString(), name.toStdString());
}

QStringList dosFind(const QString& dosPattern, bool folders) {
    QStringList out;
    for (const std::string& host : posix::dosFind(QFile::encodeName(dosPattern).toStdString(), folders))
        out << QFile::decodeName(QByteArray::fromStdString(host));
    return out;
}

}  // namespace plat
