#include "shared/NetLookup.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/CodePage.h"
#include "platform/DosPath.h"
#include "platform/WholeFile.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/Record.h"
#include "shared/RecordsStatus.h"

namespace {

const QString kModule = QStringLiteral("modZELK");

const ModuleLog logError{kModule};

// The few members of a message header that the mail count needs; the rest
// of the 582 bytes belong to the message bases and are not looked at here.
struct MailCountHeader : rec::RecordImage<582> {
    qint32 ToUserNo = 0;  // recipient's user number on this board
    qint16 ToNetId = 0;   // recipient's network; 1 = this board
    qint16 Deleted = 0;   // anything but 0: deleted
    qint32 Offline = 0;   // read mark; 0 = not read yet
    template <class V> void fields(V& v) {
        v.i32(4, ToUserNo);
        v.i16(250, ToNetId);
        v.i16(332, Deleted);
        v.i32(374, Offline);
    }
};

QString numberText(double v) {
    if (qAbs(v) < 1e15 && v == double(qint64(v))) return QString::number(qint64(v));
    return QString::number(v, 'g', 15);
}

// The lines of a text file (CR LF, LF or CR ends). False when it cannot be
// read; `error` then says why.
bool readLines(const QString& dosPath, QStringList& lines, QString& error) {
    lines.clear();
    const plat::ResolvedPath p = plat::resolveDosPath(dosPath);
    if (!p.ok()) {
        error = QStringLiteral("Path not found: ") + p.error;
        return false;
    }
    const plat::WholeFile file = plat::readWholeFile(p.host);
    if (!file.ok()) {
        error = (file.fault == plat::ReadFault::Missing      ? QStringLiteral("File not found: ")
                 : file.fault == plat::ReadFault::CannotRead ? QStringLiteral("Read error: ")
                                                             : QStringLiteral("Permission denied: ")) +
                dosPath.trimmed();
        return false;
    }
    const QByteArray& all = file.bytes;
    QString text = plat::fromCp1252(all);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    if (!all.isEmpty()) lines = text.split(QLatin1Char('\n'));
    return true;
}

// Whole-file replacement through a temporary file in the same folder, so a
// failure never leaves a half-written file behind.
bool writeWhole(const QString& host, const QByteArray& bytes) {
    QSaveFile out(host);
    if (!out.open(QIODevice::WriteOnly)) return false;
    out.write(bytes);
    return out.commit();
}

QString systemId() {
    qint16 flag = 0;
    return numberText(ValNumber(GetNetEntry(1, QStringLiteral("SYSTEMID"), flag)));
}

enum class ListKind { Fido, Internet };

QString internetAddress(const QString& name) { return name.toLower().replace(QLatin1Char(' '), QLatin1Char('.')); }

void buildAddressList(ListKind kind, qint32 user, const QString& aliases) {
    const bool fido = kind == ListKind::Fido;
    const char* proc = fido ? "CreateHandlesFID" : "CreateHandlesUIP";
    QString listDos, bakDos;
    if (fido) {
        if (!CheckFileExists(dataFile(BoardDir::Dat, QStringLiteral("NET.4")))) return;
        qint16 flag = 0;
        const QString netdir = GetNetEntry(4, QStringLiteral("NETDIR"), flag).trimmed();
        if (!CheckDirExists(netdir)) return;
        listDos = plat::dosJoin(netdir, kFidoHandlesFile);
        bakDos = plat::dosJoin(netdir, QStringLiteral("HANDLES.BAK"));
    } else {
        listDos = dataFile(BoardDir::Main, kInternetHandlesFile);
        bakDos = dataFile(BoardDir::Main, QStringLiteral("HANDLES.BAK"));
        if (!CheckFileExists(dataFile(BoardDir::Dat, QStringLiteral("NET.9")))) {
            const QString host = plat::hostPath(listDos);
            if (!host.isEmpty() && QFileInfo(host).isFile() && !QFile::remove(host))
                logError(proc, QStringLiteral("Permission denied: ") + listDos);
            return;
        }
    }
    const plat::ResolvedPath list = plat::resolveDosPath(listDos);
    const plat::ResolvedPath bak = plat::resolveDosPath(bakDos);
    if (!list.ok() || !bak.ok()) {
        logError(proc, QStringLiteral("Path not found: ") + listDos);
        return;
    }

    if (QFileInfo(list.host).isFile()) {
        const plat::WholeFile previous = plat::readWholeFile(list.host);
        if (!previous.ok() && previous.fault != plat::ReadFault::CannotRead) {
            logError(proc, QStringLiteral("Permission denied: ") + listDos);
            return;
        }
        if (!previous.ok() || !writeWhole(bak.host, previous.bytes)) {
            logError(proc, QStringLiteral("Cannot copy to ") + bakDos);
            return;
        }
    }

    const QStringList entries = Explode(QStringLiteral(";"), aliases);
    const QString sysid = systemId();
    const qint32 attached = user < 1 ? 1 : user;

    const QString usersDos = userFileDatLayout().dosPath();
    const plat::ResolvedPath users = plat::resolveDosPath(usersDos);
    if (!users.ok() || !QFileInfo(users.host).isFile()) {
        logError(proc, QStringLiteral("File not found: ") + usersDos);
        return;
    }
    QFile userFile(users.host);
    if (!userFile.open(QIODevice::ReadOnly)) {
        logError(proc, QStringLiteral("Permission denied: ") + usersDos);
        return;
    }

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

    const qint64 count = userFile.size() / User::kLength;
    for (qint64 i = 1; i <= count; ++i) {
        const QByteArray image = userFile.read(User::kLength);
        if (image.size() != User::kLength) {
            logError(proc, QStringLiteral("Read error at user %1").arg(i));
            return;
        }
        const User u = rec::decodeRecord<User>(image);
        const QString handle = u.handle.trimmed();
        if (u.securitylevel < 1 || handle.isEmpty()) continue;
        line(handle, i);
        bool extra = false;
        const QString autoresp = dataFile(BoardDir::Main, kAutoResponderFile);
        if (i == attached && CheckFileExists(autoresp)) {
            QStringList lines;
            QString error;
            if (!readLines(autoresp, lines, error)) {
                logError(proc, error);
                return;
            }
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
    }
    if (!writeWhole(list.host, out)) logError(proc, QStringLiteral("Cannot write ") + listDos);
}

}  // namespace

QString networkListPath() { return dataFile(BoardDir::Dat, QStringLiteral("NETWORKS.LST")); }

bool ReadNetworkList(QList<QStringList>& entries, QString& error) {
    entries.clear();
    const QString path = networkListPath();
    if (!CheckFileExists(path)) return true;
    QStringList lines;
    if (!readLines(path, lines, error)) return false;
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
    const QString wanted = key.trimmed().toUpper();
    const QString path = dataFile(BoardDir::Dat, QStringLiteral("NET.%1").arg(network));
    if (network < 1 || wanted.isEmpty() || !CheckFileExists(path)) return {};
    QStringList lines;
    QString error;
    if (!readLines(path, lines, error)) {
        flag = -1;
        logError("GetNetEntry", error);
        return {};
    }
    for (const QString& l : lines) {
        const QStringList parts = Explode(QStringLiteral("="), l, 2, 2);
        if (parts[0].trimmed().toUpper() == wanted) return parts[1].trimmed();
    }
    return {};
}

void CreateHandlesFID(qint32 user, const QString& aliases) { buildAddressList(ListKind::Fido, user, aliases); }

void CreateHandlesUIP(qint32 user, const QString& aliases) { buildAddressList(ListKind::Internet, user, aliases); }

void BbsLog(const QString& text) {
    const QString path = dataFile(BoardDir::Dat, QStringLiteral("BBS.LOG"));
    const plat::ResolvedPath p = plat::resolveDosPath(path);
    if (!p.ok()) {
        logError("BbsLog", QStringLiteral("Path not found: ") + p.error);
        return;
    }
    QFile f(p.host);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        logError("BbsLog", QStringLiteral("Permission denied: ") + path);
        return;
    }
    // One write per line, so the nodes' lines and ours never interleave.
    const QByteArray bytes = plat::toCp1252(text) + "\r\n";
    if (f.write(bytes) != bytes.size() || !f.flush()) logError("BbsLog", QStringLiteral("Disk full"));
}

qint16 CountEmail(qint32 user) {
    const QString path = dataFile(BoardDir::Db, QStringLiteral("EMAIL.DAT"));
    const plat::ResolvedPath p = plat::resolveDosPath(path);
    if (!p.ok()) {
        logError("CountEmail", QStringLiteral("Path not found: ") + p.error);
        return 0;
    }
    if (!QFileInfo(p.host).isFile()) {
        logError("CountEmail", QStringLiteral("File not found: ") + path);
        return 0;
    }
    QFile f(p.host);
    if (!f.open(QIODevice::ReadOnly)) {
        logError("CountEmail", QStringLiteral("Permission denied: ") + path);
        return 0;
    }
    qint16 found = 0;
    const qint64 count = f.size() / MailCountHeader::kLength;
    for (qint64 i = 1; i <= count; ++i) {
        const QByteArray image = f.read(MailCountHeader::kLength);
        if (image.size() != MailCountHeader::kLength) {
            logError("CountEmail", QStringLiteral("Read error at message %1").arg(i));
            return found;
        }
        const MailCountHeader h = rec::decodeRecord<MailCountHeader>(image);
        if (h.ToUserNo == user && h.ToNetId == 1 && h.Deleted == 0 && h.Offline == 0) {
            // The count is a 16-bit number; it stops at its largest value.
            if (found == 32767) {
                logError("CountEmail", QStringLiteral("Overflow"));
                return found;
            }
            ++found;
        }
        QCoreApplication::processEvents();
    }
    return found;
}
