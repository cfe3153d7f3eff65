#include "shared/Z32Data.h"

#include "platform/DosPath.h"
#include "shared/ReadableFiles.h"
#include "shared/Globals.h"
#include "shared/RecordFile.h"

bool StampZ32Dat(Z32Member member, const QString& version, QString& error) {
    error.clear();
    const QString path = dataFile(BoardDir::Main, QStringLiteral("Z32DATA.DAT"));
    QByteArray image(Z32Dat::kLength, '\0');
    // Only a missing file starts from a blank record: a read that fails on
    // one that is there (or a path the system will not look at) must not be
    // followed by writing zeros over the other programs' stamps.
    const BoardFile state = boardFileState(path, error);
    if (state == BoardFile::Unreadable) return false;
    if (state == BoardFile::Present && !rec::readRecordBytes(path, Z32Dat::kLength, 1, image, error)) return false;
    Z32Dat r = rec::decodeRecord<Z32Dat>(image);
    const int index = int(member) - 2;
    r.member[size_t(index)] = version.left(15);
    return rec::writeRecord(path, 1, r, error);
}
