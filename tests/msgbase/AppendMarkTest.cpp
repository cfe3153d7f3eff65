// An append's mark holds the header it writes. A header cut short between
// its two pieces (across a page of the header file, the last piece first)
// is never kept as a message: the next holder of the base takes it back
// with its text. A whole one stands; a mark that is not an append's is set
// aside, nothing cut.
#include <gtest/gtest.h>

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

}  // namespace
