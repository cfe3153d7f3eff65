#include "server/core/IpList.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "platform/DosPath.h"
#include "shared/Globals.h"
#include "shared/RecordFile.h"

QString ipListPath() { return dataFile(BoardDir::Main, kIpListFile); }

bool ReadIpList(QStringList& entries, QString& error) {
    entries.clear();
    const plat::ResolvedPath p = plat::resolveDosPath(ipListPath());
    if (!p.ok()) {
        error = QStringLiteral("Path not found: ") + p.error;
        return false;
    }
    if (!QFileInfo::exists(p.host)) return true;
    QFile f(p.host);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Permission denied: ") + ipListPath();
        return false;
    }
    const QByteArray all = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        error = QStringLiteral("Path/File access error: ") + ipListPath();
        return false;
    }
    for (qsizetype off = 0; off + IpEntry::kLength <= all.size(); off += IpEntry::kLength)
        entries << rec::decodeRecord<IpEntry>(all.constData() + off).pattern;
    return true;
}

bool WriteIpList(const QStringList& entries, QString& error) {
    const plat::ResolvedPath target = plat::resolveDosPath(ipListPath());
    const plat::ResolvedPath temp = plat::resolveDosPath(dataFile(BoardDir::Main, QStringLiteral("ZELK32IP.TMP")));
    if (!target.ok() || !temp.ok()) {
        error = QStringLiteral("Path not found: ") + (target.ok() ? temp.error : target.error);
        return false;
    }
    QByteArray bytes;
    for (const QString& e : entries) {
        IpEntry r = rec::freshRecord<IpEntry>();
        r.pattern = e;
        bytes += rec::encodeRecord(r);
    }
    QFile t(temp.host);
    if (!t.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = QStringLiteral("Path/File access error: ") + t.errorString();
        return false;
    }
    const bool written = t.write(bytes) == bytes.size() && t.flush() && ::fsync(t.handle()) == 0;
    t.close();
    if (!written) {
        QFile::remove(temp.host);
        error = QStringLiteral("Disk full: ") + ipListPath();
        return false;
    }
    if (QFileInfo(target.host).isFile()) QFile::setPermissions(temp.host, QFile::permissions(target.host));
    // rename(2) puts the new list in place in one step.
    if (std::rename(QFile::encodeName(temp.host).constData(), QFile::encodeName(target.host).constData()) != 0) {
        error = QStringLiteral("Path/File access error: ") + QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temp.host);
        return false;
    }
    return true;
}

bool AppendIpEntry(const QString& entry, QString& error) {
    const qint64 n = rec::recordCount(ipListPath(), IpEntry::kLength);
    IpEntry r = rec::freshRecord<IpEntry>();
    r.pattern = entry;
    return rec::writeRecordBytes(ipListPath(), IpEntry::kLength, (n < 0 ? 0 : n) + 1, rec::encodeRecord(r), error);
}
