#include "shared/NetLookup.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cmath>

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "platform/PathState.h"
#include "platform/WholeFile.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/FaultOnce.h"
#include "shared/Globals.h"
#include "shared/Record.h"
#include "shared/RecordFile.h"
#include "shared/RecordsStatus.h"
#include "shared/TextLines.h"
#include "shared/ReadableFiles.h"

namespace {

const QString kModule = QStringLiteral("modZELK");

const ModuleLog logError{kModule};

QString numberText(double v) {
    if (qAbs(v) < 1e15 && v == double(qint64(v))) return QString::number(qint64(v));
    return QString::number(v, 'g', 15);
}

// The trimmed value of the first line of the settings file whose key
// matches: empty when the file is missing or no line matches; false, with
// `error` naming the file and the reason, when it is there but cannot be read.
bool readNetEntry(const QString& path, const QString& key, QString& value, QString& error) {
    value.clear();
    const QString wanted = key.trimmed().toUpper();
    if (path.isEmpty() || wanted.isEmpty()) return true;
    QStringList lines;
    bool exists = false;
    if (!readTextLines(path, lines, exists, error)) return false;
    for (const QString& l : lines) {
        const QStringList parts = Explode(QStringLiteral("="), l, 2, 2);
        if (parts[0].trimmed().toUpper() == wanted) {
            value = parts[1].trimmed();
            break;
        }
    }
    return true;
}

QString netEntry(const QString& path, const QString& key, qint16& flag) {
    flag = 0;
    QString value, error;
    if (!readNetEntry(path, key, value, error)) {
        flag = -1;
        logError("GetNetEntry", error);
    }
    return value;
}

QString systemId() {
    qint16 flag = 0;
    return numberText(ValNumber(GetNetEntry(netfiles::kOwnNetwork, QStringLiteral("SYSTEMID"), flag)));
}

enum class ListKind { Fido, Internet };

QString internetAddress(const QString& name) { return name.toLower().replace(QLatin1Char(' '), QLatin1Char('.')); }

Written buildAddressList(ListKind kind, qint32 user, const QString& aliases) {
    const bool fido = kind == ListKind::Fido;
    const char* proc = fido ? "CreateHandlesFID" : "CreateHandlesUIP";
    const auto fail = [proc](const QString& why) {
        logError(proc, why);
        return Written::failed(why);
    };
    QString listDos, bakDos;
    if (fido) {
        const QString settings = netfiles::fidoNetFilePath();
        QString netdir, error;
        if (!readNetEntry(settings, QStringLiteral("NETDIR"), netdir, error)) return fail(error);
        netdir = netdir.trimmed();
        // No network folder yet: no list to make. One that is there but
        // cannot be looked at is an error, not a missing folder.
        const Written noFolder = Written::failed(QStringLiteral("There is no FidoNet network folder (NETDIR) to make it in"));
        const plat::ResolvedPath dir = plat::resolveDosPath(netdir);
        if (!dir.ok()) return noFolder;
        const plat::PathState there = plat::pathState(dir.host);
        if (there.missing() || there.kind == plat::PathKind::File) return noFolder;
        if (there.kind != plat::PathKind::Folder) return fail(plat::unreadableText(there.reason, netdir));
        listDos = plat::dosJoin(netdir, kFidoHandlesFile);
        bakDos = plat::dosJoin(netdir, QStringLiteral("HANDLES.BAK"));
    } else {
        listDos = dataFile(BoardDir::Main, kInternetHandlesFile);
        bakDos = dataFile(BoardDir::Main, QStringLiteral("HANDLES.BAK"));
        // Only a missing NET.9 means no Internet network: one that cannot
        // be read says nothing, and the list stays as it is.
        QString error;
        const BoardFile settings = boardFileState(netfiles::internetNetFilePath(), error);
        if (settings == BoardFile::Unreadable) return fail(error);
        if (settings == BoardFile::Missing) {
            const QString host = plat::hostPath(listDos);
            QString why;
            if (!host.isEmpty() && plat::pathState(host).file() && !plat::removeFile(host, why)) return fail(why);
            return Written::failed(QStringLiteral("There is no Internet network (no NET.9), so there is no list"));
        }
    }
    const plat::ResolvedPath list = plat::resolveDosPath(listDos);
    const plat::ResolvedPath bak = plat::resolveDosPath(bakDos);
    if (!list.ok() || !bak.ok()) return fail(plat::pathFault(QStringLiteral("Cannot write"), list.ok() ? bakDos : listDos));

    // The old list is kept as the backup; one that is there but cannot be
    // read stops the job, so it is never lost to the new one.
    const plat::PathState old = plat::pathState(list.host);
    if (old.unusable()) return fail(plat::unreadableText(old.reason, listDos));
    if (old.file()) {
        const plat::WholeFile previous = plat::readWholeFile(list.host);
        if (!previous.ok() && previous.fault != plat::ReadFault::CannotRead)
            return fail(plat::fileFault(QStringLiteral("Cannot read"), listDos, previous.reason));
        QString why = plat::fileFault(QStringLiteral("Cannot read"), listDos, previous.reason);
        // The backup is the programs' own: whatever stands at its name (a link
        // somewhere) is replaced as itself, never written through.
        if (!previous.ok() || !plat::writeFileAtomic(bak.host, previous.bytes, why, plat::ownFile()))
            return fail(plat::fileFault(QStringLiteral("Cannot copy to"), bakDos, why));
    }

    const QStringList entries = Explode(QStringLiteral(";"), aliases);
    const QString sysid = systemId();
    const qint32 attached = user < 1 ? 1 : user;

    QByteArray out;
    auto line = [&](const QString& name, qint64 number) {
        const QString n = QString::number(number);
        const QString text = fido ? name + QLatin1Char(',') + n + QLatin1Char(',') + name + QLatin1Char(',') + sysid +
                                        QStringLiteral(",1")
                                  : internetAddress(name) + QLatin1Char(',') + n + QLatin1Char(',') + sysid +
                                        QStringLiteral(",1");
        out += plat::toCp1252(text) + "\r\n";
    };
    if (!fido) out += plat::toCp1252(QStringLiteral("system-daemon,SYSTEM-DAEMON,") + sysid + QStringLiteral(",1")) + "\r\n";

    // Each user in turn; a read that fails leaves the old list.
    const QString usersDos = userFileDatLayout().dosPath();
    QString failure;
    const rec::ScanResult read = rec::eachRecord<User>(usersDos, [&](const User& u, qint64 index) {
        const qint64 i = index + 1;
        const QString handle = u.handle.trimmed();
        if (u.securitylevel < 1 || handle.isEmpty()) return true;
        line(handle, i);
        bool extra = false;
        const QString autoresp = dataFile(BoardDir::Main, kAutoResponderFile);
        if (i == attached) {
            QStringList lines;
            bool exists = false;
            if (!readTextLines(autoresp, lines, exists, failure)) return false;
            for (const QString& l : lines) {
                const QStringList f = Explode(QStringLiteral(","), l.trimmed());
                if (f.size() < 2 || f[0].trimmed().isEmpty()) continue;
                line(f[0].trimmed(), i);
                extra = true;
            }
        }
        for (const QString& entry : entries) {
            const QStringList f = Explode(QStringLiteral(","), entry, 0, 2);
            if (ValNumber(f[1]) != double(i)) continue;
            line(f[0].trimmed(), i);
            extra = true;
        }
        if (extra) line(handle, i);
        QCoreApplication::processEvents();
        return true;
    });
    if (read.fault == rec::ScanFault::CannotRead) failure = QStringLiteral("Read error at user %1").arg(read.failedAt + 1);
    else if (!read.ok()) failure = read.message(usersDos);
    if (!failure.isEmpty()) return fail(failure);
    QString why;
    if (!plat::writeFileAtomic(list.host, out, why)) return fail(plat::fileFault(QStringLiteral("Cannot write"), listDos, why));
    return Written::from(true);
}

}  // namespace

namespace netfiles {

std::optional<int> networkNumberValue(const QString& text) {
    const double v = ValNumber(text);
    if (!(v >= 0 && v <= kMaxNetworkNumber) || v != std::floor(v)) return std::nullopt;
    return int(v);
}

namespace {

bool allDigits(const QString& text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// <prefix><n> in the data directory; nothing for a number that is none.
QString numberedName(const char* prefix, const QString& number, NetNumber form = NetNumber::Normalised) {
    if (form == NetNumber::AsWritten) return allDigits(number) ? QLatin1String(prefix) + number : QString();
    const std::optional<int> n = networkNumberValue(number);
    return n ? QLatin1String(prefix) + QString::number(*n) : QString();
}

QString numberedPath(const char* prefix, const QString& number, NetNumber form = NetNumber::Normalised) {
    const QString name = numberedName(prefix, number, form);
    return name.isEmpty() ? QString() : dataFile(BoardDir::Dat, name);
}

}  // namespace

QString netFileName(const QString& number, NetNumber form) { return numberedName("NET.", number, form); }

QString netFilePath(const QString& number, NetNumber form) { return numberedPath("NET.", number, form); }

QString netListPath(const QString& number) { return numberedPath("NETLIST.", number); }

QString sprigcastNetFilePath() { return netFilePath(QString::number(kSprigcastNetFile)); }

QString fidoNetFilePath() { return netFilePath(QString::number(kFidoNetFile)); }

QString internetNetFilePath() { return netFilePath(QString::number(kInternetNetFile)); }

}  // namespace netfiles

QString networkListPath() { return dataFile(BoardDir::Dat, QStringLiteral("NETWORKS.LST")); }

bool ReadNetworkList(QList<QStringList>& entries, QString& error) {
    entries.clear();
    QStringList lines;
    bool exists = false;
    if (!readTextLines(networkListPath(), lines, exists, error)) return false;
    for (const QString& l : lines) {
        if (l.trimmed().isEmpty()) continue;
        const QStringList parts = Explode(QStringLiteral(","), l, 8, 8);
        QStringList fields{QString()};
        for (int i = 0; i < 8; ++i) fields << parts[i];
        entries << fields;
    }
    return true;
}

bool GetNetworkInfo(qint16 network, QStringList& fields, qint16& flag) {
    flag = 0;
    fields = QStringList();
    for (int i = 0; i < 9; ++i) fields << QString();
    if (network < 1) return false;
    QList<QStringList> entries;
    QString error;
    if (!ReadNetworkList(entries, error)) {
        flag = -1;
        logError("GetNetworkInfo", error);
        return false;
    }
    for (const QStringList& e : entries) {
        if (ValNumber(e[1]) != double(network)) continue;
        fields = e;
        return true;
    }
    return false;
}

QString GetNetEntry(qint16 network, const QString& key, qint16& flag) {
    flag = 0;
    if (network < 1) return {};
    return netEntry(netfiles::netFilePath(QString::number(network)), key, flag);
}

bool ReadNetEntry(qint16 network, const QString& key, QString& value, QString& error) {
    value.clear();
    if (network < 1) return true;
    return readNetEntry(netfiles::netFilePath(QString::number(network)), key, value, error);
}

Written CreateHandlesFID(qint32 user, const QString& aliases) { return buildAddressList(ListKind::Fido, user, aliases); }

Written CreateHandlesUIP(qint32 user, const QString& aliases) { return buildAddressList(ListKind::Internet, user, aliases); }

void BbsLog(const QString& text) {
    const QString path = dataFile(BoardDir::Dat, QStringLiteral("BBS.LOG"));
    const plat::ResolvedPath p = plat::resolveDosPath(path);
    // One write per line, so the nodes' lines and ours never interleave.
    QString error;
    const bool written = p.ok() ? plat::appendToFile(p.host, plat::toCp1252(text) + "\r\n", error)
                                : (error = plat::pathFault(QStringLiteral("Cannot write"), path), false);
    // Every call writes several lines: a log that refuses them is told once,
    // until a line goes in again.
    tellFileOnce(written, QStringLiteral("write"), path, QStringLiteral("BbsLog"), kModule, error);
}
