// A node window's screen fed the bytes a board writes: its lines, colours,
// cursor moves and code page 437 characters as the screen shows them, read
// back through the accessibility tree as a screen reader reads them, and
// the keys the sysop types turned into key strings.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>

#include "platform/CodePage.h"
#include "platform/Process.h"
#include "platform/Windows.h"
#include "server/core/NodeScreen.h"
#include "server/core/NodeWindows.h"
#include "tests/common/EnvScope.h"
#include "tests/common/ScreenSamples.h"

namespace {

const QColor kGrey(0xAA, 0xAA, 0xAA), kBlack(0, 0, 0), kRed(0xAA, 0, 0), kBlue(0, 0, 0xAA),
    kYellow(0xFF, 0xFF, 0x55), kWhite(0xFF, 0xFF, 0xFF), kBrightCyan(0x55, 0xFF, 0xFF);

QString accessibleText(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    if (!a) return QStringLiteral("(no interface)");
    QAccessibleTextInterface* t = a->textInterface();
    if (!t) return QStringLiteral("(no text)");
    // The text interface and the value say the same.
    EXPECT_EQ(t->text(0, t->characterCount()), a->text(QAccessible::Value));
    EXPECT_EQ(a->role(), QAccessible::Terminal);
    return t->text(0, t->characterCount());
}

TEST(NodeScreen, DrawsTheBoardsBytes) {
    struct Case {
        const char* what;
        QByteArray bytes;
        QStringList lines;  // the first rows
        QPoint cursor;
    };
    const Case cases[] = {
        {"lines", "Welcome to Test Board!\r\nYou are on node 1.\r\n", {"Welcome to Test Board!", "You are on node 1.", ""}, {0, 2}},
        {"cursor moves", "\x1b[2J\x1b[3;5HThere\x1b[1;1HHere\x1b[2;10H", {"Here", "", "    There"}, {9, 1}},
        {"backspace and overwrite", "abc\b\bX\r\nline", {"aXc", "line"}, {4, 1}},
        {"erase to end of line", "Goodbye!\r\x1b[KGone", {"Gone"}, {4, 0}},
        {"code page 437", "\xc9\xcd\xbb \x82t\x82 \xb0\xb1\xb2 \x9c", {QString::fromUtf8("╔═╗ été ░▒▓ £")}, {13, 0}},
        {"wraps at column 80", QByteArray(81, 'x'), {QString(80, QLatin1Char('x')), QStringLiteral("x")}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NodeScreen s;
        s.feed(c.bytes);
        const QStringList lines = s.lines();
        ASSERT_EQ(lines.size(), NodeScreen::kRows);
        EXPECT_EQ(lines.mid(0, c.lines.size()), c.lines);
        EXPECT_EQ(s.cursor(), c.cursor);
    }

    // Bytes come as the file grows: an escape cut in two is one escape.
    NodeScreen s;
    s.feed("\x1b[");
    s.feed("31mRed");
    EXPECT_EQ(s.lines().first(), QStringLiteral("Red"));
    EXPECT_EQ(s.foregroundAt(0, 0), kRed);
}

TEST(NodeScreen, ShowsTheDosColours) {
    NodeScreen s;
    s.feed("plain \x1b[1;33myellow\x1b[0m \x1b[44;37mblue\x1b[0m \x1b[1;36mcyan\x1b[7mrev\x1b[0m \x1b[1;37;41mX");
    struct Cell {
        int column;
        QColor fg, bg;
    };
    const Cell cells[] = {
        {0, kGrey, kBlack},         // the DOS screen's default
        {6, kYellow, kBlack},       // bold brown is yellow
        {13, kGrey, kBlue},
        {18, kBrightCyan, kBlack},  // bold is the bright half
        {22, kBlack, kBrightCyan},  // reverse
        {26, kWhite, kRed},
    };
    for (const Cell& c : cells) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(s.foregroundAt(0, c.column), c.fg);
        EXPECT_EQ(s.backgroundAt(0, c.column), c.bg);
    }
    EXPECT_EQ(s.lines().first(), QStringLiteral("plain yellow blue cyanrev X"));
}

TEST(NodeScreen, ItsLinesAreItsAccessibleText) {
    NodeScreen s;
    s.feed("\x1b[1;32mWelcome!\x1b[0m\r\n\r\nType a line; BYE leaves.\r\n");
    EXPECT_EQ(accessibleText(&s), QStringLiteral("Welcome!\n\nType a line; BYE leaves."));
    s.feed("\x1b[2J\x1b[HCleared");
    EXPECT_EQ(accessibleText(&s), QStringLiteral("Cleared"));
}

TEST(NodeScreen, TypedKeysBecomeKeyStrings) {
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        QString text;
        QString keys;
    };
    const Case cases[] = {
        {Qt::Key_B, Qt::NoModifier, "b", "b"},
        {Qt::Key_B, Qt::ShiftModifier, "B", "B"},
        {Qt::Key_Return, Qt::NoModifier, "\r", "~"},
        {Qt::Key_Enter, Qt::KeypadModifier, "\r", "~"},
        {Qt::Key_Backspace, Qt::NoModifier, "\b", "{BS}"},
        {Qt::Key_Escape, Qt::NoModifier, "\x1b", "{ESC}"},
        {Qt::Key_F10, Qt::NoModifier, "", "{F10}"},
        {Qt::Key_F1, Qt::ShiftModifier, "", "+{F1}"},
        {Qt::Key_Up, Qt::NoModifier, "", "{UP}"},
        {Qt::Key_Plus, Qt::ShiftModifier, "+", "{+}"},
        {Qt::Key_AsciiTilde, Qt::ShiftModifier, "~", "{~}"},
        {Qt::Key_C, Qt::ControlModifier, "\x03", "^c"},
        {Qt::Key_X, Qt::AltModifier, "x", "%x"},
        {Qt::Key_Shift, Qt::ShiftModifier, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " " + c.keys.toStdString());
        const QKeyEvent e(QEvent::KeyPress, c.key, c.mods, c.text);
        EXPECT_EQ(NodeScreen::keyString(&e), c.keys);
    }

    // The screen hands them on as typed.
    NodeScreen s;
    QStringList typed;
    s.onKeys = [&](const QString& k) { typed << k; };
    QTest::keyClicks(&s, QStringLiteral("By"));
    QTest::keyClick(&s, Qt::Key_Tab);
    QTest::keyClick(&s, Qt::Key_Return);
    EXPECT_EQ(typed, (QStringList{"B", "y", "{TAB}", "~"}));
}

// What a caller can make a node write: each hostile sequence, whole and cut
// in two at every byte (of a long string, every thousandth, and every
// one near its ends and its bound), is survived, and the screen shows the
// text that follows it, at the top left in the default colours.
TEST(NodeScreen, OutlivesHostileBytes) {
    const QByteArray after = "\x1b[0m\x1b[2J\x1b[HOK";
    auto check = [&](NodeScreen& s, const char* what, qsizetype cut) {
        s.feed(after);
        const QStringList lines = s.lines();
        ASSERT_EQ(lines.size(), NodeScreen::kRows);
        EXPECT_EQ(lines.first(), QStringLiteral("OK")) << what << " cut at " << cut;
        EXPECT_EQ(s.foregroundAt(0, 0), kGrey) << what << " cut at " << cut;
        EXPECT_EQ(s.cursor(), QPoint(2, 0)) << what << " cut at " << cut;
    };
    for (const screensamples::Sample& c : screensamples::hostileSamples()) {
        SCOPED_TRACE(c.what);
        QElapsedTimer clock;
        clock.start();
        const qsizetype n = c.bytes.size();
        NodeScreen whole;
        whole.feed(c.bytes);
        check(whole, c.what, -1);
        for (qsizetype cut = 1; cut < n; ++cut) {
            const bool nearEdge = cut < 300 || n - cut < 300 || qAbs(cut - ScreenBytesFilter::kMaxString) < 8;
            if (n > 8192 && !nearEdge && cut % 997 != 0) continue;
            NodeScreen s;
            s.feed(c.bytes.left(cut));
            s.feed(c.bytes.mid(cut));
            check(s, c.what, cut);
            if (HasFailure()) return;
        }
        std::printf("[ figures  ] %s: %lld ms\n", c.what, qlonglong(clock.elapsed()));
        std::fflush(stdout);
    }
}

// What the board's screens use comes through the filter as it was sent:
// the screen is the same whether fed whole, cut anywhere or byte by byte.
TEST(NodeScreen, KeepsWhatTheBoardUses) {
    auto cells = [](const NodeScreen& s) {
        QStringList out = s.lines();
        for (int r = 0; r < NodeScreen::kRows; ++r)
            for (int c = 0; c < NodeScreen::kColumns; ++c)
                out << s.foregroundAt(r, c).name() + s.backgroundAt(r, c).name();
        out << QStringLiteral("%1,%2").arg(s.cursor().x()).arg(s.cursor().y());
        return out;
    };
    for (const QByteArray& screen : screensamples::boardScreens()) {
        SCOPED_TRACE(screen.left(40).toStdString());
        // As it is, but for the DOS cursor save and restore, which the
        // terminal knows as ESC 7 and ESC 8.
        ScreenBytesFilter filter;
        EXPECT_EQ(filter.pass(screen), QByteArray(screen).replace("\x1b[s", "\x1b" "7").replace("\x1b[u", "\x1b" "8"));
        NodeScreen whole;
        whole.feed(screen);
        const QStringList want = cells(whole);
        NodeScreen bytewise;
        for (const char c : screen) bytewise.feed(QByteArray(1, c));
        EXPECT_EQ(cells(bytewise), want);
        for (qsizetype cut = 1; cut < screen.size(); cut += qMax<qsizetype>(7, screen.size() / 200)) {
            NodeScreen s;
            s.feed(screen.left(cut));
            s.feed(screen.mid(cut));
            ASSERT_EQ(cells(s), want) << "cut at " << cut;
        }
    }

    // Sixteen arguments are the terminal's to take; seventeen are dropped whole.
    NodeScreen s;
    s.feed(screensamples::manyArguments(16, 'm').replace("1m", "31m") + "R" +
           screensamples::manyArguments(17, 'm').replace("1m", "32m") + "G");
    EXPECT_EQ(s.lines().first(), QStringLiteral("RG"));
    EXPECT_EQ(s.foregroundAt(0, 0), QColor(0xFF, 0x55, 0x55));
    EXPECT_EQ(s.foregroundAt(0, 1), QColor(0xFF, 0x55, 0x55));

    // The cursor saved and restored, both ways.
    NodeScreen saved;
    saved.feed("ab\x1b" "7\x1b[5;5Hx\x1b" "8c\x1b[s\x1b[9;9Hy\x1b[ud");
    EXPECT_EQ(saved.lines().first(), QStringLiteral("abcd"));
}

// A sequence longer than the filter holds is dropped whole, however it is
// cut into reads: nothing of it reaches the screen but the controls inside
// it, which take effect there. One that just fits passes.
TEST(NodeScreen, DropsALongSequenceWhole) {
    const auto sized = [](const QByteArray& head, char fill, const QByteArray& end, int total) {
        return head + QByteArray(total - head.size() - end.size(), fill) + end;
    };
    // A cursor move of many arguments, as a caller sent it.
    const auto cursorMove = [](int total) {
        QByteArray b("\x1b[");
        while (b.size() < total) b += "99;99999;";
        return b.left(total - 1) + "H";
    };
    struct Case {
        const char* what;
        QByteArray sequence;
        QByteArray passed;  // what of it reaches the terminal
    };
    const Case cases[] = {
        {"SGR of 256 bytes", sized("\x1b[", '0', "31m", 256), "\x1b[31m"},
        {"SGR of 257 bytes", sized("\x1b[", '0', "31m", 257), ""},
        {"SGR of 300 bytes", sized("\x1b[", '0', "m", 305), ""},
        {"SGR of 4,000 bytes", sized("\x1b[", '0', "31m", 4000), ""},
        {"cursor move of 362 bytes", cursorMove(362), ""},
        {"cursor move of two arguments, 362 bytes", sized("\x1b[", '0', "5;" + QByteArray(150, '0') + "9H", 362), ""},
        {"cursor move of 4,000 bytes", cursorMove(4000), ""},
        {"private mode of 300 bytes", sized("\x1b[?", '0', "25l", 300), ""},
        {"line feeds inside, 300 bytes", sized("\x1b[", '0', "\r\n0m", 300), "\r\n"},
        {"intermediates of 300 bytes", sized("\x1b", ' ', "F", 300), ""},
        {"OSC of 257 bytes", sized("\x1b]0;", 'x', "\x07", 257), ""},
        {"OSC of 300 bytes, lines inside", sized("\x1b]2;\r\n", 'x', "\x1b\\", 300), ""},
        {"OSC of 4,000 bytes", sized("\x1b]0;", 'x', "\x1b\\", 4000), ""},
        {"DCS of 300 bytes", sized("\x1bP1$r", '0', "\x1b\\", 300), ""},
        {"DCS of 4,000 bytes, lines inside", sized("\x1bP\r\n", '1', "\x1b\\", 4000), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bytes = "A" + c.sequence + "B";
        const QByteArray want = "A" + c.passed + "B";
        ScreenBytesFilter whole;
        EXPECT_EQ(whole.pass(bytes), want);
        // Cut in two anywhere, and in three around the old bound.
        for (qsizetype cut = 1; cut < bytes.size(); ++cut) {
            ScreenBytesFilter f;
            QByteArray out = f.pass(bytes.left(cut));
            out += f.pass(bytes.mid(cut));
            ASSERT_EQ(out, want) << "cut at " << cut;
        }
        for (const qsizetype first : {qsizetype(200), qsizetype(255)}) {
            for (qsizetype second = first + 1; second < qMin<qsizetype>(bytes.size(), 400); ++second) {
                ScreenBytesFilter f;
                QByteArray out = f.pass(bytes.left(first));
                out += f.pass(bytes.mid(first, second - first));
                out += f.pass(bytes.mid(second));
                ASSERT_EQ(out, want) << "cut at " << first << " and " << second;
            }
        }
        NodeScreen s;
        s.feed(bytes);
        EXPECT_EQ(s.text(), c.passed.contains('\n') ? QStringLiteral("A\nB") : QStringLiteral("AB"));
    }
}

// Code page 437 has no C1 controls: every byte from 0x80 up reaches the
// terminal as a character above U+009F, so an 8-bit control string or
// sequence can only come in its ESC form, which the filter sees.
TEST(NodeScreen, CodePage437HasNoC1Controls) {
    for (int b = 0x80; b < 0x100; ++b) {
        const QString c = plat::fromCp437(QByteArray(1, char(b)));
        ASSERT_EQ(c.size(), 1) << b;
        EXPECT_GE(c.at(0).unicode(), 0xA0) << b;
    }
}

// Without a display no node window is made; with one they are.
TEST(NodeScreen, NoWindowsWithoutADisplay) {
    const bool offscreen = QGuiApplication::platformName() == QLatin1String("offscreen");
    NodeWindows windows;
    EXPECT_EQ(windows.makeWindows, !offscreen);
    if (!offscreen) return;
    windows.follow(1, 1);
    EXPECT_TRUE(windows.windows().isEmpty());
}

// A node's window in a registry of the test's own: a program that runs in a
// new window of that title until the test ends it.
class NodeWindowFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(work_.isValid());
        windowsEnv_.set(QFile::encodeName(work_.path() + QStringLiteral("/windows")));
    }
    void TearDown() override {
        for (qint64 pid : started_) KillProcessTree(qint32(pid), false);
    }
    quint32 start(const QString& line) {
        plat::StartOptions o;
        o.commandLine = line;
        o.title = QStringLiteral("Node[1] - ZELK32");
        o.show = plat::SW_HIDE;
        const plat::StartedProcess p = plat::startProcess(o);
        EXPECT_TRUE(p.ok()) << qPrintable(p.error);
        if (p.ok()) started_ << p.pid;
        EXPECT_NE(p.window, 0u);
        return p.window;
    }
    static void append(quint32 window, const QByteArray& bytes, int times = 1) {
        QFile f(plat::detail::screenFile(window));
        ASSERT_TRUE(f.open(QIODevice::Append));
        for (int i = 0; i < times; ++i) ASSERT_EQ(f.write(bytes), bytes.size());
        ASSERT_TRUE(f.flush());
        f.close();
        ASSERT_EQ(f.error(), QFileDevice::NoError);
    }

    QTemporaryDir work_;
    EnvScope windowsEnv_{"ZELK_WINDOWS"};
    QList<qint64> started_;
};

// A session of 100 MB: a window made then, and one that fell behind while
// it grew, show its last screen within a second, not its old screens one
// after another. With clears, the screen from the last one; with lines
// only, the last lines.
TEST_F(NodeWindowFile, ShowsALongSessionsLastScreenAtOnce) {
    QByteArray screens;
    for (int i = 0; screens.size() < 1024 * 1024; ++i)
        screens += "\x1b[2J\x1b[H\x1b[1;33mScreen " + QByteArray::number(i) + "\x1b[0m\r\n" +
                   screensamples::boardScreens()[2] + "\x1b[5;1Hbottom";
    QByteArray lines;
    for (int i = 0; lines.size() < 1024 * 1024; ++i) lines += "an old line " + QByteArray::number(i) + "\r\n";
    QByteArray lastLines;
    for (int i = 1; i <= 30; ++i) lastLines += "line " + QByteArray::number(i) + "\r\n";
    QStringList wantLines;
    for (int i = 7; i <= 30; ++i) wantLines << QStringLiteral("line %1").arg(i);
    wantLines << QString();

    struct Case {
        const char* what;
        QByteArray body, last;
        QString firstRow;
        bool behind;  // a window made before the session grew
    };
    const Case cases[] = {
        {"screens with clears, a new window", screens, "\x1b[2J\x1b[HThe last screen\r\n", "The last screen", false},
        {"screens with clears, a window behind", screens, "\x1b[2J\x1b[HThe last screen\r\n", "The last screen", true},
        {"lines only, a new window", lines, lastLines, "line 7", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const quint32 window = start(QStringLiteral("sleep 60"));
        ASSERT_NE(window, 0u);
        append(window, "\x1b[2JFirst screen");
        std::unique_ptr<NodeWindow> early;
        if (c.behind) {
            early = std::make_unique<NodeWindow>(window, 1);
            ASSERT_EQ(early->lines().first(), QStringLiteral("First screen"));
        }
        append(window, c.body, 100);
        append(window, c.last);
        ASSERT_GT(QFileInfo(plat::detail::screenFile(window)).size(), 100 * 1024 * 1024);

        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<NodeWindow> w = c.behind ? std::move(early) : std::make_unique<NodeWindow>(window, 1);
        const bool shown = QTest::qWaitFor([&] { return w->lines().first() == c.firstRow; }, 5000);
        const qint64 ms = clock.elapsed();
        EXPECT_TRUE(shown) << qPrintable(w->text());
        EXPECT_LT(ms, 1000);
        std::printf("[ figures  ] %s: the last screen of a 100 MB screen file shown in %lld ms\n", c.what, qlonglong(ms));
        if (c.firstRow.startsWith(QLatin1String("line"))) {
            EXPECT_EQ(w->lines().mid(0, 25), wantLines);
        }
    }
}

// A window made late starts where the tail holds a whole line: a line feed
// inside a control string's body, or inside a control sequence, is none, so
// the window never paints what the screen never showed.
TEST_F(NodeWindowFile, ALateWindowStartsOutsideAnyString) {
    struct Case {
        const char* what;
        QByteArray open, close;  // around the body
    };
    const Case cases[] = {
        {"OSC ended by BEL", "\x1b]0;", "\x07"},
        {"OSC ended by ST", "\x1b]2;", "\x1b\\"},
        {"DCS", "\x1bP1$r", "\x1b\\"},
        {"control sequence", "\x1b[", "m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The body's line feed stands early in the tail, before any other.
        const QByteArray body = QByteArray(1000, ':') + "\r\n" + QByteArray(1000, '=');
        const QByteArray sequence = c.open + body + c.close;
        QByteArray after;
        for (int i = 0; after.size() < NodeWindow::kTail - sequence.size() + 500; ++i)
            after += "line " + QByteArray::number(i).rightJustified(5, '0') + "\r\n";
        const qint64 tailAt = 20000 + sequence.size() + after.size() - NodeWindow::kTail;
        ASSERT_GT(tailAt, 20000 + c.open.size());
        ASSERT_LT(tailAt, 20000 + c.open.size() + 1000);
        const quint32 window = start(QStringLiteral("sleep 60"));
        ASSERT_NE(window, 0u);
        append(window, QByteArray(20000 - 2, '.') + "\r\n" + sequence + after);

        NodeWindow w(window, 1);
        const QStringList lines = w.lines();
        EXPECT_EQ(lines.at(23), QStringLiteral("line ") + QString::number(after.count('\n') - 1).rightJustified(5, '0'));
        for (const QString& l : lines)
            EXPECT_FALSE(l.contains(QLatin1Char(':')) || l.contains(QLatin1Char('='))) << l.toStdString();
        EXPECT_TRUE(w.text().startsWith(QLatin1String("line "))) << w.text().left(200).toStdString();
    }
}

// A node that writes 10 MB to its screen: while it runs, its screen file
// takes no more on the disk than the limit and what a second brings, and
// afterwards no more than the limit; its end, the screen, is kept whole, and
// a window made then shows it.
TEST_F(NodeWindowFile, AScreenFileStaysWithinItsBound) {
    NodeWindows windows;  // cuts the screen files of the windows, with a display or without
    const quint32 window = start(QStringLiteral(
        "sh -c \"i=0; while [ $i -lt 160 ]; do head -c 65536 /dev/zero | tr '\\000' x; printf '\\r\\nline %d\\r\\n' $i; "
        "i=$((i+1)); done; sleep 60\""));
    qint64 total = 0;
    for (int i = 0; i < 160; ++i) total += 65536 + 2 + QByteArray("line " + QByteArray::number(i)).size() + 2;
    ASSERT_NE(window, 0u);
    const QByteArray path = QFile::encodeName(plat::detail::screenFile(window));
    auto onDisk = [&] {
        struct stat st {};
        return ::stat(path.constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : qint64(-1);
    };
    // Each look: what the file takes on the disk, against the limit and
    // what the node wrote since the last cut could have come (a trim's
    // interval and some, for a tick that comes late).
    struct Look {
        qint64 ms, size;
    };
    QList<Look> looks;
    qint64 most = 0, worst = 0;
    QElapsedTimer clock;
    clock.start();
    const QString file = QString::fromLocal8Bit(path);
    const bool written = QTest::qWaitFor(
        [&] {
            const qint64 taken = onDisk();
            const Look now{clock.elapsed(), QFileInfo(file).size()};
            qint64 since = 0;
            for (const Look& l : looks)
                if (now.ms - l.ms <= NodeWindows::kTrimMs + 500) {
                    since = now.size - l.size;
                    break;
                }
            if (looks.isEmpty() || now.ms - looks.first().ms <= NodeWindows::kTrimMs + 500) since = now.size;
            looks << now;
            most = qMax(most, taken);
            worst = qMax(worst, taken - NodeWindows::kScreenFileLimit - since);
            return now.size >= total;
        },
        120000);
    const double seconds = double(clock.elapsed()) / 1000;
    ASSERT_TRUE(written);
    const qint64 size = QFileInfo(file).size();
    EXPECT_LE(worst, 64 * 1024) << "more on the disk than the limit and what came since a cut could have been";
    QTest::qWait(NodeWindows::kTrimMs + 500);
    const qint64 after = onDisk();
    EXPECT_LE(after, NodeWindows::kScreenFileLimit);
    std::printf("[ figures  ] %lld bytes written in %.1f s: at most %lld bytes on the disk, %lld afterwards\n",
                qlonglong(size), seconds, qlonglong(most), qlonglong(after));

    QFile f(QString::fromLocal8Bit(path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ASSERT_TRUE(f.seek(size - NodeWindows::kScreenFileKeep));
    const QByteArray kept = f.readAll();
    EXPECT_EQ(kept.count('\0'), 0) << "the kept end is whole";
    EXPECT_TRUE(kept.endsWith("\r\nline 159\r\n"));
    // Its last line, a line of 64 KB longer than what a window reads, and
    // the one after.
    NodeWindow w(window, 1);
    const QString last = w.lines().at(22);
    EXPECT_TRUE(!last.isEmpty() && last.count(QLatin1Char('x')) == last.size()) << last.toStdString();
    EXPECT_EQ(w.lines().at(23), QStringLiteral("line 159"));
}

}  // namespace
