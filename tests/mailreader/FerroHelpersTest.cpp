#include <gtest/gtest.h>

#include <QDialog>

#include "mailreader/FerroHelpers.h"
#include "msgbase/MailHelpers.h"
#include "tests/mailreader/FerroFixture.h"

using namespace ferro;

namespace {

TEST(FerroHelpersTest, WordWrap) {
    const QString c3(QChar(3));
    struct Case {
        QString text;
        int width;
        bool colours;
        QString wrapped;
    };
    const std::vector<Case> cases = {
        {"ab cd", 5, false, "ab \r\ncd"},
        {"abc", 5, false, "abc"},
        {"abcdefghijkl", 5, false, "abcde\r\nfghij\r\nkl"},
        {"abcdefghij", 5, false, "abcde\r\nfghij\r\n"},
        {"well-known words", 8, false, "well-\r\nknown \r\nwords"},
        {"one\rtwo\r\nthree four", 6, false, "one\r\ntwo\r\nthree \r\nfour"},
        {"anything", 0, false, "anything"},
        // Two colour codes on a line: it runs to width + 4 characters.
        {c3 + "1ab" + c3 + "2cdef ghi", 5, true, c3 + "1ab" + c3 + "2cde\r\nf \r\nghi"},
        {c3 + "1ab" + c3 + "2cdef ghi", 5, false, c3 + "1ab" + c3 + "\r\n2cdef\r\n ghi"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WordWrap(c.text, c.width, c.colours), c.wrapped) << c.text.toStdString() << " / " << c.width;
    // A long line of 100 characters at 85 columns: 85 and 15.
    EXPECT_EQ(WordWrap(QString(100, 'x'), 85, false), QString(85, 'x') + "\r\n" + QString(15, 'x'));
}

// Every line end of a stored text is CR LF, whatever it was written with.
TEST(FerroHelpersTest, ConvertCrLf) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"", ""},
        {"a", "a"},
        {"a\r\nb", "a\r\nb"},
        {"a\nb", "a\r\nb"},
        {"a\rb", "a\r\nb"},
        {"a\n\rb", "a\r\n\r\nb"},
        {"a\r\r\nb\n", "a\r\n\r\nb\r\n"},
        {"\r", "\r\n"},
        {"\n\n", "\r\n\r\n"},
    };
    for (const auto& [text, stored] : cases) EXPECT_EQ(ConvertCrLf(text), stored) << text.toStdString();
}

TEST(FerroHelpersTest, CountOccurrences) {
    struct Case {
        QString text, find;
        int start, count;
    };
    const std::vector<Case> cases = {
        {"aaa", "aa", 0, 2}, {"aaa", "aa", 1, 2}, {"aaa", "aa", 2, 1}, {"aaa", "aa", 4, 0},
        {"", "a", 0, 0},     {"abc", "", 0, 0},   {"aXa", "x", 0, 0},  {"abab", "ab", -3, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountOccurrences(c.text, c.find, c.start), c.count) << c.text.toStdString() << " " << c.start;
}

TEST(FerroHelpersTest, FindUsersByHandleAndRealName) {
    TempBoard board;
    EXPECT_EQ(FindHandle("User 2"), 0);  // no user file
    ferrofx::writeUsers(board, 4, {255, 0, 10, 10});
    EXPECT_EQ(FindHandle(" USER 3 "), 3);
    EXPECT_EQ(FindHandle("user 2"), 0);  // a free record is never a recipient
    EXPECT_EQ(FindHandle("Real 3"), 0);
    EXPECT_EQ(FindRealName("real 4"), 4);
    EXPECT_EQ(FindRealName("nobody"), 0);
    EXPECT_TRUE(board.errorLogLines().isEmpty());
}

TEST(FerroHelpersTest, IsFormLoaded) {
    QDialog d;
    d.setObjectName("frmAbout");
    EXPECT_TRUE(IsFormLoaded("FRMABOUT"));
    EXPECT_FALSE(IsFormLoaded("frmMain"));
}

TEST(FerroHelpersTest, BoardAddressAndNetworkNames) {
    TempBoard board;
    EXPECT_EQ(BoardAddress(), "0");
    EXPECT_EQ(NetworkName(1), "Unknown");
    ferrofx::writeNetworks(board, "  42  ");
    EXPECT_EQ(BoardAddress(), "42");
    EXPECT_EQ(NetworkName(1), "ZelkNet");
    EXPECT_EQ(NetworkName(3), "Unknown");
    EXPECT_EQ(NetworkName(8), "Unknown");
    ferrofx::writeNetworks(board, "");
    EXPECT_EQ(BoardAddress(), "0");
}

}  // namespace
