#pragma once
// The two marks the mail reader sets in a base's header records without
// rewriting the whole record, so that what other programs change in the same
// record at the same time is never undone, and never a record that packing
// has given to another message.
#include <QList>
#include <QString>

#include "msgbase/MessageHeader.h"

namespace ferro {

// Marks each listed record of the base deleted (Deleted 0 -> 1); records
// marked already keep their mark, records beyond the end are skipped. False
// after a failure, logged under `procedure` and modFerro; the records done
// until then keep their mark.
bool MarkDeleted(const QString& base, const QList<qint32>& records, const char* procedure);

// Sets the read mark (Offline = 1) of record n, but only while the record
// still holds the message `read` was read from (same system number, text
// position and time stamp). False when it no longer does, or after a
// logged failure ("MarkRead", modFerro).
bool MarkRead(const QString& base, qint32 n, const MessageHeader& read);

}  // namespace ferro
