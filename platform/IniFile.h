#pragma once
// INI files as the Windows profile functions see them ("[section]" lines,
// "key=value" lines, ";" comments), read and changed without disturbing the
// rest: every line that is not changed keeps its bytes, its line end and its
// place, so another program's sections, comments, blank lines and spacing
// survive our writes. Section and key names match whatever their letter
// case. Texts are Windows-1252 on disk.
//
// Also the folder that stands for the Windows directory, where such files
// live.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "platform/AtomicFile.h"

namespace plat {

// The Windows directory: ZELK_WINDIR (a host path or a board path) when set;
// otherwise the folder "windows" under ~/.config/zelk, created when missing.
// Empty when the default folder cannot be made or ZELK_WINDIR cannot be
// mapped.
QString windowsDir();

class IniFile {
public:
    // Reads the file at the host path. A missing file reads as empty (and
    // existed() is false); false with `error` when it exists but cannot be read.
    bool load(const QString& hostPath, QString& error);
    // The content as given, for a file made in memory.
    void setBytes(const QByteArray& bytes);

    bool existed() const { return exists_; }
    QString path() const { return path_; }
    QByteArray bytes() const;

    bool hasSection(const QString& section) const;
    // The value of the first such key in the first such section: the text
    // after the first "=", blanks and tabs trimmed, one pair of enclosing
    // quotes removed. nullopt when the section or the key is missing.
    std::optional<QString> value(const QString& section, const QString& key) const;

    // Sets the key: an existing key line becomes "key=value" (keeping its
    // line end); a new key goes after the last non-blank line of the section;
    // a missing section is added at the end of the file.
    void setValue(const QString& section, const QString& key, const QString& value);
    // Puts the line "[section]" before everything else.
    void prependSection(const QString& section);

    // Writes the file whole through writeFileAtomic: into a temporary file in
    // the same folder, which then replaces the file in one rename. An
    // existing file keeps its permission bits (owner-only for a file that
    // holds a password: `options.sysopsOnly`); a new one is made by the
    // creation rule (owner-only when it holds a password). A read-only file
    // is refused.
    bool save(QString& error, const AtomicWriteOptions& options = {});

private:
    struct Line {
        QByteArray text;
        QByteArray end;  // "\r\n", "\n", "\r", or empty for a last line without one
    };
    // Index of the header line of the first matching section, or -1.
    int findSection(const QString& section) const;
    // One past the last line of the section that starts at `header`.
    int sectionEnd(int header) const;
    int findKey(int header, const QString& key) const;
    QByteArray lineEnd() const;
    void insertLine(int at, const QByteArray& text);

    QString path_;
    bool exists_ = false;
    QList<Line> lines_;
};

}  // namespace plat
