/*
 * Reads and rewrites a plain line file as a header of fixed lines, a limited run of non-blank
 * entries and the lines carried after them. split sorts the lines into those parts; read hands out
 * the entries, and write reads the file again for the current carried lines, then writes header,
 * non-blank new entries and carried lines in that order.
 */
#include "server/forms/LineSource.h"

#include <utility>

#include "platform/DosPath.h"
#include "shared/ReadableFiles.h"
#include "shared/TextLines.h"

namespace forms {

namespace {

bool blank(const QString& line) { return line.trimmed().isEmpty(); }

}  // namespace

LineFile::LineFile(QString dosPath, int limit, int leading)
    : path_(std::move(dosPath)), limit_(limit), leading_(qMax(leading, 0)) {}

bool LineFile::prepare(QString& error) {
    // Made when it is missing only: one that is there but cannot be looked
    // at is an error, never made anew over.
    switch (boardFileState(path_, error)) {
    case BoardFile::Present: return true;
    case BoardFile::Unreadable: return false;
    case BoardFile::Missing: break;
    }
    return writeTextLines(path_, {}, error);
}

bool LineFile::split(QStringList& entries, QStringList& carried, QString& error) const {
    entries.clear();
    carried.clear();
    QStringList lines;
    bool exists = false;
    if (!readTextLines(path_, lines, exists, error)) return false;
    for (const QString& l : lines) {
        // With leading 1 and limit 2, the lines "H", "", "a", "b", "c" give the entries "H", "a",
        // "b" and carry "c"; the blank line is dropped, though blank lines past the limit are
        // carried.
        if (entries.size() < leading_)
            entries << l;
        else if (limit_ > 0 && entries.size() >= leading_ + limit_)
            carried << l;
        else if (!blank(l))
            entries << l;
    }
    while (entries.size() < leading_) entries << QString();
    return true;
}

bool LineFile::read(QStringList& entries, QString& error) const {
    QStringList carried;
    return split(entries, carried, error);
}

bool LineFile::write(const QStringList& entries, QString& error) const {
    QStringList old;
    QStringList carried;
    if (!split(old, carried, error)) return false;
    QStringList out = entries.mid(0, leading_);
    while (out.size() < leading_) out << QString();
    for (qsizetype i = leading_; i < entries.size(); ++i)
        if (!blank(entries[i])) out << entries[i];
    return writeTextLines(path_, out + carried, error);
}

}  // namespace forms
