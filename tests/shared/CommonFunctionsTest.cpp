/*
 * Checks the shared helper routines with table-driven gtest cases. The helpers covered are number
 * parsing with half-to-even rounding, key filters, padding, splitting, replacing and trimming
 * text, command-line lookup, uptime text, file checks on a temporary board, and the exact format
 * of error-log lines. Each table row is checked in a loop, and its input is streamed into the
 * failure message so a failing row can be found. The file tests use a fixture whose TempBoard is
 * built before the scope that maps drive C: onto it, because members are built in declaration
 * order. The error-log fixture clears the program name after each test.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTimer>

#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/RecordFile.h"
#include "shared/RecordsCore.h"
#include "tests/common/EnvScope.h"
#include "tests/common/HeldFile.h"
#include "tests/common/RoundingMode.h"
#include "tests/common/TempBoard.h"

namespace {

// Turns a QString into a std::string so failure messages can stream it after <<.
std::string s(const QString& q) { return q.toStdString(); }

// ---- Numbers and filters -------------------------------------------------

TEST(CommonNumbers, ValIntegerAndValLong) {
    // Each row holds an input text with the expected 16-bit ValInteger result and the expected
    // 32-bit ValLong result for the same text.
    struct Case {
        const char* text;
        qint16 integer;
        qint32 longValue;
    };
    // The rows show clamping: ValInteger stays within plus or minus 32767, so "-32768" gives
    // -32767. ValLong stays within plus or minus 2147483647, so "-2147483648" gives -2147483647.
    // Overflowing text such as "1E400" clamps to the top value in both parsers.
    const Case cases[] = {
        {"40000", 32767, 40000},
        {"-40000", -32767, -40000},
        {"-32768", -32767, -32768},
        {"32767.4", 32767, 32767},
        {"3000000000", 32767, 2147483647},
        {"-3000000000", -32767, -2147483647},
        {"-2147483648", -32767, -2147483647},
        {"1E400", 32767, 2147483647},
        // Halves go to the even neighbour.
        {"2.5", 2, 2},
        {"3.5", 4, 4},
        {"-2.5", -2, -2},
        {".5", 0, 0},
        {"1.5", 2, 2},
        {"2.51", 3, 3},
        // Only the leading number counts; blanks, tabs and line feeds are skipped.
        {"abc", 0, 0},
        {"", 0, 0},
        {"12abc", 12, 12},
        {"  12 34", 1234, 1234},
        {"\t-\t8", -8, -8},
        {"+7", 7, 7},
        {"--7", 0, 0},
        {"1,5", 1, 1},
        {"1.2.3", 1, 1},
        {"0x10", 0, 0},
        {"-", 0, 0},
        {".", 0, 0},
        // Exponents with E or D; an unfinished exponent is ignored.
        {"1e3", 1000, 1000},
        {"1D2", 100, 100},
        {"25e-1", 2, 2},
        {"1e", 1, 1},
        {"1e+", 1, 1},
        {"e5", 0, 0},
    };
    // Every text goes through both parsers, and c.text is streamed so a failure names its row.
    for (const Case& c : cases) {
        const QString t = QString::fromLatin1(c.text);
        EXPECT_EQ(ValInteger(t), c.integer) << c.text;
        EXPECT_EQ(ValLong(t), c.longValue) << c.text;
    }
    // ValCheck gives 0 for zero and 1 for any nonzero value of either sign, as these four checks
    // show.
    EXPECT_EQ(ValCheck(0), 0);
    EXPECT_EQ(ValCheck(1), 1);
    EXPECT_EQ(ValCheck(-1), 1);
    EXPECT_EQ(ValCheck(255), 1);
}

// Halves go to the even neighbour whatever rounding mode the thread has set
// (a library or a plug-in may leave another one behind).
TEST(CommonNumbers, RoundHalfEvenWhateverTheRoundingMode) {
    // 2^52 is 4503599627370496, and above it adjacent doubles are at least 1 apart. That makes
    // 4503599627370495.5 the largest double with a fractional half, and the half goes to the even
    // 4503599627370496.
    const std::pair<double, double> cases[] = {
        {0.5, 0.0},    {1.5, 2.0},     {2.5, 2.0},          {3.5, 4.0},   {-0.5, 0.0},
        {-1.5, -2.0},  {-2.5, -2.0},   {2.4999, 2.0},       {2.5001, 3.0}, {-2.6, -3.0},
        {7.0, 7.0},    {-7.0, -7.0},   {32767.5, 32768.0},  {1e300, 1e300},
        {4503599627370495.5, 4503599627370496.0},  // the last values with a half
    };
    // Each mode in RoundingModeScope::modes is set in turn. ASSERT_TRUE stops the test if a mode
    // cannot be set, so no checks run under an unknown mode.
    for (const int mode : RoundingModeScope::modes) {
        RoundingModeScope scope(mode);
        ASSERT_TRUE(scope.ok());
        for (const auto& [value, expected] : cases) {
            // The same value is checked once per mode, so the trace tags each failure with both
            // the mode and the value.
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << value);
            EXPECT_EQ(RoundHalfEven(value), expected);
        }
        // The parsers are checked again under each mode. "-3.5" gives -4 and "100001.5" gives
        // 100002, because -4 and 100002 are the even neighbours. "100000.5" stays at 100000 for
        // the same reason.
        EXPECT_EQ(ValInteger(QStringLiteral("2.5")), 2);
        EXPECT_EQ(ValInteger(QStringLiteral("-3.5")), -4);
        EXPECT_EQ(ValLong(QStringLiteral("100000.5")), 100000);
        EXPECT_EQ(ValLong(QStringLiteral("100001.5")), 100002);
    }
}

TEST(CommonFilters, KeysThatPass) {
    // Each row holds a key code and the expected verdict of each filter: folder names, file names
    // with the extension allowed, file names with it forbidden, letters, and numbers.
    struct Case {
        int key;
        bool dir, fileAllow, fileForbid, letter, number;
    };
    // Backspace (8) passes every filter. The dot passes only the allowing file filter and the
    // number filter. Blank, CR (13), DEL (127) and 233 pass none of them. Letters of either case
    // pass the letter filter, and only digits and the dot pass the number filter.
    const Case cases[] = {
        {8, true, true, true, true, true},        {'.', false, true, false, false, true},
        {' ', false, false, false, false, false}, {'!', true, true, true, false, false},
        {'\'', true, true, true, false, false},   {'-', true, true, true, false, false},
        {'0', true, true, true, false, true},      {'9', true, true, true, false, true},
        {':', true, true, true, false, false},    {'A', true, true, true, true, false},
        {'Z', true, true, true, true, false},      {'\\', true, true, true, false, false},
        {'_', true, true, true, false, false},    {'`', true, true, true, false, false},
        {'a', true, true, true, true, false},     {'z', true, true, true, true, false},
        {'~', true, true, true, false, false},    {'/', false, false, false, false, false},
        {'[', false, false, false, false, false}, {'^', false, false, false, false, false},
        {'{', false, false, false, false, false}, {'"', false, false, false, false, false},
        {'*', false, false, false, false, false}, {'?', false, false, false, false, false},
        {13, false, false, false, false, false},  {127, false, false, false, false, false},
        {233, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ValidDirKey(c.key), c.dir) << c.key;
        // The dot is the only row whose verdict differs between ALLOW_EXT and FORBID_EXT.
        EXPECT_EQ(ValidFileKey(c.key, QStringLiteral("ALLOW_EXT")), c.fileAllow) << c.key;
        EXPECT_EQ(ValidFileKey(c.key, QStringLiteral("FORBID_EXT")), c.fileForbid) << c.key;
        EXPECT_EQ(ValidLetterKey(c.key), c.letter) << c.key;
        EXPECT_EQ(ValidNumberKey(c.key), c.number) << c.key;
    }
    // Any other mode allows the dot; the caller's own mode is normalised.
    EXPECT_TRUE(ValidFileKey('.', QString()));
    EXPECT_TRUE(ValidFileKey('.', QStringLiteral("whatever")));
    // Blanks around the mode and its case are ignored, so "  forbid_ext " still forbids the dot.
    EXPECT_FALSE(ValidFileKey('.', QStringLiteral("  forbid_ext ")));
    // A mode held in a variable is rewritten in place. A recognised mode is trimmed and
    // upper-cased, and anything else becomes ALLOW_EXT, as the next checks show.
    QString mode = QStringLiteral(" forbid_ext ");
    EXPECT_FALSE(ValidFileKey('.', mode));
    EXPECT_EQ(mode, QStringLiteral("FORBID_EXT"));
    mode = QStringLiteral("sideways");
    EXPECT_TRUE(ValidFileKey('.', mode));
    EXPECT_EQ(mode, QStringLiteral("ALLOW_EXT"));
}

// ---- Text ------------------------------------------------------------------

TEST(CommonText, StrPad) {
    struct Case {
        const char* text;
        int length;
        const char* pad;
        const char* mode;
        const char* expected;
    };
    // Text longer than the length is cut to its first characters in every mode. Only the first
    // character of the pad is used, and an empty pad means a blank. An unknown or empty mode pads
    // on the right. Centring puts the odd extra character on the right, so "a" padded to 4 gets
    // one star before it and two after. A length of 0 gives an empty string.
    const Case cases[] = {
        {"7", 2, "0", "PAD_LEFT", "07"},
        {"123", 2, "0", "PAD_LEFT", "12"},
        {"123", 2, "0", "PAD_CENTER", "12"},
        {"abc", 3, "0", "PAD_LEFT", "abc"},
        {"a", 4, "*", "PAD_CENTER", "*a**"},
        {"ab", 5, "-", " pad_center ", "-ab--"},
        {"x", 3, "", "PAD_LEFT", "  x"},
        {"x", 3, ".", "SIDEWAYS", "x.."},
        {"x", 3, ".", "", "x.."},
        {"x", 3, "ab", "PAD_RIGHT", "xaa"},
        {"", 2, "0", "PAD_LEFT", "00"},
        {"abc", 0, "0", "PAD_LEFT", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrPad(QString::fromLatin1(c.text), c.length, QString::fromLatin1(c.pad),
                         QString::fromLatin1(c.mode)),
                  QString::fromLatin1(c.expected))
            << c.text << " " << c.length << " " << c.mode;
}

// Only a to z change: the neighbours of the range, digits, upper case and
// the single-byte letters beyond ASCII stay as they are.
TEST(CommonText, UpperAscii) {
    // Each row pairs a text with its expected ASCII-only upper-casing. The fourth row builds
    // characters above 127 from code points so they can be seen to stay unchanged.
    const struct {
        QString text;
        QString upper;
    } cases[] = {
        {"abc xyz", "ABC XYZ"},
        {"`a{z@Z[", "`A{Z@Z["},
        {"1:2/3.4@fidonet", "1:2/3.4@FIDONET"},
        {QString(QChar(0xE9)) + QChar(0xDF) + QChar(0xFF) + "e",
         QString(QChar(0xE9)) + QChar(0xDF) + QChar(0xFF) + "E"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(upperAscii(c.text), c.upper) << c.text.toStdString();
        // The single-character overload is compared, position by position, with the string result,
        // so both overloads must agree.
        for (qsizetype i = 0; i < c.text.size(); ++i) EXPECT_EQ(upperAscii(c.text[i]), c.upper[i]);
    }
}

TEST(CommonText, WithoutTrailingBackslashes) {
    const struct {
        const char* folder;
        const char* stored;
    } cases[] = {
        {"C:\\BBS\\FILES\\", "C:\\BBS\\FILES"},  {"C:\\", "C:"},          {" C:\\BBS \\ \\ ", "C:\\BBS"},
        {"C:\\BBS", "C:\\BBS"},                {"\\\\", ""},            {"  ", ""},
        {"\tC:\\\t\\", "\tC:\\\t"},  // tabs are content
    };
    // Backslashes and blanks are removed together from the end in any mix, and leading blanks are
    // trimmed as well. A text made only of backslashes or blanks becomes empty.
    for (const auto& c : cases)
        EXPECT_EQ(withoutTrailingBackslashes(QString::fromLatin1(c.folder)), QString::fromLatin1(c.stored)) << c.folder;
}

TEST(CommonText, Explode) {
    struct Case {
        const char* delimiter;
        const char* text;
        int limit, minimum;
        QStringList expected;
    };
    // A limit above 0 caps the number of pieces and leaves the rest in the last piece, while 0 and
    // -1 set no cap. The minimum pads the result with empty pieces but never cuts it. The
    // delimiter matches regardless of case, so "AND" splits "aandb" and "x" splits at "X". Empty
    // text still yields one empty piece.
    const Case cases[] = {
        {":", "a:b:c", 2, 0, {"a", "b:c"}},
        {":", "a:b:c", 1, 0, {"a:b:c"}},
        {":", "a:b:c", -1, 0, {"a", "b", "c"}},
        {":", "", 0, 2, {"", ""}},
        {":", "", 0, 0, {""}},
        {":", "a::b", 0, 0, {"a", "", "b"}},
        {":", "a:", 0, 0, {"a", ""}},
        {":", "abc", 0, 0, {"abc"}},
        {",", "a,b", 0, 5, {"a", "b", "", "", ""}},
        {",", "a,b,c", 0, 2, {"a", "b", "c"}},
        {"x", "1X2x3", 0, 0, {"1", "2", "3"}},
        {"AND", "aandb", 0, 0, {"a", "b"}},
        {"=", "KEY=a=b", 2, 2, {"KEY", "a=b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Explode(QString::fromLatin1(c.delimiter), QString::fromLatin1(c.text), c.limit, c.minimum),
                  c.expected)
            << c.text << " limit " << c.limit << " min " << c.minimum;
}

TEST(CommonText, StrReplace) {
    struct Case {
        const char* text;
        const char* find;
        const char* replacement;
        int maximum, mode;
        const char* expected;
    };
    // Mode -1 repeats passes until nothing changes, and mode 0 makes a single pass. The maximum
    // counts replacements: with maximum 3 and mode -1, "a" becomes "aa", then "aaa", then "aaaa"
    // before the cap stops it. An empty search string leaves the text as it is.
    const Case cases[] = {
        {"a  b     c", "  ", " ", 0, -1, "a b c"},  // collapse runs of blanks
        {"a  b     c", "  ", " ", 0, 0, "a b   c"},  // one pass behind each replacement
        {"a b c", " ", "", 0, 0, "abc"},
        {"a b c", " ", ".", 0, 0, "a.b.c"},
        {"aaa", "a", "aa", 0, 0, "aaaaaa"},  // goes on behind the inserted text
        {"aaa", "a", "b", 2, 0, "bba"},
        {"x", "x", "y", -5, 0, "y"},  // a negative maximum is no maximum
        {"a", "a", "aa", 3, -1, "aaaa"},
        {"abc", "", "x", 0, 0, "abc"},
        {"abc", "b", "b", 0, -1, "abc"},
        {"ABC", "b", "x", 0, 0, "ABC"},  // exact match only
        // Starting over without a maximum after putting the text back in would
        // never end: such a call goes on behind each replacement instead.
        {"a a", "a", "aa", 0, -1, "aa aa"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrReplace(QString::fromLatin1(c.text), QString::fromLatin1(c.find),
                             QString::fromLatin1(c.replacement), c.maximum, c.mode),
                  QString::fromLatin1(c.expected))
            << c.text << " / " << c.find << " / " << c.replacement << " mode " << c.mode;
}

TEST(CommonText, StrReplaceLetsPendingEventsRun) {
    bool ran = false;
    // A zero-delay single-shot timer is queued before the call. ran being true afterwards shows
    // that StrReplace processes pending Qt events while it works.
    QTimer::singleShot(0, [&] { ran = true; });
    EXPECT_EQ(StrReplace(QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("b"));
    EXPECT_TRUE(ran);
}

TEST(CommonText, CrLfAndColourCodes) {
    struct Case {
        QString text;
        QString expected;
    };
    // Only whole CR LF pairs are stripped from the end, repeatedly. An LF without a CR before it
    // stops the stripping, and in "a\r\r\n" only the last pair goes, leaving the lone CR.
    const Case trailing[] = {
        {QStringLiteral("abc\r\n\r\n"), QStringLiteral("abc")},
        {QStringLiteral("abc\n"), QStringLiteral("abc\n")},  // a lone LF stays
        {QStringLiteral("abc\r\n\n"), QStringLiteral("abc\r\n\n")},
        {QStringLiteral("a\r\r\n"), QStringLiteral("a\r")},
        {QStringLiteral("\r\n"), QString()},
        {QStringLiteral("   "), QStringLiteral("   ")},
        {QString(), QString()},
    };
    for (const Case& c : trailing) EXPECT_EQ(StripTrailingCrLf(c.text), c.expected) << s(c.text);

    // With false, blanks and CR LF pairs are trimmed from both ends in any mix. With true, only CR
    // LF pairs at the very ends are removed, so blanks outside the pairs keep everything in place.
    EXPECT_EQ(TrimCrLf(QStringLiteral(" \r\n abc \r\n "), false), QStringLiteral("abc"));
    EXPECT_EQ(TrimCrLf(QStringLiteral("\r\n\r\nx\r\n\r\n")), QStringLiteral("x"));
    EXPECT_EQ(TrimCrLf(QStringLiteral("\r\nabc\r\n"), true), QStringLiteral("abc"));
    EXPECT_EQ(TrimCrLf(QStringLiteral(" \r\nabc\r\n "), true), QStringLiteral(" \r\nabc\r\n "));
    EXPECT_EQ(TrimCrLf(QStringLiteral("\tx\r\n")), QStringLiteral("\tx"));  // only blanks are trimmed

    // Character code 3 begins a colour code. It is dropped together with the one character after
    // it, and a code 3 at the very end is dropped alone. Two in a row remove each other, because
    // the second counts as the first one's following character.
    const QChar c3(3);
    EXPECT_EQ(StripHeartCodes(c3 + QStringLiteral("1Hello ") + c3 + QStringLiteral("2World")),
              QStringLiteral("Hello World"));
    EXPECT_EQ(StripHeartCodes(QStringLiteral("abc") + c3), QStringLiteral("abc"));
    EXPECT_EQ(StripHeartCodes(QString(c3) + c3 + QStringLiteral("x")), QStringLiteral("x"));
}

TEST(CommonText, Sorting) {
    QStringList a{"b", "A", "a", "C", "B"};
    SortArray(a);
    // Keys are compared upper-cased, so "A" and "a" tie and keep their input order. "b" comes
    // before "B" for the same reason.
    EXPECT_EQ(a, QStringList({"A", "a", "b", "B", "C"}));  // equal keys keep their order
    QStringList b{"_x", "ax", "Zx"};
    SortArray(b);
    // After upper-casing, "_" (95) sorts after "Z" (90) and "A" (65), so "_x" ends up last.
    EXPECT_EQ(b, QStringList({"ax", "Zx", "_x"}));  // by the upper-cased character codes
    // SortString splits on the delimiter, sorts the pieces and joins them again. In "b||a" the
    // empty middle piece sorts first, which leaves a leading delimiter.
    EXPECT_EQ(SortString(QStringLiteral("c,a,B"), QStringLiteral(",")), QStringLiteral("a,B,c"));
    EXPECT_EQ(SortString(QStringLiteral("b||a"), QStringLiteral("|")), QStringLiteral("|a|b"));
    EXPECT_EQ(SortString(QString(), QStringLiteral(",")), QString());
}

TEST(CommonText, GetCommandLine) {
    // The key is trimmed, and switches are matched regardless of case on the part before the first
    // "=". A switch with no "=" or with an empty value yields "1". The value is upper-cased, the
    // first of two same switches wins, and a prefix or a key without the slash matches nothing.
    const QStringList args{"/resetwindow", "", "", "/x=5", "/Q=", "/A=b=c", "/N=1", "/n=2"};
    struct Case {
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"/RESETWINDOW", "1"}, {"/X", "5"},   {" /x ", "5"}, {"/Q", "1"},      {"/A", "B=C"},
        {"/N", "1"},           {"/Y", ""},    {"/RESET", ""}, {"RESETWINDOW", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetCommandLine(args, QString::fromLatin1(c.key)), QString::fromLatin1(c.expected)) << c.key;
    // An empty argument list yields an empty string.
    EXPECT_EQ(GetCommandLine(QStringList(), QStringLiteral("/X")), QString());
    // This test program was started without such a switch.
    EXPECT_EQ(GetCommandLine(QStringLiteral("/RESETWINDOW")), QString());
}

TEST(CommonText, CalcUptime) {
    struct Case {
        qint32 seconds;
        bool shortForm;
        const char* expected;
    };
    // 93784 seconds is 1 day (86400) plus 7384, which is 2 hours (7200) plus 184, that is 3
    // minutes and 4 seconds. The long form keeps plural words even for 1, and a negative count
    // gives all zeros.
    const Case cases[] = {
        {61, true, "0d 0h 1m 1s"},
        {0, false, "0 days, 0 hours, 0 minutes, 0 seconds"},
        {93784, true, "1d 2h 3m 4s"},
        {93784, false, "1 days, 2 hours, 3 minutes, 4 seconds"},
        {86399, true, "0d 23h 59m 59s"},
        {2147483647, true, "24855d 3h 14m 7s"},
        {-5, true, "0d 0h 0m 0s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalcUptime(c.seconds, c.shortForm), QString::fromLatin1(c.expected)) << c.seconds;
}

TEST(CommonText, RoundDown) {
    // Values are cut toward zero, so -3.99 gives -3, not -4.
    EXPECT_EQ(RoundDown(3.99), 3.0);
    EXPECT_EQ(RoundDown(-3.99), -3.0);
    EXPECT_EQ(RoundDown(7.0), 7.0);
    // Values whose text form has an exponent are still cut at the point.
    EXPECT_EQ(RoundDown(1.5e20), 1.5e20);
    EXPECT_EQ(RoundDown(1.5e-5), 0.0);
}

// ---- Files -----------------------------------------------------------------

// A board with drive C: mapped to its root.
class CommonFiles : public ::testing::Test {
protected:
    TempBoard board;
    // board is declared first, so its root already exists when this scope sets the variable that
    // maps C: onto it.
    EnvScope drive{"ZELK_DRIVE_C", QFile::encodeName(board.root())};
};

TEST_F(CommonFiles, ExistenceTests) {
    // The files are written in mixed case on disk while the rows name them in upper case, which
    // shows that lookups ignore case.
    board.write("dat/UserFile.Dat", "x");
    board.write("main/.HIDDEN.BAT", "x");
    struct Case {
        const char* path;
        bool wildcard;
        bool file, dir;
    };
    // Blanks around the path are ignored, and an unmapped drive or a blank path finds nothing.
    // Patterns count only visible entries: files for the file check and folders for the folder
    // check. With the second argument true, the existing USERFILE.DAT path also passes the folder
    // check.
    const Case cases[] = {
        {"C:\\DAT\\USERFILE.DAT", false, true, false},
        {"  c:\\dat\\userfile.dat  ", false, true, false},
        {"C:\\DAT", false, false, true},
        {"C:\\DAT\\", false, false, true},
        {"C:\\DAT\\MISSING.DAT", false, false, false},
        {"C:\\NOWHERE\\X", false, false, false},
        {"Q:\\DAT", false, false, false},
        {"", false, false, false},
        {"   ", false, false, false},
        {"C:\\DAT\\*.DAT", false, true, true},
        {"C:\\DAT\\USERFILE.DAT", true, true, true},
        {"C:\\DAT\\*.BAT", false, false, false},
        {"C:\\MAIN\\*.BAT", false, false, false},  // hidden files do not count
        {"C:\\D?T", false, false, true},           // folders only in the folder search
        {"C:\\DAT", true, false, true},
    };
    for (const Case& c : cases) {
        const QString p = QString::fromLatin1(c.path);
        EXPECT_EQ(CheckFileExists(p, c.wildcard), c.file) << c.path;
        EXPECT_EQ(CheckDirExists(p, c.wildcard), c.dir) << c.path;
    }
    // None of these lookups, the failing ones included, may write to the error log.
    EXPECT_TRUE(board.errorLogLines().isEmpty());
}

TEST_F(CommonFiles, CreateAndClearFiles) {
    // The path is trimmed and mapped through C:, and the new file is empty.
    EXPECT_TRUE(CreateFile(QStringLiteral(" C:\\DAT\\NEW.DAT ")));
    EXPECT_TRUE(board.exists("dat/NEW.DAT"));
    EXPECT_EQ(board.read("dat/NEW.DAT"), QByteArray());

    board.write("dat/Keep.Dat", "content");
    // With false, an existing file keeps its content and the call still succeeds. With true, the
    // file is truncated.
    EXPECT_TRUE(CreateFile(QStringLiteral("C:\\DAT\\KEEP.DAT"), false));
    EXPECT_EQ(board.read("dat/Keep.Dat"), QByteArray("content"));
    EXPECT_TRUE(CreateFile(QStringLiteral("C:\\DAT\\KEEP.DAT"), true));
    EXPECT_EQ(board.read("dat/Keep.Dat"), QByteArray());
    EXPECT_FALSE(board.exists("dat/KEEP.DAT"));  // the existing spelling was used

    // The text is trimmed and written as single-byte characters followed by CR LF.
    ClearFile(QStringLiteral("C:\\DAT\\FLAG.TXT"), QStringLiteral("  caf\u00e9 on  "));
    EXPECT_EQ(board.read("dat/FLAG.TXT"), QByteArray("caf\xe9 on\r\n"));
    // Blank-only text empties the file instead of writing a line. The lower-case name still
    // reaches the existing FLAG.TXT.
    ClearFile(QStringLiteral("C:\\DAT\\flag.txt"), QStringLiteral("   "));
    EXPECT_TRUE(board.exists("dat/FLAG.TXT"));
    EXPECT_EQ(board.read("dat/FLAG.TXT"), QByteArray());
    EXPECT_TRUE(board.errorLogLines().isEmpty());

    // Failures are logged under the routine's own name.
    EXPECT_FALSE(CreateFile(QStringLiteral("C:\\NOWHERE\\NEW.DAT")));
    ClearFile(QStringLiteral("C:\\NOWHERE\\FLAG.TXT"), QStringLiteral("x"));
    EXPECT_FALSE(CreateFile(QStringLiteral("Q:\\NEW.DAT")));
    const QStringList lines = board.errorLogLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("  modCommonFunctions CreateFile - "))) << s(lines[0]);
    EXPECT_TRUE(lines[1].contains(QStringLiteral("  modCommonFunctions ClearFile - "))) << s(lines[1]);
    EXPECT_TRUE(lines[2].contains(QStringLiteral("  modCommonFunctions CreateFile - "))) << s(lines[2]);
    EXPECT_FALSE(board.exists("NOWHERE"));
}

TEST_F(CommonFiles, ReadFileContents) {
    // In text mode every line-ending style becomes CR LF and trailing line breaks are dropped. In
    // binary mode the bytes pass through, except for trailing CR LF pairs. A lone LF, a byte above
    // 127 and a NUL byte all survive.
    board.write("txt/Crlf.Txt", "a\r\nb\r\n\r\n");
    board.write("txt/LF.TXT", "a\nb\n");
    board.write("txt/CR.TXT", "a\rb");
    // The length 10 is passed so the embedded NUL byte does not end the array.
    board.write("txt/BIN.DAT", QByteArray("a\nb\xe9\x00z\r\n\r\n", 10));
    board.write("txt/EMPTY.TXT", "");
    struct Case {
        const char* path;
        bool binary;
        QString expected;
    };
    const Case cases[] = {
        {"C:\\TXT\\CRLF.TXT", false, QStringLiteral("a\r\nb")},
        {"C:\\TXT\\LF.TXT", false, QStringLiteral("a\r\nb")},
        {"C:\\TXT\\CR.TXT", false, QStringLiteral("a\r\nb")},
        {"C:\\TXT\\CRLF.TXT", true, QStringLiteral("a\r\nb")},
        {"C:\\TXT\\LF.TXT", true, QStringLiteral("a\nb\n")},
        {"C:\\TXT\\BIN.DAT", true, QStringLiteral("a\nb\u00e9") + QChar(0) + QStringLiteral("z")},
        {"C:\\TXT\\EMPTY.TXT", false, QString()},
        {"C:\\TXT\\MISSING.TXT", false, QString()},
        {"", false, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadFileContents(QString::fromLatin1(c.path), c.binary), c.expected) << c.path;
    EXPECT_TRUE(board.errorLogLines().isEmpty());  // a missing file is no error

    // A folder where a file is expected is an error, unlike a missing file, and it is logged once.
    EXPECT_EQ(ReadFileContents(QStringLiteral("C:\\TXT")), QString());
    const QStringList lines = board.errorLogLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("  modCommonFunctions ReadFileContents - "))) << s(lines[0]);
}

TEST_F(CommonFiles, GetData) {
    // Keys on both sides are trimmed and matched regardless of case. The value is everything after
    // the first "=" of the first matching line, left untrimmed, so "systemid" gives "  42 " and
    // the later line is ignored. Lines ending in a bare LF are split as well.
    board.write("dat/NET.1", "Name = Zelk\r\nnoequals\r\nSYSTEMID=  42 \r\nx=1=2\nsystemid=second\r\n");
    const QString file = QStringLiteral("C:\\DAT\\NET.1");
    EXPECT_EQ(GetData(QStringLiteral("systemid"), file), QStringLiteral("  42 "));
    EXPECT_EQ(GetData(QStringLiteral(" NAME "), file), QStringLiteral(" Zelk"));
    EXPECT_EQ(GetData(QStringLiteral("X"), file), QStringLiteral("1=2"));
    EXPECT_EQ(GetData(QStringLiteral("noequals"), file), QString());
    EXPECT_EQ(GetData(QStringLiteral("missing"), file), QString());
    // An empty key, an empty file name or a missing file each yield an empty string.
    EXPECT_EQ(GetData(QString(), file), QString());
    EXPECT_EQ(GetData(QStringLiteral("X"), QString()), QString());
    EXPECT_EQ(GetData(QStringLiteral("X"), QStringLiteral("C:\\DAT\\NET.2")), QString());
}

TEST_F(CommonFiles, FileNames) {
    struct Case {
        const char* path;
        const char* expected;
    };
    // The result is the text after the last backslash or slash, with blanks trimmed. A trailing
    // separator gives an empty name.
    const Case bases[] = {
        {"C:\\BBS\\MAIN.CFG ", "MAIN.CFG"}, {" MAIN.CFG", "MAIN.CFG"},        {"", ""},
        {"C:\\BBS\\", ""},                  {"/srv/bbs/x.dat", "x.dat"},      {"C:\\BBS\\ a b.txt", "a b.txt"},
    };
    for (const Case& c : bases)
        EXPECT_EQ(GetFileBasename(QString::fromLatin1(c.path)), QString::fromLatin1(c.expected)) << c.path;

    board.write("dat/Sub Dir/Long Name.Txt", "x");
    board.write("dat/.Hidden", "x");
    // Each path component is replaced by its spelling on disk, while the drive letter keeps the
    // caller's case. Hidden entries are found too, and any missing component gives an empty
    // result.
    const Case longs[] = {
        {"C:\\DAT\\SUB DIR\\LONG NAME.TXT", "C:\\dat\\Sub Dir\\Long Name.Txt"},
        {" c:\\dat\\sub dir ", "c:\\dat\\Sub Dir"},
        {"C:\\DAT\\.HIDDEN", "C:\\dat\\.Hidden"},
        {"C:\\DAT\\MISSING\\LONG NAME.TXT", ""},
        {"C:\\DAT\\SUB DIR\\MISSING.TXT", ""},
        {"Q:\\DAT", ""},
        {"", ""},
    };
    for (const Case& c : longs)
        EXPECT_EQ(GetLongFilename(QString::fromLatin1(c.path)), QString::fromLatin1(c.expected)) << c.path;
    // A native path below the root is handled the same way and keeps its forward slashes.
    EXPECT_EQ(GetLongFilename(board.root() + QStringLiteral("/DAT/sub dir")), board.root() + QStringLiteral("/dat/Sub Dir"));
    // Relative components are kept as written and resolved from the current folder.
    EXPECT_EQ(GetLongFilename(QStringLiteral("..\\DAT\\SUB DIR")), QStringLiteral("..\\dat\\Sub Dir"));  // cwd is main

    // An existing path comes back trimmed with its spaces kept, and a missing one gives an empty
    // string.
    EXPECT_EQ(GetShortFilename(QStringLiteral(" C:\\DAT\\SUB DIR\\LONG NAME.TXT ")),
              QStringLiteral("C:\\DAT\\SUB DIR\\LONG NAME.TXT"));
    EXPECT_EQ(GetShortFilename(QStringLiteral("C:\\DAT")), QStringLiteral("C:\\DAT"));
    EXPECT_EQ(GetShortFilename(QStringLiteral("C:\\DAT\\MISSING.TXT")), QString());
    EXPECT_EQ(GetShortFilename(QString()), QString());
}

TEST_F(CommonFiles, IsFileLocked) {
    // The content is checked again at the end to show that none of the lock checks write to the
    // file.
    board.write("main/DATABASE.CFG", QByteArray(131, ' '));
    const QString file = QStringLiteral("C:\\MAIN\\database.cfg");
    const QString modes[] = {QStringLiteral("READ"), QStringLiteral("WRITE"), QString(), QStringLiteral(" read write "),
                             QStringLiteral("bogus"), QStringLiteral(" read ")};
    // A missing file and a folder are never reported as locked.
    EXPECT_FALSE(IsFileLocked(QStringLiteral("C:\\MAIN\\MISSING.CFG"), QStringLiteral("READ")));
    EXPECT_FALSE(IsFileLocked(QStringLiteral("C:\\MAIN"), QString()));
    for (const QString& m : modes) EXPECT_FALSE(IsFileLocked(file, m)) << s(m);

    {
        // While a reader holds the file, every mode except WRITE reports it locked, including
        // empty, combined and unknown modes.
        HeldFile reader(board.path("main", "DATABASE.CFG"), QStringLiteral("<"));
        ASSERT_TRUE(reader.ready());
        const bool expected[] = {true, false, true, true, true, true};
        for (size_t i = 0; i < std::size(modes); ++i) EXPECT_EQ(IsFileLocked(file, modes[i]), expected[i]) << s(modes[i]);
        // The release must succeed so the next block starts with the file free.
        ASSERT_TRUE(reader.release());
    }
    {
        HeldFile writer(board.path("main", "DATABASE.CFG"), QStringLiteral(">>"));
        ASSERT_TRUE(writer.ready());
        // While a writer holds the file, every mode except READ reports it locked. " read " is
        // trimmed and counts as READ.
        const bool expected[] = {false, true, true, true, true, false};
        for (size_t i = 0; i < std::size(modes); ++i) EXPECT_EQ(IsFileLocked(file, modes[i]), expected[i]) << s(modes[i]);
        ASSERT_TRUE(writer.release());
    }
    for (const QString& m : modes) EXPECT_FALSE(IsFileLocked(file, m)) << s(m);
    EXPECT_EQ(board.read("main/DATABASE.CFG"), QByteArray(131, ' '));
}

// ---- Error log ---------------------------------------------------------------

class ErrorLogTest : public ::testing::Test {
protected:
    // Clearing the name keeps one test's program name out of the next test's log lines.
    void TearDown() override { setProgramName(QString()); }
    TempBoard board;
};

TEST_F(ErrorLogTest, WritesOneExactLinePerError) {
    setProgramName(QStringLiteral(" ZELK32 "));
    // After the timestamp, each line holds the trimmed program name, "v" and the version, two
    // blanks, the module, the routine, " - " and the message, ending in CR LF.
    ErrorLog(QStringLiteral("GetMainCfg"), QStringLiteral("3.0.060711"), QStringLiteral("modZELK"),
             QStringLiteral("File not found"));
    // The routine, module and message come out trimmed. The version's trailing blank stays, so
    // three blanks come before the module, and the message is written as single bytes.
    ErrorLog(QStringLiteral(" Proc "), QStringLiteral("1.0 "), QStringLiteral(" frmMain "), QStringLiteral(" Caf\u00e9 "));
    // CR LF and bare LF inside the message each become a single blank, so the entry stays on one
    // line.
    ErrorLog(QStringLiteral("Timer1_Timer"), QStringLiteral("3.0"), QStringLiteral("frmMain"),
             QStringLiteral("first\r\nsecond\nthird"));
    EXPECT_EQ(board.read("main/Z32ERROR.LOG"),
              QByteArray("Mon 2026-12-14 05:48:06 ZELK32 v3.0.060711  modZELK GetMainCfg - File not found\r\n"
                         "Mon 2026-12-14 05:48:06 ZELK32 v1.0   frmMain Proc - Caf\xe9\r\n"
                         "Mon 2026-12-14 05:48:06 ZELK32 v3.0  frmMain Timer1_Timer - first second third\r\n"));
}

TEST_F(ErrorLogTest, AppendsToTheLogOfTheCurrentDirectoryWhateverItsCase) {
    setProgramName(QStringLiteral("Mopper"));
    // The log already exists under a lower-case name. ErrorLog must append to it and not start a
    // separate upper-case file.
    board.write("main/z32error.log", "earlier line\r\n");
    ErrorLog(QStringLiteral("Main"), QStringLiteral("1.0.060711"), QStringLiteral("modMain"), QStringLiteral("Disk full"));
    // Both spellings may exist only on a file system that ignores case, where they must read the
    // same content.
    EXPECT_FALSE(board.exists("main/Z32ERROR.LOG") && board.exists("main/z32error.log") &&
                 board.read("main/Z32ERROR.LOG") != board.read("main/z32error.log"));
    EXPECT_EQ(board.read("main/z32error.log"),
              QByteArray("earlier line\r\nMon 2026-12-14 05:48:06 Mopper v1.0.060711  modMain Main - Disk full\r\n"));
}

TEST_F(ErrorLogTest, RecordZeroGivesExactlyOneLine) {
    setProgramName(QStringLiteral("ZELK32"));
    board.write("main/MAIN.CFG", QByteArray(372, 'x'));
    qint16 flag = 0;
    // Asking for record 0 sets the flag to -1, returns an empty record and logs one line. That
    // line carries the routine name passed in, the modZELK module and the file's full path.
    const MainCfg r = rec::getRecord<MainCfg>(dataFile(BoardDir::Main, QStringLiteral("MAIN.CFG")), 0, flag, "GetMainCfg");
    EXPECT_EQ(flag, -1);
    EXPECT_EQ(r.bbsname, QString());
    EXPECT_EQ(r.maxchannelno, 0);
    EXPECT_EQ(board.errorLogLines(),
              QStringList({QStringLiteral("Mon 2026-12-14 05:48:06 ZELK32 v") + ProgramVersion +
                           QStringLiteral("  modZELK GetMainCfg - Cannot read ") +
                           dataFile(BoardDir::Main, QStringLiteral("MAIN.CFG")) + QStringLiteral(": Bad record number")}));
}

TEST_F(ErrorLogTest, RoutinesLogUnderTheirOwnNames) {
    setProgramName(QStringLiteral("Ferro"));
    // A negative length is an invalid argument: StrPad returns an empty string and logs the
    // failure under its own routine name.
    EXPECT_EQ(StrPad(QStringLiteral("abc"), -1), QString());
    EXPECT_EQ(board.errorLogLines(),
              QStringList({QStringLiteral("Mon 2026-12-14 05:48:06 Ferro v") + ProgramVersion +
                           QStringLiteral("  modCommonFunctions StrPad - Invalid procedure call or argument")}));
}

}  // namespace
