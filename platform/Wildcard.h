#pragma once
// DOS wildcards as Windows matches them, case-insensitive: "*" any run of
// characters, "?" one character - or none at the end of the name or before
// the dot ("DORINFO?.DEF" matches "DORINFO.DEF", "ZELK32.???" matches
// "ZELK32.1"); "*.*" matches every name, with or without a dot.
#include <QString>
#include <QStringList>

namespace plat {

bool dosWildcardMatch(const QString& pattern, const QString& name);

// What a search of a folder found (posix::Found): the host paths of the
// matching names in name order, or the system's reason the folder that is
// there could not be listed. A folder that is not there holds nothing. A
// caller says what an unlisted folder means to it: never "not there".
struct FoundFiles {
    QStringList paths;
    QString reason;  // empty: listed (or not there)
    bool listed() const { return reason.isEmpty(); }
};

// The files (and, with folders=true, folders) that match the last component
// of a board path such as "C:\BBS\*.BAT". Hidden entries (names starting
// with a dot) do not count.
FoundFiles dosFind(const QString& dosPattern, bool folders = false);

}  // namespace plat
