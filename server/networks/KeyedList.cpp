#include "server/networks/KeyedList.h"

#include <optional>
#include <utility>

#include "server/networks/NetFile.h"
#include "server/networks/NetworkList.h"
#include "shared/TextLines.h"

namespace net {

KeyedList::KeyedList(QString dosPath, QString key, int limit)
    : path_(std::move(dosPath)), key_(key.trimmed().toLower()), limit_(limit) {}

bool KeyedList::prepare(QString& error) { return networkListFile()->prepare(error); }

bool KeyedList::read(QStringList& entries, QString& error) const {
    entries.clear();
    QStringList lines;
    bool exists = false;
    if (!readTextLines(path_, lines, exists, error)) return false;
    for (const QString& l : lines) {
        if (limit_ > 0 && entries.size() >= limit_) break;
        const std::optional<KeyedLine> k = parseKeyedLine(l);
        if (k && k->key == key_) entries << l;
    }
    return true;
}

bool KeyedList::write(const QStringList& entries, QString& error) const {
    QStringList lines;
    bool exists = false;
    if (!readTextLines(path_, lines, exists, error)) return false;
    QStringList out;
    QStringList beyond;
    int ofKey = 0;
    for (const QString& l : lines) {
        const std::optional<KeyedLine> k = parseKeyedLine(l);
        if (!k) continue;
        if (k->key != key_)
            out << l;
        else if (++ofKey > limit_ && limit_ > 0)
            beyond << l;
    }
    for (const QString& e : entries)
        if (!e.trimmed().isEmpty()) out << e;
    return writeNetLines(path_, out + beyond, error);
}

}  // namespace net
