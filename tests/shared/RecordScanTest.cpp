// The one reader of a fixed-record file: its rule for a missing file and a
// partial record at the end, a stretch of the file, a scan that stops early,
// and the failures that end a scan.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "shared/RecordFile.h"
#include "tests/common/TempBoard.h"

namespace {

constexpr int kLength = 4;

// Record i (0-based) of a test file: its four bytes all i + 1.
QByteArray records(int n, int tail = 0) {
    QByteArray out;
    for (int i = 0; i < n; ++i) out += QByteArray(kLength, char(i + 1));
    return out + QByteArray(tail, '\x7f');
}

struct Pair : rec::RecordImage<kLength> {
    qint16 first = 0;
    qint16 second = 0;
    template <class V> void fields(V& v) {
        v.i16(0, first);
        v.i16(2, second);
    }
};

struct ScanCase {
    const char* name;
    const char* content;  // "missing", "folder", or the records and trailing bytes "3+5"
    rec::RecordScan how;
    int stopAfter;  // the visitor ends the scan after this record (-1: never)
    rec::ScanFault fault;
    QList<qint64> visited;
    qint64 total;
    int betweens;
};

rec::RecordScan scan(qint64 first = 0, qint64 count = -1, qint64 most = -1, qint64 block = 256,
                     plat::MissingFile missing = plat::MissingFile::Fails) {
    rec::RecordScan s;
    s.first = first;
    s.count = count;
    s.most = most;
    s.blockRecords = block;
    s.missing = missing;
    return s;
}

}  // namespace

TEST(RecordScan, EachRuleOfTheFile) {
    const ScanCase cases[] = {
        {"missing, must be there", "missing", scan(), -1, rec::ScanFault::Missing, {}, 0, 0},
        {"missing, optional", "missing", scan(0, -1, -1, 256, plat::MissingFile::ReadsEmpty), -1,
         rec::ScanFault::None, {}, 0, 0},
        // A folder in the file's place is no missing file, also where a
        // missing one would read as empty.
        {"a folder in its place", "folder", scan(), -1, rec::ScanFault::CannotOpen, {}, 0, 0},
        {"a folder in its place, optional", "folder", scan(0, -1, -1, 256, plat::MissingFile::ReadsEmpty), -1,
         rec::ScanFault::CannotOpen, {}, 0, 0},
        {"empty", "0+0", scan(), -1, rec::ScanFault::None, {}, 0, 0},
        {"a partial record at the end is not read", "3+3", scan(), -1, rec::ScanFault::None, {0, 1, 2}, 3, 0},
        {"N records in blocks of two", "5+0", scan(0, -1, -1, 2), -1, rec::ScanFault::None, {0, 1, 2, 3, 4}, 5, 2},
        {"stop early", "5+0", scan(0, -1, -1, 2), 2, rec::ScanFault::None, {0, 1, 2}, 5, 1},
        {"a stretch", "5+1", scan(1, 2), -1, rec::ScanFault::None, {1, 2}, 5, 0},
        {"from a record to the end", "5+0", scan(3), -1, rec::ScanFault::None, {3, 4}, 5, 0},
        {"a stretch past the end", "3+2", scan(1, 3), -1, rec::ScanFault::CannotRead, {}, 3, 0},
        {"as many as allowed", "3+0", scan(0, -1, 3), -1, rec::ScanFault::None, {0, 1, 2}, 3, 0},
        {"more than allowed, refused unread", "4+0", scan(0, -1, 3), -1, rec::ScanFault::TooMany, {}, 4, 0},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempBoard b;
        const QString content = QLatin1String(c.content);
        if (content == QLatin1String("folder")) {
            ASSERT_TRUE(QDir(b.path("dat")).mkdir(QStringLiteral("F.DAT")));
        } else if (content != QLatin1String("missing")) {
            const QStringList n = content.split(QLatin1Char('+'));
            b.write(QStringLiteral("dat/F.DAT"), records(n[0].toInt(), n[1].toInt()));
        }
        rec::RecordScan how = c.how;
        int betweens = 0;
        how.between = [&betweens] { ++betweens; };
        QList<qint64> visited;
        bool imagesRight = true;
        const rec::ScanResult r = rec::scanBoardRecords(
            dataFile(BoardDir::Dat, QStringLiteral("F.DAT")), kLength,
            [&](char* image, qint64 index) {
                visited << index;
                imagesRight = imagesRight && QByteArray(image, kLength) == QByteArray(kLength, char(index + 1));
                return c.stopAfter < 0 || index < c.stopAfter;
            },
            how);
        EXPECT_EQ(r.fault, c.fault);
        EXPECT_EQ(visited, c.visited);
        EXPECT_TRUE(imagesRight);
        EXPECT_EQ(r.total, c.total);
        EXPECT_EQ(betweens, c.betweens);
        EXPECT_EQ(r.existed, content != QLatin1String("missing") && content != QLatin1String("folder"));
    }
}

// A file cut shorter while it is read ends the scan with a failed read at
// the first record that is gone; what was read before it was handed over.
TEST(RecordScan, FileCutShortWhileReadFails) {
    TempBoard b;
    b.write(QStringLiteral("dat/F.DAT"), records(6));
    rec::RecordScan how;
    how.blockRecords = 2;
    QList<qint64> visited;
    const rec::ScanResult r = rec::scanBoardRecords(
        dataFile(BoardDir::Dat, QStringLiteral("F.DAT")), kLength,
        [&](char*, qint64 index) {
            visited << index;
            if (index == 1) QFile::resize(b.path(QStringLiteral("dat"), QStringLiteral("F.DAT")), 3 * kLength);
            return true;
        },
        how);
    EXPECT_EQ(r.fault, rec::ScanFault::CannotRead);
    EXPECT_EQ(r.reason, QStringLiteral("Input past end of file"));
    EXPECT_EQ(r.failedAt, 3);
    EXPECT_EQ(visited, (QList<qint64>{0, 1}));
}

// Decoded records and raw images of a whole file, and the failures as the
// record routines word them.
TEST(RecordScan, RecordsImagesAndMessages) {
    TempBoard b;
    const QString path = dataFile(BoardDir::Dat, QStringLiteral("F.DAT"));
    b.write(QStringLiteral("dat/F.DAT"), QByteArray("\x01\x00\x02\x00\xff\xff\x00\x01\x09", 9));
    QList<Pair> pairs;
    ASSERT_TRUE(rec::readRecords<Pair>(path, pairs).ok());
    ASSERT_EQ(pairs.size(), 2);
    EXPECT_EQ(pairs[0].first, 1);
    EXPECT_EQ(pairs[0].second, 2);
    EXPECT_EQ(pairs[1].first, -1);
    EXPECT_EQ(pairs[1].second, 256);
    QList<QByteArray> images;
    ASSERT_TRUE(rec::readRecordImages(path, kLength, images).ok());
    EXPECT_EQ(images, (QList<QByteArray>{QByteArray("\x01\x00\x02\x00", 4), QByteArray("\xff\xff\x00\x01", 4)}));

    QFile::remove(b.path(QStringLiteral("dat"), QStringLiteral("F.DAT")));
    pairs = {Pair{}};
    const rec::ScanResult missing = rec::readRecords<Pair>(path, pairs);
    EXPECT_TRUE(pairs.isEmpty());
    EXPECT_EQ(missing.message(path), QStringLiteral("File not found: ") + path);
    const rec::ScanResult unmapped = rec::readRecords<Pair>(QStringLiteral("Q:\\NOWHERE\\F.DAT"), pairs);
    EXPECT_EQ(unmapped.fault, rec::ScanFault::BadPath);
    EXPECT_TRUE(unmapped.message(QStringLiteral("Q:\\NOWHERE\\F.DAT")).startsWith(QStringLiteral("Cannot find Q:\\NOWHERE\\F.DAT: drive Q:")))
        << unmapped.message(QStringLiteral("Q:\\NOWHERE\\F.DAT")).toStdString();
    EXPECT_TRUE(b.errorLogLines().isEmpty());
}

// A file's bytes already read whole give the records a scan of the file
// gives, and say how many bytes of a partial record lie at the end.
TEST(RecordScan, BytesReadWholeBySameRule) {
    struct SnapshotCase {
        const char* name;
        int records, tail, stopAfter;
        qint64 partial;
        QList<qint64> visited;
    };
    const SnapshotCase cases[] = {
        {"no bytes", 0, 0, -1, 0, {}},
        {"only a partial record", 0, 3, -1, 3, {}},
        {"whole records", 3, 0, -1, 0, {0, 1, 2}},
        {"a partial record at the end is not handed over", 2, 1, -1, 1, {0, 1}},
        {"stop early", 4, 0, 1, 0, {0, 1}},
    };
    for (const SnapshotCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = records(c.records, c.tail);
        const rec::RecordImages images(bytes, kLength);
        EXPECT_EQ(images.count(), c.records);
        EXPECT_EQ(images.partialBytes(), c.partial);
        EXPECT_EQ(images.whole(), c.partial == 0);
        QList<qint64> visited;
        const bool completed = rec::eachRecordIn<Pair>(bytes, [&](const Pair& p, const char* image, qint64 index) {
            visited << index;
            EXPECT_EQ(QByteArray(image, kLength), QByteArray(kLength, char(index + 1)));
            EXPECT_EQ(p.first, qint16((index + 1) * 0x101));
            return c.stopAfter < 0 || index < c.stopAfter;
        });
        EXPECT_EQ(visited, c.visited);
        EXPECT_EQ(completed, c.stopAfter < 0);

        TempBoard b;
        b.write(QStringLiteral("dat/F.DAT"), bytes);
        QList<qint64> scanned;
        rec::scanBoardRecords(dataFile(BoardDir::Dat, QStringLiteral("F.DAT")), kLength, [&](char*, qint64 index) {
            scanned << index;
            return c.stopAfter < 0 || index < c.stopAfter;
        });
        EXPECT_EQ(scanned, visited);
    }
}
