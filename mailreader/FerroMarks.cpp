/*
 * Sets the two header marks through ChangeMessages. Each mark passes a lambda that edits only its
 * own little-endian field in the record image and leaves every other byte as it was read.
 * MarkDeleted logs under the caller's procedure name, and MarkRead under "MarkRead", both under
 * modFerro. tellMarkFailed shows a failed mark to the sysop in a box as well.
 */
#include "mailreader/FerroMarks.h"

#include <QtEndian>

#include "shared/ui/Ui.h"

namespace ferro {

namespace {
const ModuleLog kModFerro{QStringLiteral("modFerro")};
}

MarkResult MarkDeleted(const QString& base, const QList<MessageRef>& messages, const char* procedure,
                       QString& said) {
    return ChangeMessages(base, messages, procedure, kModFerro, [](char* image) {
        // Only a Deleted field of 0 becomes 1; any other value is left as it is.
        if (qFromLittleEndian<qint16>(image + mb::kOffDeleted) == 0) qToLittleEndian<qint16>(1, image + mb::kOffDeleted);
    }, said);
}

void tellMarkFailed(QWidget* parent, const QString& said) {
    ui::error(parent, QStringLiteral("Ferro Error"), QStringLiteral("The messages could not be marked.\n\n") + said);
}

MarkResult MarkRead(const QString& base, const MessageRef& message, bool& turnedOn) {
    // Reset first, so it can only be true when the lambda found this record's Offline field at 0.
    turnedOn = false;
    return ChangeMessages(base, {message}, "MarkRead", kModFerro, [&](char* image) {
        if (qFromLittleEndian<qint32>(image + mb::kOffOffline) != 0) return;  // read already
        // Offline is a 32-bit field; turnedOn is set only on the change from 0 to 1, which is what
        // limits a read receipt to the first reading.
        qToLittleEndian<qint32>(1, image + mb::kOffOffline);
        turnedOn = true;
    });
}

}  // namespace ferro
