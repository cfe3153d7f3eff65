// The field kit of the board editors: one table per rule.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "server/forms/EditBoxes.h"
#include "server/forms/FieldForm.h"
#include "server/forms/FieldKit.h"
#include "shared/RecordsCore.h"
#include "shared/ui/Ui.h"
#include "tests/common/RoundingMode.h"

namespace {

// expected is nullopt wherever the number does not fit width.
struct NumberCase {
    QString text;
    forms::Bits width;
    std::optional<qint32> expected;
};

TEST(FieldKit, LeadingNumberRoundsHalfToEvenAndRefusesWhatDoesNotFit) {
    // 2.5→2, 3.5→4 and -2.5→-2 show halves rounding to the even neighbour. A non-digit ends the
    // number (12abc→12), and text with no number gives 0. 32767.5 rounds to the even 32768, which
    // is beyond 16 bits, so it is refused.
    const NumberCase cases[] = {
        {"2.5", forms::Bits::B16, 2},          {"3.5", forms::Bits::B16, 4},
        {"7.", forms::Bits::B16, 7},           {"", forms::Bits::B16, 0},
        {"abc", forms::Bits::B16, 0},          {"12abc", forms::Bits::B16, 12},
        {"-2.5", forms::Bits::B16, -2},        {"32767", forms::Bits::B16, 32767},
        {"32767.5", forms::Bits::B16, std::nullopt}, {"40000", forms::Bits::B16, std::nullopt},
        {"-32768", forms::Bits::B16, -32768},  {"40000", forms::Bits::B32, 40000},
        {"2147483647", forms::Bits::B32, 2147483647}, {"2147483648", forms::Bits::B32, std::nullopt},
        {"1e300", forms::Bits::B32, std::nullopt},
    };
    // Halves go to the even neighbour whatever rounding mode the thread has set.
    for (const int mode : RoundingModeScope::modes) {
        // Sets the thread's floating-point rounding mode for this pass; ok() is false when that
        // mode could not be set.
        RoundingModeScope scope(mode);
        ASSERT_TRUE(scope.ok());
        for (const NumberCase& c : cases) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << c.text.toStdString());
            EXPECT_EQ(forms::wholeNumber(c.text, c.width), c.expected);
        }
    }

    // The refusal of a number too large for its member.
    EXPECT_EQ(forms::tooLargeText("Security Level:", forms::Bits::B16),
              "The number in \"Security Level\" is too large. Please enter a number from -32768 to 32767.");
    EXPECT_EQ(forms::tooLargeText("Inactivity Timeout", forms::Bits::B32),
              "The number in \"Inactivity Timeout\" is too large. Please enter a number from -2147483648 to "
              "2147483647.");
}

TEST(FieldKit, TimeNormaliserUsesWholeHourAndMinuteNumbers) {
    // Among these cases, an hour of 24 or 100 becomes 00 and a minute of 60 becomes 00. A negative
    // hour becomes 00. Text with no colon gives 00:00, and a third part is ignored (1:2:3→01:02).
    // An exponent too large to read (1e999) makes the hour 00.
    const std::pair<QString, QString> cases[] = {
        {"7:5", "07:05"},   {"23:59", "23:59"}, {"24:00", "00:00"}, {"23:60", "23:00"}, {"-1:30", "00:30"},
        {"12", "00:00"},    {"", "00:00"},      {"ab:cd", "00:00"}, {"1:2:3", "01:02"}, {"7.5:3", "07:03"},
        {" 9:07 ", "09:07"}, {"100:5", "00:05"},
        // The board's number rule: blanks anywhere are skipped, an E or D
        // exponent is read.
        {"1 2:30", "12:30"}, {"07:5 9", "07:59"}, {"1e1:30", "10:30"}, {"1D1:05", "10:05"},
        {"2:1e1", "02:10"}, {"1e999:30", "00:30"}, {" 2 3 : 5 9 ", "23:59"},
    };
    for (const auto& [typed, expected] : cases) {
        SCOPED_TRACE(typed.toStdString());
        EXPECT_EQ(NormaliseTime(typed), expected);
        // The same text goes through a time box: Return replaces the box's text with the
        // normalised time.
        QLineEdit box(typed);
        forms::timeBox(&box);
        emit box.returnPressed();
        EXPECT_EQ(box.text(), expected);
    }
}

TEST(FieldKit, AccessFlagLettersAndEntries) {
    // Letters are upper-cased, repeats merged, digits dropped and the result sorted: zaCa1 gives
    // ACZ.
    EXPECT_EQ(forms::flagLetters(forms::flagMask("zaCa1")), "ACZ");
    EXPECT_EQ(forms::flagMask(""), 0);
    const QStringList choices = forms::flagChoices();
    // "None" followed by the 26 letters.
    ASSERT_EQ(choices.size(), 27);
    EXPECT_EQ(choices.front(), "None");
    EXPECT_EQ(choices.back(), "Z");
    const std::pair<QChar, std::optional<int>> entries[] = {
        {QLatin1Char(' '), 0}, {QChar(0), 0}, {QLatin1Char('A'), 1}, {QLatin1Char('Z'), 26},
        {QLatin1Char('a'), std::nullopt}, {QLatin1Char('1'), std::nullopt},
    };
    for (const auto& [c, entry] : entries) {
        EXPECT_EQ(forms::flagEntry(c), entry) << int(c.unicode());
        if (entry) {
            // Entry 0 maps back to a blank, never to the zero character.
            EXPECT_EQ(forms::flagOfEntry(*entry), *entry == 0 ? QLatin1Char(' ') : c);
        }
    }
}

TEST(FieldKit, PathBoxesShowMissingPathsLightBlue) {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("sub");
    struct Case {
        const char* name;
        QString text;
        bool folder;
        bool missing;
    };
    const Case cases[] = {
        {"folder exists", dir.path() + "/sub", true, false},
        {"folder exists, other case", dir.path() + "/SUB", true, false},
        {"folder missing", dir.path() + "/none", true, true},
        {"empty folder box", "", true, true},
        {"a folder is not a file", dir.path() + "/sub", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QLineEdit box;
        c.folder ? forms::folderBox(&box) : forms::fileBox(&box);
        box.setText(c.text);
        // kNoFileColour as the base colour marks a box whose path does not exist as its kind. SUB
        // in a different case counts as existing, an empty folder box counts as missing, and a
        // folder in a file box also counts as missing.
        EXPECT_EQ(box.palette().color(QPalette::Base) == forms::kNoFileColour, c.missing);
    }
}

// Two members of different widths, so each row's overflow is judged against its own member.
struct Member {
    qint16 level = 0;
    qint32 credits = 0;
};

// The number kind, in both of its rules for a number its member cannot
// hold: refused on OK (the member kept), or clamped as the board reads
// numbers.
TEST(FieldKit, NumberRowsTakeTheLeadingNumberAndRefuseOrClampOverflow) {
    using forms::OutOfRange;
    // Clamped limits are ±32767 and ±2147483647, so -32768 becomes -32767 in the 16-bit member
    // although it fits, while the 32-bit member keeps it. When a value is refused, the member
    // keeps its old 7 and the refusal points at level; for 99999999999 both fields fail, and level
    // is still the one named.
    const struct Case {
        const char* typed;
        OutOfRange outside;
        bool refused;
        qint16 level;    // the 16-bit member collected (it held 7)
        qint32 credits;  // the 32-bit member collected (it held 7)
    } cases[] = {
        {"2.5", OutOfRange::Refused, false, 2, 2},
        {"3.5", OutOfRange::Refused, false, 4, 4},
        {"", OutOfRange::Refused, false, 0, 0},
        {"12abc", OutOfRange::Refused, false, 12, 12},
        {"-32768", OutOfRange::Refused, false, -32768, -32768},
        {"40000", OutOfRange::Refused, true, 7, 40000},
        {"99999999999", OutOfRange::Refused, true, 7, 7},
        {"2.5", OutOfRange::Clamped, false, 2, 2},
        {"-32768", OutOfRange::Clamped, false, -32767, -32768},
        {"40000", OutOfRange::Clamped, false, 32767, 40000},
        {"99999999999", OutOfRange::Clamped, false, 32767, 2147483647},
        {"-99999999999", OutOfRange::Clamped, false, -32767, -2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.outside == OutOfRange::Clamped ? " clamped" : " refused"));
        forms::FieldForm<Member> form(
            {forms::numberRow("level", &Member::level, "Security Level:", "", 3, c.outside),
             forms::numberRow("credits", &Member::credits, "Credit Cost:", "", 4, c.outside)});
        QWidget w;
        auto* grid = new QGridLayout(&w);
        form.build(&w, grid);
        auto* level = form.control<QLineEdit>("level");
        auto* credits = form.control<QLineEdit>("credits");
        level->setText(c.typed);
        credits->setText(c.typed);
        // refusal() gives the message and the offending box, or a null box when every field is
        // acceptable.
        const auto [why, where] = form.refusal();
        if (c.refused) {
            EXPECT_EQ(where, level);
            EXPECT_TRUE(why.contains("Security Level")) << why.toStdString();
        } else {
            EXPECT_EQ(where, nullptr) << why.toStdString();
        }
        // Both members start at 7, so a refused field shows up as unchanged.
        Member m{7, 7};
        form.collect(m);
        EXPECT_EQ(m.level, c.level);
        EXPECT_EQ(m.credits, c.credits);
    }
}

}  // namespace

// A float shows as the shortest text that reads back as the same float.
TEST(FieldKit, FloatTextIsTheShortestThatReadsBackEqual) {
    // 16777217 cannot be held in a float and reads as 16777216. 34.8546371f needs eight
    // significant digits, 34.854637, to read back as the same float.
    const struct {
        float value;
        const char* text;
    } cases[] = {{34.8546371f, "34.854637"}, {0.1f, "0.1"}, {2.5f, "2.5"}, {0.0f, "0"},
                 {1e20f, "1e+20"},        {16777217.0f, "16777216"}, {-0.3f, "-0.3"}};
    for (const auto& c : cases) {
        EXPECT_EQ(forms::floatText(c.value), QLatin1String(c.text)) << c.value;
        // The text must read back through ValNumber to the identical float.
        EXPECT_EQ(float(ValNumber(forms::floatText(c.value))), c.value) << c.value;
    }
}
