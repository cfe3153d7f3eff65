/*
 * Reads TWIT.LST from the data directory as at most kTwitHeld lines, numbers its rows for the list
 * window, and trims entries both for display and when they are stored.
 */
#include "server/networks/TwitList.h"

#include "shared/CommonFunctions.h"
#include "shared/Globals.h"

namespace net {

QString twitListPath() { return dataFile(BoardDir::Dat, QStringLiteral("TWIT.LST")); }

std::shared_ptr<forms::LineFile> twitListFile() {
    return std::make_shared<forms::LineFile>(twitListPath(), kTwitHeld);
}

QStringList twitRows(const QStringList& entries) {
    // Width is the digit count of the entry count: twelve entries give 2, so entry 3 reads " 3: ".
    const int width = int(QString::number(entries.size()).size());
    QStringList rows;
    for (int i = 0; i < entries.size(); ++i)
        rows << StrPad(QString::number(i + 1), width, QStringLiteral(" "), QStringLiteral("PAD_LEFT")) +
                    QStringLiteral(": ") + entries[i].trimmed();
    return rows;
}

QString twitEdited(const QString& typed) { return typed.trimmed(); }

}  // namespace net
