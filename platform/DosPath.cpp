/*
 * Bridges the board's DOS-style paths and the host: each conversion hands its QString to the posix
 * layer as local 8-bit bytes (QFile::encodeName) and decodes the answer back, so the resolving
 * rules themselves live in that layer. A path made from a blank directory carries a leading zero
 * character as its mark. pathFault, shownPath and shownText detect that mark and put the reason in
 * the path's place. resolveDosPath is the core that pathFault, hostOf and hostPath each call, and
 * hostPathsIn and ownPathsIn build host paths inside one known host folder.
 */
#include "platform/DosPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileFault.h"
#include "platform/posix/BoardPath.h"
#include "platform/posix/Path.h"

namespace plat {

QString driveRoot(QChar letter) {
    // Only an ASCII letter can be passed to the posix layer as one char; any other letter reads as
    // unmapped (empty).
    if (letter.unicode() > 0x7F) return {};
    return QFile::decodeName(QByteArray::fromStdString(posix::driveRoot(char(letter.unicode()))));
}

QString driveFault(QChar letter) {
    if (letter.unicode() > 0x7F) return QStringLiteral("drive %1: is not mapped").arg(letter);
    return QFile::decodeName(QByteArray::fromStdString(posix::driveFault(char(letter.unicode()))));
}

QString blankDirectory(const QString& what) {
    return QFile::decodeName(QByteArray::fromStdString(posix::blankDirectory(QFile::encodeName(what).toStdString())));
}

// Only the first character is tested, so a marked path is still recognised after a name has been
// joined behind it.
bool isFromBlankDirectory(const QString& path) { return path.startsWith(QChar(0)); }

QString shownPath(const QString& path) { return isFromBlankDirectory(path) ? resolveDosPath(path).error : path; }

// Asks driveRoot for each letter from A to Z in turn, so the result is upper case and
// alphabetical, e.g. "CD" when only C and D map to folders.
QString mappedDrives() {
    QString out;
    for (char c = 'A'; c <= 'Z'; ++c)
        if (!driveRoot(QLatin1Char(c)).isEmpty()) out += QLatin1Char(c);
    return out;
}

bool isBlankFolder(const QString& value) {
    return posix::isBlankValue(QFile::encodeName(value).toStdString());
}

QString dosJoin(const QString& dir, const QString& name) {
    // A blank folder with a name behind it would be a rooted path.
    if (isBlankFolder(dir)) return blankDirectory(QStringLiteral("the folder")) + QLatin1Char('\\') + name;
    return dir + QLatin1Char('\\') + name;
}

QString shownText(const QString& text) {
    if (!text.contains(QChar(0))) return text;
    QString out;
    qsizetype from = 0;
    // Each pass copies the plain text before the mark and then replaces the marked path with its
    // reason; `from` moves past the replaced part, so the next search starts after it.
    for (qsizetype mark = text.indexOf(QChar(0)); mark >= 0; mark = text.indexOf(QChar(0), from)) {
        out += text.mid(from, mark - from);
        // The marked path runs to the next blank after its entry's name.
        const qsizetype sep = text.indexOf(QLatin1Char('\\'), mark + 1);
        // Without a backslash the marked path runs to the end of the text; with one, it ends at
        // the first blank or next mark after it, so in "X <mark>E\F.DAT y" only "<mark>E\F.DAT" is
        // replaced.
        qsizetype end = sep < 0 ? text.size() : sep;
        if (sep >= 0) {
            end = sep + 1;
            while (end < text.size() && !text[end].isSpace() && text[end] != QChar(0)) ++end;
        }
        out += shownPath(text.mid(mark, end - mark));
        from = end;
    }
    return out + text.mid(from);
}

QString boardPath(const QString& host) {
    return QFile::decodeName(QByteArray::fromStdString(posix::boardPath(QFile::encodeName(host).toStdString())));
}

namespace {

QString joined(const QString& dir, const QString& name) {
    // Avoids a doubled slash when the folder already ends in one, e.g. "/srv/" and "A" give
    // "/srv/A".
    return dir.endsWith(QLatin1Char('/')) ? dir + name : dir + QLatin1Char('/') + name;
}

std::string local(const QString& s) { return QFile::encodeName(s).toStdString(); }
QString fromLocal(const std::string& s) { return QFile::decodeName(QByteArray::fromStdString(s)); }

}  // namespace

ResolvedPath resolveDosPath(const QString& dosPath) {
    ResolvedPath r;
    std::string host, error;
    // On success only host is filled, otherwise only error, which is what ok() tests.
    if (posix::resolveDosPath(local(dosPath), host, error)) r.host = fromLocal(host);
    else r.error = fromLocal(error);
    return r;
}

QString pathFault(const QString& what, const QString& dosPath) {
    const QString p = dosPath.trimmed();
    if (p.isEmpty()) return fileFault(what, QStringLiteral("(no file name)"), QStringLiteral("the path is blank"));
    if (isFromBlankDirectory(p)) {
        // The entry that was blank, and the file wanted behind it.
        qsizetype sep = p.indexOf(QLatin1Char('\\'), 1);
        const qsizetype slash = p.indexOf(QLatin1Char('/'), 1);
        if (sep < 0 || (slash >= 0 && slash < sep)) sep = slash;
        const QString entry = p.mid(1, sep < 0 ? -1 : sep - 1);
        const QString wanted = sep < 0 ? QString() : p.mid(sep + 1).trimmed();
        return fileFault(what, wanted.isEmpty() ? QStringLiteral("a file") : wanted, entry + QStringLiteral(" is blank"));
    }
    const ResolvedPath r = resolveDosPath(p);
    return r.ok() ? QString() : fileFault(what, p, r.error);
}

bool hostOf(const QString& dosPath, QString& host, QString& error) {
    const ResolvedPath p = resolveDosPath(dosPath);
    if (!p.ok()) {
        // pathFault resolves the path again to build the message.
        error = pathFault(QStringLiteral("Cannot find"), dosPath);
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
    // Left empty here and shared by every name, so matchComponent can list the folder once and
    // reuse that listing.
    std::optional<std::vector<std::string>> entries;
    const std::string dir = local(hostDir);
    // For a missing folder the case-insensitive search is skipped and every name keeps its given
    // spelling.
    const bool exists = posix::isDir(dir);
    for (const QString& name : names) {
        const QString found = exists ? fromLocal(posix::matchComponent(dir, local(name), entries)) : QString();
        // A name with no match in the folder keeps the spelling given, so a new file is created as
        // written.
        out << joined(hostDir, found.isEmpty() ? name : found);
    }
    return out;
}

QStringList ownPathsIn(const QString& hostDir, const QStringList& names) {
    QStringList out;
    // No lookup at all: each name is joined exactly as given.
    for (const QString& name : names) out << joined(hostDir, name);
    return out;
}

}  // namespace plat
