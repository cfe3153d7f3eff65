#include "mailreader/FerroMarks.h"

#include <QtEndian>

namespace ferro {

namespace {
const ModuleLog kModFerro{QStringLiteral("modFerro")};
}

MarkResult MarkDeleted(const QString& base, const QList<MessageRef>& messages, const char* procedure) {
    return ChangeMessages(base, messages, procedure, kModFerro, [](char* image) {
        if (qFromLittleEndian<qint16>(image + mb::kOffDeleted) == 0) qToLittleEndian<qint16>(1, image + mb::kOffDeleted);
    });
}

bool MarkRead(const QString& base, qint32 n, const MessageHeader& read) {
    return ChangeMessages(base, {MessageRef{n, MessageKey::of(read)}}, "MarkRead", kModFerro,
                          [](char* image) { qToLittleEndian<qint32>(1, image + mb::kOffOffline); }) ==
           MarkResult::Written;
}

}  // namespace ferro
