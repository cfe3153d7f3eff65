#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <fcntl.h>
#include <optional>
#include <unistd.h>
#include <vector>

#include "msgbase/HeaderScan.h"
#include "msgbase/MessageHeader.h"
#include "platform/WholeFile.h"

namespace {

// A header file of `records` records, record i holding i + 1 as its sender,
// and `tail` stray bytes after them.
QString writeHeaders(const QTemporaryDir& dir, int records, int tail = 0) {
    QByteArray bytes(records * mb::kHeaderLength + tail, 'x');
    for (int i = 0; i < records; ++i) qToLittleEndian<qint32>(i + 1, bytes.data() + i * mb::kHeaderLength);
    const QString path = dir.filePath(QStringLiteral("BASE.DAT"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    return path;
}

}  // namespace

TEST(HeaderScan, HandsEachRecordAskedForInOrder) {
    struct Case {
        const char* name;
        int records, tail;
        qint64 first, count, block;
        std::optional<qint64> stopAt;  // the visitor ends the scan on this record
        bool ok;
        qint64 seenFrom, seenTo;       // records handed over: [seenFrom, seenTo)
        int betweens;
        const char* error;
    };
    const Case cases[] = {
        {"whole file in blocks", 7, 0, 0, -1, 3, {}, true, 0, 7, 2, ""},
        {"one block", 7, 0, 0, -1, 256, {}, true, 0, 7, 0, ""},
        {"a stray part of a record after the last is not one", 7, 100, 0, -1, 3, {}, true, 0, 7, 2, ""},
        {"a range", 7, 0, 2, 3, 2, {}, true, 2, 5, 1, ""},
        {"one record", 7, 0, 6, 1, 256, {}, true, 6, 7, 0, ""},
        {"the visitor ends it", 7, 0, 0, -1, 3, 4, true, 0, 5, 1, ""},
        {"empty file", 0, 0, 0, -1, 3, {}, true, 0, 0, 0, ""},
        {"from past the end to the end", 3, 0, 5, -1, 3, {}, true, 5, 5, 0, ""},
        {"more records than the file holds", 7, 0, 5, 4, 256, {}, false, 5, 5, 0, "Input past end of file"},
        {"the file ends in a later block", 7, 0, 0, 9, 4, {}, false, 0, 4, 1, "Input past end of file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = writeHeaders(dir, c.records, c.tail);
        mb::HeaderScan how;
        how.first = c.first;
        how.count = c.count;
        how.blockRecords = c.block;
        int betweens = 0;
        how.between = [&] { ++betweens; };
        std::vector<qint64> seen;
        QString error;
        const bool ok = mb::scanHeaders(path, [&](char* h, qint64 index) {
            EXPECT_EQ(qFromLittleEndian<qint32>(h), index + 1) << "record " << index << " misplaced";
            seen.push_back(index);
            return !c.stopAt || index != *c.stopAt;
        }, error, how);
        EXPECT_EQ(ok, c.ok);
        // A failed read names the file and the reason.
        if (*c.error) EXPECT_EQ(error, "Cannot read " + path + ": " + QString::fromLatin1(c.error));
        else EXPECT_EQ(error, QString());
        std::vector<qint64> expected;
        for (qint64 i = c.seenFrom; i < c.seenTo; ++i) expected.push_back(i);
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(betweens, c.betweens);
    }
}

TEST(HeaderScan, MissingFileAndCallersRoom) {
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(mb::scanHeaders(dir.filePath(QStringLiteral("NONE.DAT")), [](char*, qint64) { return true; }, error));
    // Named whole, as the board names it (a folder no drive maps: its host path).
    EXPECT_EQ(error, "Cannot open " + dir.filePath(QStringLiteral("NONE.DAT")) + ": No such file or directory");

    // The caller's room is the one read into.
    const QString path = writeHeaders(dir, 5);
    std::vector<char> room(2 * mb::kHeaderLength);
    mb::HeaderScan how;
    how.blockRecords = 2;
    how.room = room.data();
    int inRoom = 0;
    ASSERT_TRUE(mb::scanHeaders(path, [&](char* h, qint64) {
        inRoom += h >= room.data() && h < room.data() + room.size();
        return true;
    }, error, how));
    EXPECT_EQ(inRoom, 5);
}

TEST(HeaderScan, WritesOneMemberOfOneRecordOnly) {
    QTemporaryDir dir;
    const QString path = writeHeaders(dir, 4);
    QByteArray expected = plat::readWholeFile(path).bytes;

    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    const char mark[2] = {1, 0};
    QString error;
    EXPECT_EQ(mb::headerCount(fd), 4);
    EXPECT_TRUE(mb::writeHeaderBytes(fd, 2, mb::kOffDeleted, mark, 2, error));
    ::close(fd);
    expected.replace(2 * mb::kHeaderLength + mb::kOffDeleted, 2, QByteArray(mark, 2));

    // Read back through the scan, and byte for byte.
    std::vector<qint16> marks;
    ASSERT_TRUE(mb::scanHeaders(path, [&](char* h, qint64) {
        marks.push_back(qFromLittleEndian<qint16>(h + mb::kOffDeleted));
        return true;
    }, error));
    EXPECT_EQ(marks, (std::vector<qint16>{0x7878, 0x7878, 1, 0x7878}));
    EXPECT_EQ(plat::readWholeFile(path).bytes, expected);
}
