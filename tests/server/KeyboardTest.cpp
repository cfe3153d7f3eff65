#include <gtest/gtest.h>

#include <QStringList>

#include "server/core/Keyboard.h"
#include "tests/common/TempBoard.h"

using kbd::KeyEvent;

namespace {

// Key codes and their US scan codes as the expectations spell them out.
struct K {
    quint8 vk, scan;
};
constexpr K SH{0x10, 0x2A}, CT{0x11, 0x1D}, ALT{0x12, 0x38};
constexpr K F1{0x70, 0x3B}, F10{0x79, 0x44}, DEL{0x2E, 0x53}, ENTER{0x0D, 0x1C}, SPACE{0x20, 0x39};
constexpr K KA{'A', 0x1E}, KX{'X', 0x2D}, KH{'H', 0x23}, KE{'E', 0x12}, KL{'L', 0x26}, KO{'O', 0x18},
    KB{'B', 0x30}, KC{'C', 0x2E}, K3{'3', 0x04}, PLUS{0xBB, 0x0D}, LBRACE{0xDB, 0x1A};

KeyEvent D(K k) { return {k.vk, k.scan, true, 0}; }
KeyEvent U(K k) { return {k.vk, k.scan, false, kbd::KEYEVENTF_KEYUP}; }
std::vector<KeyEvent> press(K k) { return {D(k), U(k)}; }
std::vector<KeyEvent> seq(std::initializer_list<std::vector<KeyEvent>> parts) {
    std::vector<KeyEvent> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

QString show(const std::vector<KeyEvent>& events) {
    QStringList out;
    for (const KeyEvent& e : events)
        out << QStringLiteral("%1%2/%3/%4")
                   .arg(e.down ? QStringLiteral("v") : QStringLiteral("^"))
                   .arg(e.vk, 2, 16, QLatin1Char('0'))
                   .arg(e.scan, 2, 16, QLatin1Char('0'))
                   .arg(e.flags);
    return out.join(QLatin1Char(' '));
}

struct Case {
    const char* keys;
    std::vector<KeyEvent> expected;
};

}  // namespace

// The event sequences of the node commands' keys and of the notation's rules.
TEST(Keyboard, KeyStringsGiveTheirEventSequences) {
    const Case cases[] = {
        // The node commands.
        {"{F10}", press(F10)},
        {"+{F1}", seq({{D(SH)}, press(F1), {U(SH)}})},
        {"+{F10}", seq({{D(SH)}, press(F10), {U(SH)}})},
        // Prefixes: released in the order Shift, Ctrl, Alt.
        {"^%{DEL}", seq({{D(CT), D(ALT)}, press(DEL), {U(CT), U(ALT)}})},
        {"^%{del}", seq({{D(CT), D(ALT)}, press(DEL), {U(CT), U(ALT)}})},
        // A capital needs Shift; a Shift prefix is not pressed twice.
        {"A", seq({{D(SH)}, press(KA), {U(SH)}})},
        {"+A", seq({{D(SH)}, press(KA), {U(SH)}})},
        {"{+}", seq({{D(SH)}, press(PLUS), {U(SH)}})},
        // Named keys ignore case; "~" alone is Enter.
        {"{ENTER}", press(ENTER)},
        {"{enter}", press(ENTER)},
        {"~", press(ENTER)},
        {"{~}", press(ENTER)},
        // Repeat counts.
        {"{F10 2}", seq({press(F10), press(F10)})},
        {"{a 3}", seq({press(KA), press(KA), press(KA)})},
        {"{a3}", seq({press(KA), press(K3)})},
        {"{F10 0}", {}},
        {"{F10 99999999999}", press(F10)},  // a count that does not fit counts once
        // A braced text that names no key is typed.
        {"{Hello}", seq({{D(SH)}, press(KH), {U(SH)}, press(KE), press(KL), press(KL), press(KO)})},
        // No closing brace: the brace is a character of its own.
        {"{ab", seq({{D(SH)}, press(LBRACE), {U(SH)}, press(KA), press(KB)})},
        // A prefix at the end presses and releases its key alone.
        {"x+", seq({press(KX), {D(SH), U(SH)}})},
        // A blank is a key, not a prefix.
        {" c", seq({press(SPACE), press(KC)})},
        // Characters no key of the layout types are left out.
        {"a\u00e9b\u20acc", seq({press(KA), press(KB), press(KC)})},
        {"", {}},
    };
    for (const Case& c : cases) {
        const QString keys = QString::fromUtf8(c.keys);
        EXPECT_EQ(show(kbd::keyEvents(keys)), show(c.expected)) << "key string: " << c.keys;
    }
}

TEST(Keyboard, ControlCharactersUseCtrlWithTheirLetter) {
    // Character 1 is typed as Ctrl+A.
    EXPECT_EQ(show(kbd::keyEvents(QString(QChar(1)))), show(seq({{D(CT)}, press(KA), {U(CT)}})));
    // A Ctrl prefix already holds the key the character needs.
    EXPECT_EQ(show(kbd::keyEvents(QStringLiteral("^") + QChar(1))), show(seq({{D(CT)}, press(KA), {U(CT)}})));
}

namespace {

// A node window's key channel: takes events until it is told to fail.
class Channel : public kbd::KeySink {
public:
    int refuseFrom = -1;       // index of the first event refused (-1: none)
    bool refuseOnce = false;   // only that one event is refused
    bool ends = false;         // the window has ended once it refuses
    std::vector<KeyEvent> delivered, attempted;
    bool send(const KeyEvent& e) override {
        const int n = int(attempted.size());
        attempted.push_back(e);
        const bool refuse = refuseFrom >= 0 && (refuseOnce ? n == refuseFrom : n >= refuseFrom);
        if (!refuse) delivered.push_back(e);
        return !refuse;
    }
    bool gone() const override { return ends && refuseFrom >= 0 && int(attempted.size()) > refuseFrom; }
};

}  // namespace

TEST(Keyboard, SendKeysDeliversToTheTargetWindow) {
    TempBoard board;
    Channel ch;
    EXPECT_TRUE(VbSendKeys(QStringLiteral("+{F1}"), &ch));
    EXPECT_EQ(show(ch.delivered), show(kbd::keyEvents(QStringLiteral("+{F1}"))));
    EXPECT_TRUE(board.errorLogLines().isEmpty());
}

TEST(Keyboard, SendKeysToAGoneWindowSendsNothingAndReportsIt) {
    TempBoard board;
    EXPECT_FALSE(VbSendKeys(QStringLiteral("{F10}"), nullptr));
    const QStringList log = board.errorLogLines();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QStringLiteral(" frmMain VbSendKeys - "))) << log[0].toStdString();

    // A window that refuses the first event receives nothing at all.
    Channel ch;
    ch.refuseFrom = 0;
    EXPECT_FALSE(VbSendKeys(QStringLiteral("{F10}{F10}"), &ch, QStringLiteral("frmMain")));
    EXPECT_TRUE(ch.delivered.empty());
    EXPECT_EQ(ch.attempted.size(), 1u);
    EXPECT_EQ(board.errorLogLines().size(), 2);
}

// After a failure no key stays down: the key in the middle of its press and
// the held prefixes are released (Shift, Ctrl, Alt last), and the rest of the
// string is dropped.
TEST(Keyboard, SendKeysReleasesHeldKeysAfterAFailure) {
    TempBoard board;
    struct Failure {
        const char* keys;
        int refused;  // index of the refused event
        std::vector<KeyEvent> delivered;
    };
    const Failure failures[] = {
        // F1 down refused: Shift is released, the next token never starts.
        {"+{F1}x", 1, {D(SH), U(SH)}},
        // F10 up refused: F10 is released, then Ctrl and Alt.
        {"^%{F10}x", 3, {D(CT), D(ALT), D(F10), U(F10), U(CT), U(ALT)}},
        // The Shift a capital needs is released too.
        {"aBc", 3, {D(KA), U(KA), D(SH), U(SH)}},
        // Nothing held: nothing more is sent.
        {"{F10}{F1}", 2, press(F10)},
    };
    for (const Failure& f : failures) {
        Channel ch;
        ch.refuseFrom = f.refused;
        ch.refuseOnce = true;
        EXPECT_FALSE(VbSendKeys(QString::fromUtf8(f.keys), &ch)) << f.keys;
        EXPECT_EQ(show(ch.delivered), show(f.delivered)) << f.keys;
    }
}

// A node that hangs up on the key it was sent ends its window before the
// key is released: the keys were taken. A window that ends while keys are
// still to be pressed, or refuses a release without ending, did not take them.
TEST(Keyboard, AWindowThatEndsOnItsLastKeyHasTakenIt) {
    const struct {
        const char* keys;
        int refused;  // index of the first event refused; -1: the last one
        bool ends;
        bool taken;
    } cases[] = {
        {"{F10}", -1, true, true},   // boot: F10 pressed, the node ends
        {"BYE~", -1, true, true},    // log off: Enter pressed, the board ends
        {"BYE~", 2, true, false},    // ended after B: Y, E and Enter never pressed
        {"{F10}", -1, false, false}, // the release refused by a live window
    };
    for (const auto& c : cases) {
        TempBoard board;
        Channel ch;
        const int all = int(kbd::keyEvents(QString::fromUtf8(c.keys)).size());
        ch.refuseFrom = c.refused >= 0 ? c.refused : all - 1;
        ch.ends = c.ends;
        EXPECT_EQ(VbSendKeys(QString::fromUtf8(c.keys), &ch), c.taken) << c.keys << " refused from " << ch.refuseFrom;
        EXPECT_EQ(board.errorLogLines().isEmpty(), c.taken) << c.keys;
    }
}
