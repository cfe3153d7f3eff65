#include "platform/DosPath.h"

#include <QDir>

#include <optional>
#include <QFileInfo>
#include <QStringList>

namespace plat {

QString driveRoot(QChar letter) {
    const QChar up = letter.toUpper();
    if (up < QLatin1Char('A') || up > QLatin1Char('Z')) return {};
    const QByteArray v = qgetenv(QByteArray("ZELK_DRIVE_") + char(up.toLatin1()));
    return QString::fromLocal8Bit(v);
}

QString mappedDrives() {
    QString out;
    for (char c = 'A'; c <= 'Z'; ++c)
        if (!driveRoot(QLatin1Char(c)).isEmpty()) out += QLatin1Char(c);
    return out;
}

QString dosJoin(const QString& dir, const QString& name) {
    return dir + QLatin1Char('\\') + name;
}

QString boardPath(const QString& host) {
    // Links are followed on both sides, so a folder reached through one
    // still finds its drive.
    auto real = [](const QString& p) {
        const QString c = QFileInfo(p).canonicalFilePath();
        return c.isEmpty() ? QDir::cleanPath(p) : c;
    };
    const QString path = real(host);
    QString best;
    qsizetype bestLength = -1;
    for (const QChar d : mappedDrives()) {
        const QString root = real(driveRoot(d));
        QString rest;
        if (path == root)
            rest = QString();
        else if (path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/')))
            rest = path.mid(root.size()).section(QLatin1Char('/'), 0, -1, QString::SectionSkipEmpty);
        else
            continue;
        if (root.size() <= bestLength) continue;
        bestLength = root.size();
        best = QString(d) + QStringLiteral(":\\") + rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
    }
    return bestLength < 0 ? host : best;
}

namespace {

QString joined(const QString& dir, const QString& name) {
    return dir.endsWith(QLatin1Char('/')) ? dir + name : dir + QLatin1Char('/') + name;
}

// Finds `name` inside the existing folder `dir` whatever its letter case.
// Exact spelling wins; otherwise the first case-insensitive match in name
// order, so the choice is stable when two spellings exist. `entries` is the
// folder's listing, made here when first needed and kept for the next name.
QString matchComponent(const QString& dir, const QString& name, std::optional<QStringList>& entries) {
    if (name == QLatin1String(".") || name == QLatin1String("..")) return name;
    if (QFileInfo::exists(joined(dir, name))) return name;
    if (!entries)
        entries = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& e : *entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0) return e;
    return {};
}

QString matchComponent(const QString& dir, const QString& name) {
    std::optional<QStringList> entries;
    return matchComponent(dir, name, entries);
}

}  // namespace

ResolvedPath resolveDosPath(const QString& dosPath) {
    ResolvedPath r;
    QString p = dosPath.trimmed();
    if (p.isEmpty()) {
        r.error = QStringLiteral("empty path");
        return r;
    }
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));

    QString root;
    if (p.size() >= 2 && p[1] == QLatin1Char(':') && p[0].isLetter() && p[0].unicode() < 128) {
        root = driveRoot(p[0]);
        if (root.isEmpty()) {
            r.error = QStringLiteral("drive %1: is not mapped (set ZELK_DRIVE_%1)").arg(p[0].toUpper());
            return r;
        }
        p = p.mid(2);
        // "C:FILE" is relative to the drive's root here: there is no
        // per-drive current directory.
    } else if (p.startsWith(QLatin1Char('/'))) {
        root = QStringLiteral("/");
    } else {
        root = QDir::currentPath();
    }

    QString cur = QDir::cleanPath(root);
    bool exists = QFileInfo::exists(cur);
    const QStringList parts = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        QString comp = part;
        if (exists) {
            const QString m = matchComponent(cur, part);
            if (m.isEmpty())
                exists = false;
            else
                comp = m;
        }
        if (comp == QLatin1String(".")) continue;
        if (comp == QLatin1String("..")) {
            cur = QDir::cleanPath(cur + QStringLiteral("/.."));
            exists = QFileInfo::exists(cur);
            continue;
        }
        cur = (cur == QLatin1String("/")) ? cur + comp : cur + QLatin1Char('/') + comp;
    }
    r.host = cur;
    return r;
}

bool hostOf(const QString& dosPath, QString& host, QString& error) {
    const ResolvedPath p = resolveDosPath(dosPath);
    if (!p.ok()) {
        error = QStringLiteral("Path not found: ") + p.error;
        return false;
    }
    host = p.host;
    return true;
}

QString hostPath(const QString& dosPath) {
    return resolveDosPath(dosPath).host;
}

QStringList hostPathsIn(const QString& hostDir, const QStringList& names) {
    QStringList out;
    std::optional<QStringList> entries;
    const bool exists = QFileInfo(hostDir).isDir();
    for (const QString& name : names) {
        const QString found = exists ? matchComponent(hostDir, name, entries) : QString();
        out << joined(hostDir, found.isEmpty() ? name : found);
    }
    return out;
}

}  // namespace plat
