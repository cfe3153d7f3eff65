// The quick-validation profiles (nine records, flags as letters), the random
// messages' leading blanks, and stored values wider than what the boxes let
// the sysop type, which OK writes back unchanged.
#include <gtest/gtest.h>

#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

#include "server/board/MultiFeedback.h"
#include "server/board/QuickValEditor.h"
#include "server/board/RandomEditor.h"
#include "server/board/TextSections.h"
#include "server/core/ServerGlobals.h"
#include "shared/ui/Ui.h"
#include "tests/common/DialogInput.h"
#include "tests/common/TempBoard.h"

namespace {

using dlginput::field;

QByteArray profile(qint16 level, qint16 time, quint32 mask) {
    QByteArray r(8, '\0');
    putI16(r, 0, level);
    putI16(r, 2, time);
    for (int b = 0; b < 4; ++b) r[4 + b] = char((mask >> (8 * b)) & 0xff);
    return r;
}

QByteArray profiles(int n) {
    QByteArray all;
    for (int i = 1; i <= n; ++i) all += profile(qint16(i * 10), qint16(60 + i), quint32(1) << i);
    return all;
}

class ContentEditors : public ::testing::Test {
protected:
    QByteArray quickval() const { return board.read(QStringLiteral("main/QUICKVAL.CFG")); }
    TempBoard board;
    ui::Script script;
};

TEST_F(ContentEditors, QuickValidationFileAlwaysHoldsNineProfiles) {
    struct Case {
        const char* name;
        int records;  // -1: no file
        QByteArray after;
    };
    const Case cases[] = {
        {"missing", -1, QByteArray(72, '\0')},
        {"three", 3, profiles(3) + QByteArray(48, '\0')},
        {"twelve", 12, profiles(9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board.write(QStringLiteral("main/QUICKVAL.CFG"), QByteArray());
        if (c.records < 0)
            QFile::remove(board.path("main", "QUICKVAL.CFG"));
        else
            board.write(QStringLiteral("main/QUICKVAL.CFG"), profiles(c.records));
        auto form = forms::makeListForm(board::quickValEditor());
        EXPECT_EQ(quickval(), c.after);
        ASSERT_EQ(form->list()->count(), 9);
        EXPECT_EQ(form->findChild<QGroupBox*>()->title(), "Validation Profiles (9)");
        EXPECT_EQ(form->list()->currentRow(), 0);
        EXPECT_EQ(form->list()->item(8)->text(),
                  c.records == 3 ? QStringLiteral("9: SL=  0 TL=   0 Access Flags=")
                                 : c.records < 0 ? QStringLiteral("9: SL=  0 TL=   0 Access Flags=")
                                                 : QStringLiteral("9: SL= 90 TL=  69 Access Flags=J"));
        EXPECT_EQ(form->findChild<QPushButton*>(QStringLiteral("cmdInsert")), nullptr);
        EXPECT_EQ(form->findChild<QPushButton*>(QStringLiteral("cmdDelete")), nullptr);
        EXPECT_EQ(form->findChild<QPushButton*>(QStringLiteral("cmdClear"))->toolTip(), "Reset the current profile.");
        form->reject();
    }
    EXPECT_TRUE(script.asked.empty());
}

TEST_F(ContentEditors, ClearEmptiesOneProfileInPlace) {
    board.write(QStringLiteral("main/QUICKVAL.CFG"), profiles(9));
    auto form = forms::makeListForm(board::quickValEditor());
    form->list()->setCurrentRow(3);
    form->findChild<QPushButton*>(QStringLiteral("cmdClear"))->click();
    QByteArray expected = profiles(9);
    expected.replace(24, 8, QByteArray(8, '\0'));
    EXPECT_EQ(quickval(), expected);
    EXPECT_EQ(form->list()->currentRow(), 3);
    EXPECT_EQ(form->list()->item(3)->text(), "4: SL=  0 TL=   0 Access Flags=");
    EXPECT_TRUE(script.asked.empty());
}

TEST_F(ContentEditors, AccessFlagsAreTypedAsLettersAndStoredAsAMask) {
    board.write(QStringLiteral("main/QUICKVAL.CFG"), profiles(9));
    RecordNumber = 9;
    {
        board::zelkquickvaledit d;
        EXPECT_EQ(d.frame()->title(), "Profile 9 / 9");
        EXPECT_EQ(field(d, "accflags")->text(), "J");
        field(d, "accflags")->clear();
        QTest::keyClicks(field(d, "accflags"), "zc1a");
        EXPECT_EQ(field(d, "accflags")->text(), "ZCA");
        field(d, "timelimit")->setText("91.5");
        field(d, "seclevel")->setText("");
        d.cmdOk()->click();
    }
    EXPECT_EQ(quickval().mid(64), profile(0, 92, 0x02000005));
    EXPECT_EQ(quickval().left(64), profiles(8));
    auto form = forms::makeListForm(board::quickValEditor());
    EXPECT_EQ(form->list()->item(8)->text(), "9: SL=  0 TL=  92 Access Flags=ACZ");
    board::zelkquickvaledit again;
    EXPECT_EQ(field(again, "accflags")->text(), "ACZ");
    EXPECT_TRUE(script.asked.empty());
}

TEST_F(ContentEditors, RandomMessagesKeepTheirLeadingBlanks) {
    QByteArray r(210, ' ');
    putText(r, 0, 70, "Old");
    board.write(QStringLiteral("main/RANDOM.CFG"), r);
    RecordNumber = 1;
    {
        board::zelkrandomedit d;
        EXPECT_EQ(d.windowTitle(), "ZELK - Random Messages - Edit");
        field(d, "randomline1")->setText("   Indented  ");
        d.cmdOk()->click();
    }
    QByteArray expected(210, ' ');
    putText(expected, 0, 70, "   Indented");
    EXPECT_EQ(board.read(QStringLiteral("main/RANDOM.CFG")), expected);
    auto form = forms::makeListForm(board::randomEditor());
    EXPECT_EQ(form->list()->item(0)->text(), "1:    Indented");
    EXPECT_EQ(form->findChild<QPushButton*>(QStringLiteral("cmdMoveUp")), nullptr);
    board::zelkrandomedit again;
    EXPECT_EQ(field(again, "randomline1")->text(), "   Indented");
    EXPECT_TRUE(script.asked.empty());
}

// What another program stored wider than a box types is shown whole and
// written back unchanged by OK.
TEST_F(ContentEditors, WideStoredValuesSurviveOk) {
    QByteArray wideProfile = profile(1000, 9999, 0x3ffffff);
    QByteArray wideSection(67, ' ');
    putText(wideSection, 0, 32, "A section name of 32 characters!");
    putText(wideSection, 32, 32, "C:\\A\\FOLDER\\OF\\THIRTY\\TWO\\CHARS");
    putI16(wideSection, 64, 1000);
    wideSection[66] = 'Z';
    QByteArray wideProfileFb(166, ' ');
    putText(wideProfileFb, 0, 40, QByteArray(40, 'd'));
    putText(wideProfileFb, 40, 40, QByteArray(40, 'h'));
    wideProfileFb.replace(80, 4, QByteArray::fromHex("40e20100"));  // 123456
    putText(wideProfileFb, 84, 80, "1:" + QByteArray(78, '9'));
    putI16(wideProfileFb, 164, 1000);

    struct Case {
        const char* name;
        const char* file;
        QByteArray bytes;
        std::function<std::unique_ptr<forms::EditDialog>()> dialog;
        const char* box;
        QString shown;
    };
    const Case cases[] = {
        {"level 1000", "main/QUICKVAL.CFG", wideProfile.repeated(9),
         [] { return std::make_unique<board::zelkquickvaledit>(); }, "seclevel", "1000"},
        {"section level 1000", "main/TEXTSECT.CFG", wideSection,
         [] { return std::make_unique<board::zelktextsectedit>(); }, "textsectminsl", "1000"},
        {"80-character address", "main/MULTIFBX.CFG", wideProfileFb,
         [] { return std::make_unique<board::zelkmultifbedit>(); }, "multifbaddress",
         QStringLiteral("1:") + QString(78, QLatin1Char('9'))},
        {"user above 99999", "main/MULTIFBX.CFG", wideProfileFb,
         [] { return std::make_unique<board::zelkmultifbedit>(); }, "multifbuser", "123456"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board.write(QLatin1String(c.file), c.bytes);
        RecordNumber = 1;
        auto d = c.dialog();
        EXPECT_EQ(d->findChild<QLineEdit*>(QLatin1String(c.box))->text(), c.shown);
        d->cmdOk()->click();
        EXPECT_EQ(board.read(QLatin1String(c.file)), c.bytes);
    }
    // The list line shows the first three digits of the level.
    auto form = forms::makeListForm(board::quickValEditor());
    EXPECT_EQ(form->list()->item(0)->text(), "1: SL=100 TL=9999 Access Flags=ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_TRUE(script.asked.empty());
}

}  // namespace
