#pragma once
// DOS wildcards as Windows matches them, case-insensitive: "*" any run of
// characters, "?" one character - or none at the end of the name or before
// the dot ("DORINFO?.DEF" matches "DORINFO.DEF", "ZELK32.???" matches
// "ZELK32.1"); "*.*" matches every name, with or without a dot.
#include <QString>
#include <QStringList>

namespace plat {

bool dosWildcardMatch(const QString& pattern, const QString& name);

// The host paths of the files (and, with folders=true, folders) that match
// the last component of a board path such as "C:\BBS\*.BAT", in name order.
// Hidden entries (names starting with a dot) do not count.
QStringList dosFind(const QString& dosPattern, bool folders = false);

}  // namespace plat
