#pragma once
// TWIT.LST in the data directory: the words and phrases the board's Internet
// tools screen out, one per non-blank CR LF line (e-mail: the sender's
// address; newsgroups: the subject).
#include <QString>
#include <QStringList>
#include <memory>

#include "server/forms/LineSource.h"

namespace net {

inline constexpr int kTwitHeld = 51;         // entries held
inline constexpr int kTwitInsertBelow = 50;  // Insert offered below this many rows
inline constexpr int kTwitEntryLength = 80;  // the dialog's box
inline const QString kNewTwit = QStringLiteral("NEW TWIT");

// Board path of <dat>\TWIT.LST.
QString twitListPath();
// TWIT.LST as a list of at most 51 entries.
std::shared_ptr<forms::LineFile> twitListFile();

// The rows of the list window: the entry's number (from 1) padded on the
// left to the digits of the entry count, ": ", the trimmed entry.
QStringList twitRows(const QStringList& entries);

// The entry the dialog stores for the typed text: trimmed; an empty one
// removes the entry when the list is written.
QString twitEdited(const QString& typed);

}  // namespace net
