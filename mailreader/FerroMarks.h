#pragma once
// The two marks the mail reader sets in a base's header records without
// rewriting the whole record, so that what other programs change in the same
// record at the same time is never undone, and never in a record that packing
// has given to another message (both go through ChangeMessages).
#include <QList>

class QWidget;

#include "msgbase/MarkSaying.h"

namespace ferro {

// Marks each listed message of the base deleted (Deleted 0 -> 1); messages
// marked already keep their mark. Nothing is written when one of them is no
// longer where it was read (BaseChanged). A failure is logged under
// `procedure` and modFerro, and its text given in `said`.
MarkResult MarkDeleted(const QString& base, const QList<MessageRef>& messages, const char* procedure,
                       QString& said);

// A mark the sysop asked for that could not be written is told in a box as
// well as in the error log: the file and the system's reason (`said`).
void tellMarkFailed(QWidget* parent, const QString& said);

// Sets the read mark (Offline = 1) of the message while its record still
// holds it (BaseChanged when not; a failure is logged: "MarkRead",
// modFerro). `turnedOn` tells whether this call found it unread and marked
// it, so that one reading sends one read receipt.
MarkResult MarkRead(const QString& base, const MessageRef& message, bool& turnedOn);

}  // namespace ferro
