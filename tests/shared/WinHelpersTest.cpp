/*
 * Checks WinHelpers routines against a pinned clock, a chosen time zone, files of a temporary
 * board, Qt widgets, a scripted path picker and registry reads taken from a file named by
 * ZELK_REGISTRY. plat::Clock::setFixed pins the time that the date routines read. Every test that
 * pins it unpins it before ending, either directly or through ZoneScope, so later tests see the
 * running clock. ZoneScope sets TZ for one case and puts the old zone back when the scope ends.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <ctime>

#include "platform/Clock.h"
#include "shared/ui/ListBoxes.h"
#include "shared/ui/Ui.h"
#include "shared/WinHelpers.h"
#include "tests/common/EnvScope.h"
#include "tests/common/HeldFile.h"
#include "tests/common/TempBoard.h"

namespace {

// Runs the test in another time zone and puts the old one back.
class ZoneScope {
public:
    // tzset makes the C library read TZ again; without it, the zone read last would stay in force.
    explicit ZoneScope(const char* tz) : tz_("TZ", tz) { tzset(); }
    ~ZoneScope() {
        // The old TZ goes back before tzset rereads it. The clock is reset here because each case
        // pins it after its ZoneScope is made.
        tz_.restore();
        tzset();
        plat::Clock::reset();
    }

private:
    EnvScope tz_;
};

QDateTime at(int y, int m, int d, int h = 12, int mi = 0, int s = 0) { return QDateTime(QDate(y, m, d), QTime(h, mi, s)); }

}  // namespace

TEST(WinHelpers, TimeZoneOffsetFollowsZoneAndSeason) {
    struct Case {
        const char* tz;
        QDateTime when;
        const char* expected;
    } cases[] = {
        {"UTC", at(2026, 1, 15), "+0000"},
        {"America/New_York", at(2026, 1, 15), "-0500"},
        {"America/New_York", at(2026, 7, 15), "-0400"},
        {"Europe/Berlin", at(2026, 1, 15), "+0100"},
        {"Europe/Berlin", at(2026, 7, 15), "+0200"},
        {"Asia/Kolkata", at(2026, 7, 15), "+0530"},
        {"America/St_Johns", at(2026, 1, 15), "-0330"},
    };
    // Each case sets TZ first and then pins the clock to c.when, so the offset is the one in force
    // on that date in that zone. For example, New York gives -0500 on 15 January and -0400 on 15
    // July, and the last two cases check half-hour offsets.
    for (const Case& c : cases) {
        ZoneScope zone(c.tz);
        plat::Clock::setFixed(c.when);
        EXPECT_EQ(GetTimeZoneOffset(), QString::fromLatin1(c.expected)) << c.tz << " " << c.when.toString().toStdString();
    }
}

TEST(WinHelpers, DayNumberAndAge) {
    // The arguments are month, day, year, as the leap-day pairs show: 28 February to 1 March spans
    // two days in 2000 but one in 1900.
    EXPECT_EQ(DayNumber(1, 1, 1970), 719468);
    EXPECT_EQ(DayNumber(3, 1, 2000) - DayNumber(2, 28, 2000), 2);  // leap year
    EXPECT_EQ(DayNumber(3, 1, 1900) - DayNumber(2, 28, 1900), 1);  // century, not leap
    EXPECT_EQ(DayNumber(1, 1, 2027) - DayNumber(12, 31, 2026), 1);

    // Ages count from the pinned 14 December 2026. Born 1980-12-14 gives 46 full years, a day
    // later gives one fewer, and 29 February 2000 gives 26.
    plat::Clock::setFixed(at(2026, 12, 14));
    EXPECT_EQ(CalcAge(12, 14, 1980), 46);  // on the birthday: the full years
    EXPECT_EQ(CalcAge(12, 15, 1980), 45);  // the day before
    EXPECT_EQ(CalcAge(2, 29, 2000), 26);
    plat::Clock::reset();
}

TEST(WinHelpers, UnixTimeCountsTheLocalClockMinusTheOffset) {
    plat::Clock::setFixed(at(2026, 12, 14, 5, 48, 6));
    // With no offset, the pinned local clock counts in full: 20801 days of 86400 s, plus 5 h 48
    // min 6 s.
    const qint32 local = UnixTime(0);
    // 2026-12-14 is 20801 days after 1970-01-01.
    EXPECT_EQ(local, 20801 * 86400 + 5 * 3600 + 48 * 60 + 6);
    // The offset reads as hours and minutes: 530 is 5 h 30 min, so 19800 s come off, while -500
    // adds 18000 s and -330 adds 12600 s.
    EXPECT_EQ(UnixTime(530), local - 19800);
    EXPECT_EQ(UnixTime(-500), local + 18000);
    EXPECT_EQ(UnixTime(-330), local + 12600);
    plat::Clock::reset();
}

TEST(WinHelpers, ReadFileApiCutsAtFirstZeroByte) {
    TempBoard b;
    // The 22 bytes hold a zero byte followed by more text. Only what comes before the zero is
    // kept, with byte 0x80 expected as U+20AC.
    b.write("main/NUL.TXT", QByteArray("Welcome\x80 caller\0hidden", 22));
    b.write("main/EMPTY.TXT", QByteArray());
    // nul.txt in lower case still finds NUL.TXT. An empty file, a missing file and a drive path
    // that leads to no file all give an empty string.
    EXPECT_EQ(ReadFileApi(b.path("main", "nul.txt")), QStringLiteral("Welcome\u20AC caller"));
    EXPECT_EQ(ReadFileApi(b.path("main", "EMPTY.TXT")), QString());
    EXPECT_EQ(ReadFileApi(b.path("main", "MISSING.TXT")), QString());
    EXPECT_EQ(ReadFileApi(QStringLiteral("Q:\\UNMAPPED\\X.TXT")), QString());
    EXPECT_EQ(BytesToString(QByteArray("ab\0cd", 5)), QStringLiteral("ab"));
}

TEST(WinHelpers, ReadFileApiGivesNothingWhileAnotherProgramHasTheFile) {
    TempBoard b;
    b.write("txt/BUSY.TXT", "All nodes are busy");
    ASSERT_EQ(ReadFileApi(b.path("txt", "BUSY.TXT")), QStringLiteral("All nodes are busy"));
    // The file is held the way the test's name says another program holds it. The read in between
    // must give an empty string, and the same file reads whole again once it is released.
    HeldFile holder(b.path("txt", "BUSY.TXT"));
    ASSERT_TRUE(holder.ready());
    EXPECT_EQ(ReadFileApi(b.path("txt", "BUSY.TXT")), QString());
    ASSERT_TRUE(holder.release());
    EXPECT_EQ(ReadFileApi(b.path("txt", "BUSY.TXT")), QStringLiteral("All nodes are busy"));
}

TEST(WinHelpers, ListAndComboItems) {
    QComboBox combo;
    // The first argument becomes the item text (7 gives "7", 2.5 gives "2.5"), and the second is
    // kept as the item's data.
    AddComboItem(&combo, 7, 70);
    AddComboItem(&combo, QStringLiteral(" COM1 "), 1);  // a string goes in unchanged
    AddComboItem(&combo, 2.5, -3);
    ASSERT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("7"));
    EXPECT_EQ(combo.itemData(0).toInt(), 70);
    EXPECT_EQ(combo.itemText(1), QStringLiteral(" COM1 "));
    EXPECT_EQ(combo.itemText(2), QStringLiteral("2.5"));
    EXPECT_EQ(combo.itemData(2).toInt(), -3);

    QListWidget list;
    // Leading blanks survive, and a number is shown as its decimal text.
    AddListItem(&list, QStringLiteral("  Node 1"));
    AddListItem(&list, 42);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.item(0)->text(), QStringLiteral("  Node 1"));
    EXPECT_EQ(list.item(1)->text(), QStringLiteral("42"));
    ClearListBox(&list);
    EXPECT_EQ(list.count(), 0);
}

// The one picker of the programs (the folder picker folded into it).
TEST(WinHelpers, PickPathAsksThePickerAndGivesAnAbsolutePath) {
    QTemporaryDir dir;
    // The script's answers are used in order. The first pickPath gets dir/sub/../ and must return
    // the cleaned absolute dir; the second is cancelled and returns an empty string.
    ui::Script script;
    script.answerText(dir.path() + QStringLiteral("/sub/../"));
    script.cancel();
    EXPECT_EQ(ui::pickPath(nullptr, QStringLiteral("Select Folder"), dir.path(), false),
              QDir(dir.path()).absolutePath());
    EXPECT_EQ(ui::pickPath(nullptr, QStringLiteral("Select Folder"), QString(), true), QString());
    ASSERT_EQ(script.asked.size(), 2u);
    // The first ask is recorded as a folder ask, and its text is the start folder that was passed
    // to pickPath.
    EXPECT_EQ(script.asked[0].kind, ui::Asked::Folder);
    EXPECT_EQ(script.asked[0].title, QStringLiteral("Select Folder"));
    EXPECT_EQ(script.asked[0].text, dir.path());
}

TEST(WinHelpers, RegReadValueGivesEmptyTextForNothing) {
    QTemporaryDir dir;
    QFile f(dir.path() + QStringLiteral("/reg.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[HKCU\\Software\\Zelk]\nLevel=dword:5\nBin=binary:00\n");
    f.close();
    // For the scope's lifetime, ZELK_REGISTRY names the file just written, which holds one key
    // with a dword value and a binary value.
    EnvScope registry("ZELK_REGISTRY", f.fileName().toLocal8Bit());
    EXPECT_TRUE(RegKeyExists(plat::RegRoot::CurrentUser, QStringLiteral("Software\\Zelk")));
    const QVariant level = RegReadValue(plat::RegRoot::CurrentUser, QStringLiteral("Software\\Zelk"), QStringLiteral("Level"));
    EXPECT_EQ(level.typeId(), QMetaType::Int);
    EXPECT_EQ(level.toInt(), 5);
    // Neither a binary value nor a missing one gives an invalid QVariant; both come back as an
    // empty QString.
    for (const char* name : {"Bin", "Missing"}) {
        const QVariant v = RegReadValue(plat::RegRoot::CurrentUser, QStringLiteral("Software\\Zelk"), QString::fromLatin1(name));
        EXPECT_EQ(v.typeId(), QMetaType::QString) << name;
        EXPECT_TRUE(v.toString().isEmpty()) << name;
    }
}
