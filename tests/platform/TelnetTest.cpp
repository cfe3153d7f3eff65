// The caller's telnet read command by command: what is data, what is a
// command, where a command that is under way ends, and the sub-negotiation
// that never does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/Telnet.h"

namespace {

using plat::posix::TelnetFilter;

std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s += char(c);
    return s;
}

struct Case {
    const char* name;
    std::vector<std::string> pieces;  // sent in these reads
    std::string data;                 // what the board gets
    bool inCommand;                   // a command is still under way after them
};

class TelnetReading : public ::testing::TestWithParam<Case> {};

TEST_P(TelnetReading, OnlyDataReachesTheBoard) {
    const Case& c = GetParam();
    TelnetFilter t;
    std::string got;
    for (const std::string& p : c.pieces) got += t.fromCaller(p);
    EXPECT_EQ(got, c.data);
    EXPECT_EQ(t.inCommand(), c.inCommand);
    EXPECT_FALSE(t.broken());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, TelnetReading,
    ::testing::Values(
        Case{"PlainText", {"hello\r\n"}, "hello\r\n", false},
        Case{"DoubledIacIsOne255", {"B" + bytes({255, 255}) + "C"}, "B" + bytes({255}) + "C", false},
        Case{"OptionCommand", {"A" + bytes({255, 251, 1}) + "B"}, "AB", false},
        Case{"TwoByteCommand", {"A" + bytes({255, 241}) + "B"}, "AB", false},
        Case{"LoneIacTakesTheByteAfterIt", {"A" + bytes({255}) + "xB"}, "AB", false},
        Case{"LoneIacAtTheEndWaits", {"A" + bytes({255})}, "A", true},
        Case{"LoneIacSplitFromItsByte", {"A" + bytes({255}), "xB"}, "AB", false},
        Case{"SubNegotiation", {"A" + bytes({255, 250, 24, 1, 255, 240}) + "B"}, "AB", false},
        Case{"DoubledIacInsideSub", {bytes({255, 250, 24, 255, 255, 240, 65, 255, 240}) + "B"}, "B", false},
        Case{"SubSplitOverReads", {bytes({255, 250}), "junk", bytes({255}), bytes({240}) + "B"}, "B", false},
        Case{"SubWithoutEndDropsAll", {bytes({255, 250, 24}) + std::string(5000, 'x') + "\r\n"}, "", true},
        Case{"StraySeIsACommand", {"A" + bytes({255, 240}) + "B"}, "AB", false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Where the command under way ends: the bytes after it are left for the
// board; a reader with no command under way reads nothing.
TEST(TelnetCommandEnd, ReadsUpToTheEndOfTheCommandUnderWay) {
    struct {
        std::string start, ahead;
        size_t taken;
    } const cases[] = {
        {"", "hello", 0},
        {bytes({255}), "xhello", 1},
        {bytes({255}), bytes({255}) + "hello", 1},
        {bytes({255, 253}), bytes({1}) + "hello", 1},
        {bytes({255, 250, 24}), "abc" + bytes({255, 240}) + "hello", 5},
        {bytes({255, 250, 24}), "abc", 3},
    };
    for (const auto& c : cases) {
        TelnetFilter t;
        EXPECT_EQ(t.fromCaller(c.start), "");
        EXPECT_EQ(t.finishCommand(c.ahead), c.taken) << c.ahead;
        const std::string rest = c.ahead.substr(c.taken);
        EXPECT_EQ(t.fromCaller(rest), rest);
    }
}

// A sub-negotiation that runs past the limit breaks the line: nothing after
// it is data, its end included; one just short of it is read as usual.
TEST(TelnetCommandEnd, ASubNegotiationPastTheLimitBreaksTheLine) {
    const std::string open = bytes({255, 250, 24});
    const std::string close = bytes({255, 240});
    {
        TelnetFilter t;
        const std::string within = open + std::string(TelnetFilter::kSubLimit - 6, 'x') + close + "ok";
        EXPECT_EQ(t.fromCaller(within), "ok");
        EXPECT_FALSE(t.broken());
    }
    {
        TelnetFilter t;
        EXPECT_EQ(t.fromCaller(open + std::string(1 << 20, 'x')), "");
        EXPECT_TRUE(t.broken());
        EXPECT_EQ(t.fromCaller(close + "after"), "");
        EXPECT_EQ(t.finishCommand("more"), 4u);
    }
}

}  // namespace
