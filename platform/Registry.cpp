/*
 * Answers registry lookups from a text file that is read afresh on each call. Every key is brought
 * to one normalised spelling, both the one asked for and each "[...]" section header, and the two
 * are compared as plain strings. A value is found by scanning the lines below a matching section
 * for a name=type:data line, then converting its data by type.
 */
#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include "platform/WholeFile.h"

namespace plat {
namespace {

QString rootName(RegRoot root) {
    switch (root) {
    case RegRoot::ClassesRoot: return QStringLiteral("HKEY_CLASSES_ROOT");
    case RegRoot::CurrentUser: return QStringLiteral("HKEY_CURRENT_USER");
    case RegRoot::LocalMachine: return QStringLiteral("HKEY_LOCAL_MACHINE");
    case RegRoot::Users: return QStringLiteral("HKEY_USERS");
    case RegRoot::CurrentConfig: return QStringLiteral("HKEY_CURRENT_CONFIG");
    }
    return {};
}

// Full key path in one spelling: long root name, single backslashes, no
// leading or trailing separator, upper case (names compare without case).
QString normaliseKey(const QString& path) {
    QString p = path.trimmed();
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    QStringList parts;
    for (const QString& s : p.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        const QString t = s.trimmed();
        if (!t.isEmpty()) parts << t.toUpper();
    }
    if (parts.isEmpty()) return {};
    static const struct { const char* shortName; const char* longName; } kAbbrev[] = {
        {"HKCR", "HKEY_CLASSES_ROOT"}, {"HKCU", "HKEY_CURRENT_USER"}, {"HKLM", "HKEY_LOCAL_MACHINE"},
        {"HKU", "HKEY_USERS"},         {"HKCC", "HKEY_CURRENT_CONFIG"},
    };
    // Abbreviations are replaced after upper-casing, so hkcu and HKCU both expand; only the first
    // part is checked.
    for (const auto& a : kAbbrev)
        if (parts[0] == QLatin1String(a.shortName)) parts[0] = QLatin1String(a.longName);
    return parts.join(QLatin1Char('\\'));
}

QString fullKey(RegRoot root, const QString& subkey) {
    return normaliseKey(rootName(root) + QLatin1Char('\\') + subkey);
}

// Reads the file's lines; false when it cannot be read.
bool readLines(QStringList& lines) {
    // Any read failure makes the lookup behave as if the key were absent.
    const WholeFile file = readWholeFile(registryFile());
    if (!file.ok()) return false;
    lines = splitLines(file.bytes, TextCode::Utf8);
    return true;
}

// The section name of a "[...]" line, normalised; empty when not a section.
bool sectionOf(const QString& line, QString& key) {
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')) || !t.endsWith(QLatin1Char(']'))) return false;
    // The brackets are dropped and the inside normalised. "[]" still counts as a section, but with
    // an empty key that never equals a non-empty wanted key.
    key = normaliseKey(t.mid(1, t.size() - 2));
    return true;
}

}  // namespace

QString registryFile() {
    const QString env = qEnvironmentVariable("ZELK_REGISTRY");
    if (!env.isEmpty()) return env;
    return QDir::homePath() + QStringLiteral("/.config/zelk/registry.txt");
}

bool regKeyExists(RegRoot root, const QString& subkey) {
    const QString want = fullKey(root, subkey);
    QStringList lines;
    if (want.isEmpty() || !readLines(lines)) return false;
    for (const QString& line : lines) {
        QString key;
        if (!sectionOf(line, key)) continue;
        // The backslash keeps SOFTWARE\FOO from matching a section SOFTWARE\FOOBAR, while
        // SOFTWARE\FOO\BAR does make SOFTWARE\FOO exist.
        if (key == want || key.startsWith(want + QLatin1Char('\\'))) return true;
    }
    return false;
}

QVariant regValue(RegRoot root, const QString& subkey, const QString& name) {
    const QString want = fullKey(root, subkey);
    const QString wantName = name.trimmed();
    QStringList lines;
    if (want.isEmpty() || !readLines(lines)) return {};
    bool inKey = false;
    for (const QString& line : lines) {
        QString key;
        if (sectionOf(line, key)) {
            // Each section header switches matching on or off, so a key split over several
            // sections is searched in all of them.
            inKey = key == want;
            continue;
        }
        if (!inKey || line.trimmed().startsWith(QLatin1Char('#'))) continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        // The first line whose trimmed name equals the wanted one, ignoring case, decides the
        // result; later lines of that name are never seen.
        if (line.left(eq).trimmed().compare(wantName, Qt::CaseInsensitive) != 0) continue;
        const QString rest = line.mid(eq + 1);
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        const QString type = colon < 0 ? QString() : rest.left(colon).trimmed().toLower();
        // Data after the first colon is not trimmed, so "Path=sz: /x" reads " /x". A line without
        // a colon has an empty type and ends in the invalid result below.
        const QString data = colon < 0 ? QString() : rest.mid(colon + 1);
        if (type == QLatin1String("sz") || type == QLatin1String("expand_sz")) {
            const qsizetype nul = data.indexOf(QChar(0));
            return nul < 0 ? data : data.left(nul);
        }
        if (type == QLatin1String("dword")) {
            const QString d = data.trimmed();
            bool ok = false;
            if (d.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
                // Hex 0xFFFFFFFF parses as an unsigned value and comes back as qint32 -1.
                const quint32 v = d.mid(2).toUInt(&ok, 16);
                return ok ? QVariant::fromValue(qint32(v)) : QVariant();
            }
            const qint64 v = d.toLongLong(&ok, 10);
            // The decimal range covers both signed and unsigned 32-bit spellings: 4294967295 and
            // -1 both read as -1 after the cast through quint32.
            if (!ok || v < -2147483648LL || v > 4294967295LL) return {};
            return QVariant::fromValue(qint32(quint32(v)));
        }
        // A matching name with another type ends the search at once, without looking for a later
        // line of the same name.
        return {};  // another type: binary, multi-string, ...
    }
    return {};
}

}  // namespace plat
