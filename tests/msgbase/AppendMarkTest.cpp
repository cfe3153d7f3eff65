// An append's mark holds the header it writes. A header cut short between
// its two pieces (across a page of the header file, the last piece first)
// is never kept as a message: the next holder of the base takes it back
// with its text. A whole one stands; a mark that is not an append's is set
// aside, nothing cut.
#include <gtest/gtest.h>

#include <QtEndian>

#include <functional>

#include "msgbase/BaseStore.h"
#include "msgbase/MessageHeader.h"
#include "tests/common/BaseFixture.h"
#include "tests/common/CraftedRecords.h"

using fixture::Msg;

namespace {

struct Case {
    const char* what;
    bool headerWhole;   // both pieces written
    bool markOurs;      // the mark is an append's, as written
    bool kept;          // the message stands afterwards
};

TEST(AppendMark, AHeaderCutShortAcrossAPageIsTakenBackAWholeOneStands) {
    const Case cases[] = {
        {"torn between its pieces", false, true, false},
        {"whole", true, true, true},
        {"a mark that is no append's", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempBoard b;
        QList<Msg> seven;
        for (int i = 0; i < 7; ++i) seven << Msg("an earlier message", 0, 2, 4);
        fixture::writeBase(b, "EMAIL", seven);
        const QByteArray dat = b.read("db/EMAIL.DAT"), bin = b.read("db/EMAIL.BIN");
        ASSERT_EQ(dat.size(), 7 * mb::kHeaderLength);
        // The append: its text in, its header's last piece from 4096 on.
        const QByteArray text = "the new text";
        QByteArray header = ByteImage(mb::kHeaderLength, 3).bytes();
        qToLittleEndian<qint32>(qint32(bin.size() + 1), header.data() + mb::kOffMsgPos);
        qToLittleEndian<qint32>(qint32(text.size()), header.data() + mb::kOffMsgLength);
        mb::AppendMark mark;
        mark.dat = dat.size();
        mark.bin = bin.size();
        mark.length = text.size();
        mark.header = header;
        QString error;
        if (c.markOurs) {
            ASSERT_TRUE(mb::markAppend(mb::baseFiles(QStringLiteral("EMAIL")), mark, error)) << error.toStdString();
        } else {
            b.write("db/EMAIL.~zk32~PKA", crafted::signedRecord("ZK32JOB APPEND\r\nDAT 0\r\nBIN 0\r\n"));
        }
        const QByteArray markBytes = b.read("db/EMAIL.~zk32~PKA");
        b.patch("db/EMAIL.BIN", bin.size(), text);
        const int cut = 4096 - int(dat.size());
        b.patch("db/EMAIL.DAT", 4096, header.mid(cut));
        if (c.headerWhole) b.patch("db/EMAIL.DAT", dat.size(), header.left(cut));
        const QByteArray datThen = b.read("db/EMAIL.DAT"), binThen = b.read("db/EMAIL.BIN");

        mb::BaseFiles f = mb::baseFiles(QStringLiteral("EMAIL"));
        ASSERT_TRUE(mb::recoverBase(f, error)) << error.toStdString();

        EXPECT_FALSE(b.exists("db/EMAIL.~zk32~PKA"));
        if (c.kept) {
            EXPECT_EQ(b.read("db/EMAIL.DAT"), dat + header);
            EXPECT_EQ(b.read("db/EMAIL.BIN"), bin + text);
        } else if (c.markOurs) {
            EXPECT_EQ(b.read("db/EMAIL.DAT"), dat);
            EXPECT_EQ(b.read("db/EMAIL.BIN"), bin);
        } else {
            // Not ours to cut: both stay as found, the mark set aside and named.
            EXPECT_EQ(b.read("db/EMAIL.DAT"), datThen);
            EXPECT_EQ(b.read("db/EMAIL.BIN"), binThen);
            EXPECT_EQ(b.read("db/EMAIL.~zk32~PKA.~zk32~BAD"), markBytes);
            ASSERT_EQ(b.errorLogLines().size(), 1);
            EXPECT_TRUE(b.errorLogLines()[0].contains(QStringLiteral("EMAIL.~zk32~PKA")));
        }
    }
}

// A mark made by hand inside the base's scope: a DAT a byte short of the
// header file, or pointing at the last real header with a header a byte
// off (where the real one holds a zero), or a BIN within the last
// message's text. Whichever holder settles it (recoverBase: Mopper's pack,
// ZELK32's start, Ferro's start and send), no genuine message is cut: the
// header and text files stay byte for byte.
TEST(AppendMark, AMarkNoAppendCouldHaveMadeCutsNoGenuineMessage) {
    struct Row {
        const char* what;
        bool setAside;  // refused (else taken as an append already in: it just goes)
        std::function<void(mb::AppendMark&, const QByteArray& dat, const QByteArray& bin)> shape;
    };
    const Row rows[] = {
        {"a DAT one byte short of the header file", true,
         [](mb::AppendMark& m, const QByteArray& dat, const QByteArray& bin) {
             m.dat = dat.size() - 1;
             m.bin = bin.size();
             m.length = 0;
         }},
        {"the last real header, with a header one byte off", false,
         [](mb::AppendMark& m, const QByteArray& dat, const QByteArray&) {
             m.dat = dat.size() - mb::kHeaderLength;
             m.header = dat.right(mb::kHeaderLength);
             const qsizetype zero = m.header.indexOf('\0', 300);
             m.header[zero] = 'x';
             m.bin = qFromLittleEndian<qint32>(m.header.constData() + mb::kOffMsgPos) - 1;
             m.length = qFromLittleEndian<qint32>(m.header.constData() + mb::kOffMsgLength);
         }},
        {"a BIN one byte short of the text file", true,
         [](mb::AppendMark& m, const QByteArray& dat, const QByteArray& bin) {
             m.dat = dat.size();
             m.bin = bin.size() - 1;
             m.length = 1;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempBoard b;
        QList<Msg> seven;
        for (int i = 0; i < 7; ++i) seven << Msg("an earlier message", 0, 2, 4);
        fixture::writeBase(b, "EMAIL", seven);
        const QByteArray dat = b.read("db/EMAIL.DAT"), bin = b.read("db/EMAIL.BIN");
        mb::AppendMark mark;
        mark.header = QByteArray(mb::kHeaderLength, '\0');
        row.shape(mark, dat, bin);
        qToLittleEndian<qint32>(qint32(mark.bin + 1), mark.header.data() + mb::kOffMsgPos);
        qToLittleEndian<qint32>(qint32(mark.length), mark.header.data() + mb::kOffMsgLength);
        QString error;
        ASSERT_TRUE(mb::markAppend(mb::baseFiles(QStringLiteral("EMAIL")), mark, error)) << error.toStdString();
        const QByteArray markBytes = b.read("db/EMAIL.~zk32~PKA");

        mb::BaseFiles f = mb::baseFiles(QStringLiteral("EMAIL"));
        mb::recoverBase(f, error);

        EXPECT_EQ(b.read("db/EMAIL.DAT"), dat);
        EXPECT_EQ(b.read("db/EMAIL.BIN"), bin);
        EXPECT_FALSE(b.exists("db/EMAIL.~zk32~PKA"));
        const QStringList log = b.errorLogLines();
        if (row.setAside) {
            EXPECT_EQ(b.read("db/EMAIL.~zk32~PKA.~zk32~BAD"), markBytes);
            ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
            EXPECT_TRUE(log[0].contains(QStringLiteral("EMAIL.~zk32~PKA"))) << log[0].toStdString();
        } else {
            EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
        }
    }
}

}  // namespace
