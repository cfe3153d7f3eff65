/*
 * Keeps an INI file as a list of lines, each holding its raw Windows-1252 text and its own line
 * end, so bytes() rebuilds unchanged lines byte for byte. load reads the file and setBytes splits
 * it into lines. findSection, sectionEnd and findKey locate lines by decoded, trimmed,
 * case-insensitive names. setValue and prependSection edit through the list, and insertLine
 * borrows the file's own line end. save writes the joined content back to the path load was given.
 */
#include "platform/IniFile.h"

#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "platform/CodePage.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "platform/WholeFile.h"

namespace plat {

QString windowsDir() {
    const QString env = qEnvironmentVariable("ZELK_WINDIR").trimmed();
    // A set ZELK_WINDIR goes through hostPath, so a board path maps through its drive, and one
    // that cannot be mapped yields empty.
    if (!env.isEmpty()) return hostPath(env);
    const QString dir = QDir::homePath() + QStringLiteral("/.config/zelk/windows");
    if (!makeFolder(dir)) return {};
    return dir;
}

namespace {

QString decoded(const QByteArray& b) { return fromCp1252(b).trimmed(); }

// The name of a "[name]" line, or nullopt for any other line.
std::optional<QString> sectionName(const QByteArray& line) {
    const QString t = decoded(line);
    if (!t.startsWith(QLatin1Char('['))) return std::nullopt;
    // A "[" without "]" is no header, and text after "]" is ignored, e.g. "[ Main ] ;x" gives
    // "Main".
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    if (close < 0) return std::nullopt;
    return t.mid(1, close - 1).trimmed();
}

bool sameName(const QString& a, const QString& b) { return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0; }

}  // namespace

bool IniFile::load(const QString& hostPath, QString& error) {
    path_ = hostPath;
    lines_.clear();
    // Only a missing file reads as empty: one that is there but cannot be
    // read (a folder in its place, a folder on the way that may not be
    // entered) is an error, never a file without settings.
    const WholeFile file = readWholeFile(hostPath, MissingFile::ReadsEmpty);
    // Set before the fault check, so existed() reflects what the read saw even when load fails.
    exists_ = file.existed;
    if (!file.ok()) {
        error = fileFault(file.fault == ReadFault::CannotRead ? QStringLiteral("Cannot read") : QStringLiteral("Cannot open"),
                          boardPath(hostPath), file.reason);
        return false;
    }
    if (!exists_) return true;
    setBytes(file.bytes);
    return true;
}

void IniFile::setBytes(const QByteArray& b) {
    lines_.clear();
    qsizetype start = 0, i = 0;
    const qsizetype n = b.size();
    while (i < n) {
        const char c = b[i];
        if (c == '\r' || c == '\n') {
            // CR LF counts as one two-byte end and a lone CR or LF as one, e.g. "a\r\nb\nc" gives
            // ("a","\r\n"), ("b","\n") and ("c","").
            const qsizetype endLen = (c == '\r' && i + 1 < n && b[i + 1] == '\n') ? 2 : 1;
            lines_.append({b.mid(start, i - start), b.mid(i, endLen)});
            i += endLen;
            start = i;
        } else {
            ++i;
        }
    }
    // A last line without an end keeps an empty end, so bytes() adds none.
    if (start < n) lines_.append({b.mid(start), QByteArray()});
}

QByteArray IniFile::bytes() const {
    QByteArray out;
    for (const Line& l : lines_) out += l.text + l.end;
    return out;
}

int IniFile::findSection(const QString& section) const {
    for (int i = 0; i < lines_.size(); ++i) {
        const auto name = sectionName(lines_[i].text);
        if (name && sameName(*name, section)) return i;
    }
    return -1;
}

int IniFile::sectionEnd(int header) const {
    int i = header + 1;
    while (i < lines_.size() && !sectionName(lines_[i].text)) ++i;
    return i;
}

int IniFile::findKey(int header, const QString& key) const {
    const int end = sectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        const QString t = decoded(lines_[i].text);
        // Comment lines and lines without "=" never match; the key is the text before the first
        // "=", compared trimmed and case-insensitively, and the first match wins.
        if (t.startsWith(QLatin1Char(';'))) continue;
        const qsizetype eq = t.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        if (sameName(t.left(eq), key)) return i;
    }
    return -1;
}

QByteArray IniFile::lineEnd() const {
    for (const Line& l : lines_)
        if (!l.end.isEmpty()) return l.end;
    // A file with no line end anywhere (empty, or one unterminated line) gets CR LF.
    return QByteArrayLiteral("\r\n");
}

void IniFile::insertLine(int at, const QByteArray& text) {
    const QByteArray end = lineEnd();
    // The line before it may be the file's last one, without a line end.
    if (at > 0 && lines_[at - 1].end.isEmpty()) lines_[at - 1].end = end;
    lines_.insert(at, {text, end});
}

bool IniFile::hasSection(const QString& section) const { return findSection(section) >= 0; }

std::optional<QString> IniFile::value(const QString& section, const QString& key) const {
    const int h = findSection(section);
    if (h < 0) return std::nullopt;
    const int k = findKey(h, key);
    if (k < 0) return std::nullopt;
    const QString t = fromCp1252(lines_[k].text);
    QString v = t.mid(t.indexOf(QLatin1Char('=')) + 1).trimmed();
    // One pair of matching double or single quotes is removed; a lone quote character or
    // mismatched quotes stay.
    if (v.size() >= 2 && v.front() == v.back() && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')))
        v = v.mid(1, v.size() - 2);
    return v;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value) {
    const QByteArray text = toCp1252(key.trimmed() + QLatin1Char('=') + value);
    const int h = findSection(section);
    if (h < 0) {
        // The header and the key line both go at the end; insertLine first gives an unterminated
        // last line an end.
        insertLine(int(lines_.size()), toCp1252(QLatin1Char('[') + section + QLatin1Char(']')));
        insertLine(int(lines_.size()), text);
        return;
    }
    const int k = findKey(h, key);
    if (k >= 0) {
        // Only the text changes, so the line keeps its own end.
        lines_[k].text = text;
        return;
    }
    // After the section's last non-blank line, so that blank lines that
    // part it from the next section stay where they are.
    const int end = sectionEnd(h);
    // Starting right after the header puts the key there when the section has no non-blank line;
    // e.g. with the header at 3, "a=1" at 4, a blank at 5 and the next header at 6, at is 5,
    // before the blank.
    int at = h + 1;
    for (int i = h + 1; i < end; ++i)
        if (!decoded(lines_[i].text).isEmpty()) at = i + 1;
    insertLine(at, text);
}

void IniFile::prependSection(const QString& section) {
    const QByteArray end = lineEnd();
    // The new line goes first with its own end, so no other line's end needs fixing.
    lines_.prepend({toCp1252(QLatin1Char('[') + section + QLatin1Char(']')), end});
}

bool IniFile::save(QString& error, const AtomicWriteOptions& options) {
    if (path_.isEmpty()) {
        // A file filled only through setBytes has no path to write to.
        error = QStringLiteral("No file name");
        return false;
    }
    if (!writeFileAtomic(path_, bytes(), error, options)) return false;
    // After a successful write the file exists, so existed() turns true.
    exists_ = true;
    return true;
}

}  // namespace plat
