#include "shared/Z32Data.h"

#include "platform/DosPath.h"
#include "shared/ReadableFiles.h"
#include "shared/FileSearch.h"
#include "shared/Globals.h"
#include "shared/RecordFile.h"

bool StampZ32Dat(Z32Member member, const QString& version, QString& error) {
    error.clear();
    const QString path = dataFile(BoardDir::Main, QStringLiteral("Z32DATA.DAT"));
    // The file is the programs' own: replaced whole, a link at its name
    // replaced as itself. Only a missing file (or what is no file of ours
    // there) starts from a blank record; a read that fails on the file
    // keeps the other programs' stamps by writing nothing.
    // What a stamp killed before its rename left goes first (one another
    // program's stamp still holds stays): each start stamps, so none piles up.
    QString left;
    const bool cleared = removeOwnTemporaries(boardDir(BoardDir::Main), left, QStringLiteral("Z32DATA.DAT"));
    const bool stamped = rec::changeOwnRecord(path, Z32Dat::kLength, 1, QByteArray(Z32Dat::kLength, '\0'), [&](QByteArray& image) {
        Z32Dat r = rec::decodeRecord<Z32Dat>(image);
        const int index = int(member) - 2;
        r.member[size_t(index)] = version.left(15);
        image = rec::encodeRecord(r);
    }, error);
    if (stamped && !cleared) error = left;
    return stamped && cleared;
}
