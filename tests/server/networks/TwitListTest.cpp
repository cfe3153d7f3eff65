// TWIT.LST: the list through a sequence of edits, its rows and its held limit.
#include <gtest/gtest.h>

#include <functional>

#include "server/networks/TwitList.h"
#include "tests/common/TempBoard.h"
#include "tests/server/networks/NetFixture.h"

namespace {

using nettest::crlf;

TEST(TwitList, EditSequenceGivesTheseBytes) {
    TempBoard b;
    // Read drops the empty and blank-only lines and keeps leading blanks; write ends every line,
    // the last one included, with CRLF.
    b.write("dat/TWIT.LST", "  spaced out\r\nspam\r\n\r\n  \r\nfoo@bar");
    const auto twit = net::twitListFile();
    QString error;
    // Each step reads the file back fresh, so every edit starts from what the last write left.
    ASSERT_TRUE(twit->prepare(error));
    const struct {
        const char* step;
        std::function<void(QStringList&)> edit;
        QByteArray bytes;
    } steps[] = {
        {"insert", [](QStringList& e) { e << net::kNewTwit; },
         crlf({"  spaced out", "spam", "foo@bar", "NEW TWIT"})},
        {"edit", [](QStringList& e) { e[3] = net::twitEdited("  Cheap Pills  "); },
         crlf({"  spaced out", "spam", "foo@bar", "Cheap Pills"})},
        {"move down", [](QStringList& e) { e.swapItemsAt(1, 2); },
         crlf({"  spaced out", "foo@bar", "spam", "Cheap Pills"})},
        {"delete", [](QStringList& e) { e[1].clear(); }, crlf({"  spaced out", "spam", "Cheap Pills"})},
        {"edit to empty", [](QStringList& e) { e[2] = net::twitEdited("   "); }, crlf({"  spaced out", "spam"})},
        {"edit the spaced one", [](QStringList& e) { e[0] = net::twitEdited(e[0]); }, crlf({"spaced out", "spam"})},
    };
    // twitEdited trims, a cleared or blank entry is left out on write, and an entry keeps its
    // leading blanks until it is edited.
    for (const auto& s : steps) {
        QStringList entries;
        ASSERT_TRUE(twit->read(entries, error)) << s.step;
        s.edit(entries);
        ASSERT_TRUE(twit->write(entries, error)) << s.step;
        EXPECT_EQ(b.read("dat/TWIT.LST"), s.bytes) << s.step;
    }
}

TEST(TwitList, RowsLineUpTheirColons) {
    QStringList entries;
    // Ten entries make the numbers two wide, so 1 to 9 get a leading blank; each entry's own
    // leading blanks are trimmed in its row.
    for (char c = 'a'; c <= 'j'; ++c) entries << QString(2, QChar(c)).prepend("  ");
    const QStringList rows = net::twitRows(entries);
    ASSERT_EQ(rows.size(), 10);
    EXPECT_EQ(rows[0], " 1: aa");
    EXPECT_EQ(rows[8], " 9: ii");
    EXPECT_EQ(rows[9], "10: jj");
    // One entry needs no padding, and no entries give no rows.
    EXPECT_EQ(net::twitRows({"x"}), QStringList{"1: x"});
    EXPECT_TRUE(net::twitRows({}).isEmpty());
}

TEST(TwitList, SixtyLinesShowFiftyOneAndKeepTheRest) {
    TempBoard b;
    QStringList lines;
    for (int i = 1; i <= 60; ++i) lines << QString("twit %1").arg(i);
    b.write("dat/TWIT.LST", crlf(lines));
    const auto twit = net::twitListFile();
    QStringList entries;
    QString error;
    ASSERT_TRUE(twit->read(entries, error));
    ASSERT_EQ(entries.size(), 51);
    EXPECT_EQ(entries.last(), "twit 51");

    entries.swapItemsAt(0, 1);
    ASSERT_TRUE(twit->write(entries, error));
    lines.swapItemsAt(0, 1);
    EXPECT_EQ(b.read("dat/TWIT.LST"), crlf(lines));
}

TEST(TwitList, MissingFileIsCreatedEmpty) {
    TempBoard b;
    const auto twit = net::twitListFile();
    QString error;
    QStringList entries{"stale"};
    // Read on a missing file succeeds, clears what entries held and creates nothing; prepare then
    // makes an empty file.
    ASSERT_TRUE(twit->read(entries, error));
    EXPECT_TRUE(entries.isEmpty());
    EXPECT_FALSE(b.exists("dat/TWIT.LST"));
    ASSERT_TRUE(twit->prepare(error));
    EXPECT_EQ(b.read("dat/TWIT.LST"), QByteArray());
}

}  // namespace
