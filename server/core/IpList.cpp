#include "server/core/IpList.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "platform/DosPath.h"
#include "platform/PathState.h"
#include "platform/WholeFile.h"
#include "shared/Globals.h"
#include "shared/RecordFile.h"

QString ipListPath() { return dataFile(BoardDir::Main, kIpListFile); }

bool ReadIpList(QStringList& entries, QString& error) {
    entries.clear();
    const plat::ResolvedPath p = plat::resolveDosPath(ipListPath());
    if (!p.ok()) {
        error = plat::pathFault(QStringLiteral("Cannot read"), ipListPath());
        return false;
    }
    // No list yet is an empty list.
    const plat::WholeFile file = plat::readWholeFile(p.host, plat::MissingFile::ReadsEmpty);
    if (!file.ok()) {
        error = plat::readFailure(file, ipListPath());
        return false;
    }
    return rec::eachRecordIn<IpEntry>(file.bytes, [&entries](const IpEntry& r, const char*, qint64) {
        entries << r.pattern;
        return true;
    });
}

bool WriteIpList(const QStringList& entries, QString& error) {
    QByteArray bytes;
    for (const QString& e : entries) {
        IpEntry r = rec::freshRecord<IpEntry>();
        r.pattern = e;
        bytes += rec::encodeRecord(r);
    }
    return rec::replaceFile(ipListPath(), bytes, error);
}

bool AppendIpEntry(const QString& entry, QString& error) {
    // A missing list is begun; one that cannot be counted is not written.
    const rec::RecordCount n = rec::recordCount(ipListPath(), IpEntry::kLength);
    if (n.unreadable()) {
        error = n.error;
        return false;
    }
    IpEntry r = rec::freshRecord<IpEntry>();
    r.pattern = entry;
    return rec::writeRecord(ipListPath(), n.orNone() + 1, r, error);
}
