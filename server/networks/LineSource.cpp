#include "server/networks/LineSource.h"

#include <QFileInfo>
#include <utility>

#include "platform/DosPath.h"
#include "server/networks/NetFile.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/TextLines.h"

namespace net {
namespace {

bool blank(const QString& line) { return line.trimmed().isEmpty(); }

bool failed(const char* procedure, const QString& owner, const QString& error) {
    ErrorLog(QString::fromLatin1(procedure), ProgramVersion, owner, error);
    return false;
}

QStringList nonBlank(const QStringList& lines) {
    QStringList out;
    for (const QString& l : lines)
        if (!blank(l)) out << l;
    return out;
}

bool lineHasKey(const QString& line, const QString& key) {
    const std::optional<KeyedLine> k = parseKeyedLine(line);
    return k && k->key == key;
}

}  // namespace

// ---- ListFile --------------------------------------------------------------

ListFile::ListFile(QString dosPath, int limit, QString owner)
    : path_(std::move(dosPath)), limit_(limit), owner_(std::move(owner)) {}

bool ListFile::prepare(QString& error) {
    const plat::ResolvedPath p = plat::resolveDosPath(path_);
    if (p.ok() && QFileInfo::exists(p.host)) return true;
    if (!writeTextLines(path_, {}, error)) return failed("CreateFile", owner_, error);
    return true;
}

bool ListFile::read(QStringList& entries, QString& error) const {
    entries.clear();
    QStringList lines;
    bool exists = false;
    if (!readTextLines(path_, lines, exists, error)) return failed("ReadEntries", owner_, error);
    for (const QString& l : lines) {
        if (entries.size() >= limit_) break;
        if (!blank(l)) entries << l;
    }
    return true;
}

bool ListFile::write(const QStringList& entries, QString& error) const {
    // The lines past the held ones are read again now, so that what another
    // program added beyond the limit survives too.
    QStringList lines;
    bool exists = false;
    if (!readTextLines(path_, lines, exists, error)) return failed("WriteEntries", owner_, error);
    const QStringList old = nonBlank(lines);
    QStringList out = nonBlank(entries);
    out += old.mid(qMin<qsizetype>(limit_, old.size()));
    if (!writeTextLines(path_, out, error)) return failed("WriteEntries", owner_, error);
    return true;
}

// ---- KeyedList -------------------------------------------------------------

KeyedList::KeyedList(QString dosPath, QString key, int limit, QString owner)
    : path_(std::move(dosPath)), key_(key.trimmed().toLower()), limit_(limit), owner_(std::move(owner)) {}

bool KeyedList::prepare(QString&) { return true; }

bool KeyedList::read(QStringList& entries, QString& error) const {
    entries.clear();
    QStringList lines;
    bool exists = false;
    if (!readTextLines(path_, lines, exists, error)) return failed("ReadEntries", owner_, error);
    for (const QString& l : lines) {
        if (entries.size() >= limit_) break;
        if (lineHasKey(l, key_)) entries << l;
    }
    return true;
}

bool KeyedList::write(const QStringList& entries, QString& error) const {
    QStringList lines;
    bool exists = false;
    if (!readTextLines(path_, lines, exists, error)) return failed("WriteEntries", owner_, error);
    QStringList out;
    QStringList beyond;
    int ofKey = 0;
    for (const QString& l : lines) {
        const std::optional<KeyedLine> k = parseKeyedLine(l);
        if (!k) continue;
        if (k->key != key_)
            out << l;
        else if (++ofKey > limit_)
            beyond << l;
    }
    out += nonBlank(entries);
    out += beyond;
    if (!writeTextLines(path_, out, error)) return failed("WriteEntries", owner_, error);
    return true;
}

}  // namespace net
