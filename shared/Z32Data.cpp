#include "shared/Z32Data.h"

#include <QFileInfo>

#include "platform/DosPath.h"
#include "shared/Globals.h"
#include "shared/RecordFile.h"

bool StampZ32Dat(Z32Member member, const QString& version, QString& error) {
    error.clear();
    const QString path = dataFile(BoardDir::Main, QStringLiteral("Z32DATA.DAT"));
    const plat::ResolvedPath p = plat::resolveDosPath(path);
    if (!p.ok()) {
        error = QStringLiteral("Path not found: ") + p.error;
        return false;
    }
    QByteArray image(Z32Dat::kLength, '\0');
    // A read that fails on an existing file must not be followed by writing
    // zeros over the other programs' stamps.
    if (QFileInfo::exists(p.host) && !rec::readRecordBytes(path, Z32Dat::kLength, 1, image, error)) return false;
    Z32Dat r = rec::decodeRecord<Z32Dat>(image);
    const int index = int(member) - 2;
    r.member[size_t(index)] = version.left(15);
    return rec::writeRecord(path, 1, r, error);
}
