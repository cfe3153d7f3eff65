#include "server/core/IpCheck.h"

#include <QFile>

#include "platform/CodePage.h"
#include "platform/DosPath.h"
#include "platform/WholeFile.h"
#include "server/core/IpList.h"
#include "server/core/ServerGlobals.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/FaultOnce.h"
#include "shared/Globals.h"
#include "shared/RecordFile.h"
#include "shared/ReadableFiles.h"

namespace {

constexpr int kEntryLength = 15;

bool octetMatches(const QString& pattern, const QString& caller) {
    if (pattern.trimmed() == QLatin1String("*")) return true;
    return ValNumber(pattern) == ValNumber(caller);
}

bool entryMatches(const QString& entry, const QStringList& caller) {
    const QStringList octets = Explode(QStringLiteral("."), entry, 4, 4);
    for (int i = 0; i < 4; ++i)
        if (!octetMatches(octets.value(i), caller.value(i))) return false;
    return true;
}

}  // namespace

IpVerdict CheckUserIp(const QString& ip) {
    const QString list = dataFile(BoardDir::Main, kIpListFile);
    const bool blockList = ServerConfig.ipmode == 0;
    // Only a missing list is no list: one that is there but cannot be read
    // (a folder in its place, no rights) refuses the caller below, whichever
    // way the list is meant, rather than letting every address in.
    QString unreadable;
    if (boardFileState(list, unreadable) == BoardFile::Missing) return blockList ? IpVerdict::Admitted : IpVerdict::Blocked;
    const QStringList caller = Explode(QStringLiteral("."), ip.trimmed(), 4, 4);
    bool matched = false;
    const rec::ScanResult read = rec::scanBoardRecords(list, kEntryLength, [&](char* entry, qint64) {
        matched = entryMatches(plat::fromCp1252(entry, kEntryLength), caller);
        return !matched;
    });
    // Asked at every call: told once, until the list can be read again.
    tellFileOnce(read.ok(), QStringLiteral("read"), list, QStringLiteral("CheckUserIp"), QStringLiteral("frmMain"),
                 read.message(list));
    if (!read.ok()) return IpVerdict::Unreadable;
    return blockList != matched ? IpVerdict::Admitted : IpVerdict::Blocked;
}
