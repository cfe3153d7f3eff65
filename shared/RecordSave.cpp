#include "shared/RecordSave.h"

#include "shared/FaultOnce.h"

namespace rec {

bool putRecordTold(const QString& dosPath, int length, qint64 n, const QByteArray& image, const QByteArray& fresh,
                   const QString& procedure, QString& error) {
    if (!writeRecordBytes(dosPath, length, n, image, fresh, error)) return false;
    tellFileOnce(true, QStringLiteral("write"), dosPath, procedure, QStringLiteral("modZELK"), QString());
    return true;
}

}  // namespace rec
