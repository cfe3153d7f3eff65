#pragma once
// A user's address book <dat>\AB<user>.DAT: text lines "description,
// address,network" (the address "handle@node"; network 0 is this board).
// Blank lines are no entries. The book's windows hold every entry of the
// file; only adding is limited, to kAddressBookLimit entries.
#include <QString>
#include <QStringList>

#include "msgbase/MessageHeader.h"
#include "shared/Written.h"

namespace ferro {

constexpr int kAddressBookLimit = 100;

// Board path of the current user's book (AB<CurrentUser>.DAT).
QString addressBookFile();

// The entries of the book: every line not blank after trimming, as it
// stands, in file order; none when the file does not exist. False when the
// file exists but cannot be read, with the file and the reason in `error`.
bool readAddressBook(QStringList& entries, QString* error = nullptr);

// Rewrites the book from the entries (those blank after trimming are
// dropped) through a new file that replaces the old one whole. False after a
// failure, which leaves the old book as it was; `error` says why.
bool writeAddressBook(const QStringList& entries, QString& error);

// The three fields of an entry (description, address, network), untrimmed.
QStringList entryFields(const QString& entry);

// A name or address from a message header made fit for an entry: "," and
// ";" would split it, so they are left out.
QString entryText(const QString& headerText);

// The other party of a header as the book keeps it: the sender in the
// Received folder, the recipient in the Sent folder.
struct Party {
    QString handle, node;
    qint16 net = 0;
    QString address() const { return handle + QLatin1Char('@') + node; }
};
Party otherParty(const MessageHeader& h, qint16 folder);

// Appends the trimmed entry as one line of the current user's book (created
// when missing); an empty entry is refused. Whether the line was written,
// its append checked; a failure is logged ("AddToAddressBook", modFerro)
// and its reason kept.
Written AddToAddressBook(const QString& entry);

// Whether the other party of a message of the current folder (its header,
// as the command found it) is in the current user's book (addresses
// compared trimmed, letter case ignored, the network not compared). False
// for a book that cannot be read; a missing book is simply false.
bool IsInAddressBook(const MessageHeader& h);

}  // namespace ferro
