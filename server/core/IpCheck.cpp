#include "server/core/IpCheck.h"

#include <QFile>

#include "platform/CodePage.h"
#include "platform/DosPath.h"
#include "platform/WholeFile.h"
#include "server/core/IpList.h"
#include "server/core/ServerGlobals.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"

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

bool CheckUserIp(const QString& ip) {
    const QString list = dataFile(BoardDir::Main, kIpListFile);
    const bool blockList = ServerConfig.ipmode == 0;
    if (!CheckFileExists(list)) return blockList;
    const QStringList caller = Explode(QStringLiteral("."), ip.trimmed(), 4, 4);
    const plat::WholeFile file = plat::readWholeFile(plat::hostPath(list));
    if (!file.ok()) {
        ErrorLog(QStringLiteral("CheckUserIp"), ProgramVersion, QStringLiteral("frmMain"),
                 file.reason + QStringLiteral(": ") + list);
        return false;
    }
    const QByteArray& all = file.bytes;
    bool matched = false;
    const qsizetype count = all.size() / kEntryLength;
    for (qsizetype i = 0; i < count && !matched; ++i)
        matched = entryMatches(plat::fromCp1252(all.mid(i * kEntryLength, kEntryLength)), caller);
    return blockList ? !matched : matched;
}
