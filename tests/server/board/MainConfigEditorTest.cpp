// The main configuration editor over a MAIN.CFG whose unnamed bytes carry a
// pattern: a save without edits changes only savemark and the values the
// window normalises; each kind of control writes its member's bytes; numbers
// too large are refused; stored choices outside their lists are kept; a
// failed read closes the window, a failed write keeps it open; the reload
// runs once after OK and never after Cancel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <cmath>
#include <functional>
#include <random>

#include "server/board/MainConfigEditor.h"
#include "server/core/ServerGlobals.h"
#include "shared/CommonFunctions.h"
#include "shared/RecordsCore.h"
#include "shared/ui/Ui.h"
#include "tests/common/DialogChecks.h"
#include "tests/common/ServerGlobalsGuard.h"
#include "tests/common/TempBoard.h"

namespace {

// The fixture: every member set, the spares left with ByteImage's pattern.
ByteImage fixture() {
    ByteImage b(372, 5);
    b.text(0, 40, "Zelk Test Board").text(40, 40, "Sys Op").i32(80, 300).i16(133, 60).text(135, 6, "261213")
        .i16(141, 2048).text(143, 12, "EST -0500").i16(155, 1).i16(157, 1).i16(159, 0).text(161, 8, "NEWPW")
        .text(169, 16, "SYSPW").i16(203, 10).text(205, 5, "CD").i16(210, 4).text(212, 5, "01:00")
        .text(217, 5, "02:30").i16(222, 3).i16(224, 30).i16(238, 10).i16(240, 11).i16(242, 20).i16(244, 30)
        .i16(246, 40).i16(248, 50).f32(250, 0.25f).i16(288, 5).i16(290, 60).i16(292, 200).i16(294, 1)
        .i16(296, 30).i16(298, 10).i16(300, 60).i16(314, 120).i16(316, 1).text(318, 6, "ZELKBB").i16(324, 0)
        .i16(326, 1).i16(328, 0).i16(330, 2).i16(332, 1).i16(336, 1).i16(338, 1).i16(342, 20).i16(344, 90)
        .i16(346, 1).i16(348, 1).i16(350, 2).i16(352, 3).i16(354, 4).i16(356, 0).i16(358, 0).i16(360, 1)
        .i16(366, 0).i16(368, 6).i16(370, 0);
    return b;
}

// The offsets at which two images differ.
QList<int> diffs(const QByteArray& a, const QByteArray& b) {
    QList<int> out;
    for (int i = 0; i < std::max(a.size(), b.size()); ++i)
        if (i >= a.size() || i >= b.size() || a[i] != b[i]) out << i;
    return out;
}

template <class W>
W* child(QWidget* d, const char* name) {
    W* w = d->findChild<W*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Selects the page that holds the control (only its page takes keys).
void onPageOf(board::zelkmain& f, QWidget* w) {
    for (int i = 0; i < int(f.picOptions.size()); ++i)
        if (f.picOptions[size_t(i)]->isAncestorOf(w)) f.tbsOptions->setCurrentIndex(i);
}

void type(board::zelkmain& f, const char* box, const QString& text) {
    auto* b = child<QLineEdit>(&f, box);
    onPageOf(f, b);
    b->selectAll();
    QTest::keyClick(b, Qt::Key_Delete);
    QTest::keyClicks(b, text);
}

class MainConfigEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ProgramVersion = QStringLiteral("3.0.060711");
        write(fixture());
    }
    void write(const QByteArray& image) { b.write("main/MAIN.CFG", image); }
    QByteArray file() const { return b.read("main/MAIN.CFG"); }
    std::unique_ptr<board::zelkmain> open() {
        return std::make_unique<board::zelkmain>([this] { ++reloads; });
    }
    // What a save without edits writes: the fixture with savemark 2.
    static QByteArray saved(ByteImage img) { return img.i16(356, 2); }

    ServerGlobalsGuard globals;
    TempBoard b;
    ui::Script script;
    int reloads = 0;
};

}  // namespace

// Opened and OK'd without edits, the file changes at savemark and where the
// window normalises a value: a time without its leading zeros, a switch
// stored as 5, more than 100 channels, a drive list with a repeated letter,
// a password in small letters. The spares, and a maintdate stamped while
// the window was open, are written as MainConfig holds them at OK.
TEST_F(MainConfigEditorTest, SaveWithoutEditsChangesOnlyWhatTheWindowNormalises) {
    {
        auto f = open();
        ASSERT_FALSE(f->closeRequested());
        f->cmdOK->click();
        EXPECT_EQ(f->result(), QDialog::Accepted);
        EXPECT_EQ(diffs(file(), fixture()), QList<int>{356});  // savemark 0 -> 2
        EXPECT_EQ(reloads, 1);
    }

    ByteImage odd = fixture();
    odd.text(212, 5, "1:0").i16(157, 5).i16(210, 150).text(205, 5, "DCD").text(169, 16, "syspw");
    write(odd);
    auto f = open();
    EXPECT_EQ(child<QLineEdit>(f.get(), "maxchannelno")->text(), "100");
    EXPECT_TRUE(child<QCheckBox>(f.get(), "allowhandle")->isChecked());
    MainConfig.maintdate = QStringLiteral("261215");  // the daily maintenance ran meanwhile
    f->cmdOK->click();
    ByteImage want = fixture();
    want.text(135, 6, "261215").i16(210, 100).text(205, 5, "DC");
    EXPECT_EQ(file(), saved(want));
    EXPECT_EQ(reloads, 2);
    EXPECT_TRUE(script.asked.empty());
}

// One member of each kind edited through its control lands at its offset,
// and nowhere else.
TEST_F(MainConfigEditorTest, EachKindOfControlWritesItsMember) {
    struct Case {
        const char* what;
        std::function<void(board::zelkmain&)> edit;
        std::function<void(ByteImage&)> expect;
    };
    const Case cases[] = {
        {"text", [](board::zelkmain& f) { type(f, "bbsname", "  New Name "); },
         [](ByteImage& b) { b.text(0, 40, "New Name"); }},
        {"password", [](board::zelkmain& f) { type(f, "systempw", "secret"); },
         [](ByteImage& b) { b.text(169, 16, "SECRET"); }},
        {"16-bit, half to even", [](board::zelkmain& f) { type(f, "sblank", "12.5"); },
         [](ByteImage& b) { b.i16(133, 12); }},
        {"32-bit", [](board::zelkmain& f) { type(f, "timeout", "86400"); }, [](ByteImage& b) { b.i32(80, 86400); }},
        {"float", [](board::zelkmain& f) { type(f, "fileratio", "1.5"); }, [](ByteImage& b) { b.f32(250, 1.5f); }},
        {"switch", [](board::zelkmain& f) { child<QCheckBox>(&f, "quillpost")->setChecked(false); },
         [](ByteImage& b) { b.i16(348, 0); }},
        {"choice", [](board::zelkmain& f) { child<QComboBox>(&f, "tossopt")->setCurrentIndex(3); },
         [](ByteImage& b) { b.i16(368, 3); }},
        {"time, rewritten when the box is left",
         [](board::zelkmain& f) {
             type(f, "netlowtime", "7:5");
             QFocusEvent out(QEvent::FocusOut);
             QApplication::sendEvent(child<QLineEdit>(&f, "netlowtime"), &out);
             EXPECT_EQ(child<QLineEdit>(&f, "netlowtime")->text(), "07:05");
         },
         [](ByteImage& b) { b.text(212, 5, "07:05"); }},
        {"time, saved normalised with the focus still in it",
         [](board::zelkmain& f) { type(f, "nethightime", "8 : 15"); }, [](ByteImage& b) { b.text(217, 5, "08:15"); }},
        {"drive letters",
         [](board::zelkmain& f) {
             type(f, "wfcdrives", "c1dc");
             EXPECT_EQ(child<QLineEdit>(&f, "wfcdrives")->text(), "CDC");
         },
         [](ByteImage& b) { b.text(205, 5, "CD"); }},
        {"channels above 100", [](board::zelkmain& f) { type(f, "maxchannelno", "150"); },
         [](ByteImage& b) { b.i16(210, 100); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(fixture());
        auto f = open();
        c.edit(*f);
        f->cmdOK->click();
        EXPECT_EQ(f->result(), QDialog::Accepted);
        ByteImage want = fixture();
        c.expect(want);
        EXPECT_EQ(diffs(file(), saved(want)), QList<int>{});
    }
    EXPECT_TRUE(script.asked.empty());
}

// A number its member cannot hold is refused before anything is written:
// the message, the focus in the box on its page, the window open.
TEST_F(MainConfigEditorTest, NumbersTooLargeForTheirMemberAreRefused) {
    struct Case {
        const char* box;
        const char* typed;
        const char* message;
    };
    const Case cases[] = {
        {"reservekb", "99999",
         "The number in \"Reserve Space (KB)\" is too large. Please enter a number from -32768 to 32767."},
        {"credperdlk", "40000",
         "The number in \"Cost/Download KB\" is too large. Please enter a number from -32768 to 32767."},
        {"timeout", "9999999999",
         "The number in \"Inactivity Timeout\" is too large. Please enter a number from -2147483648 to 2147483647."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        ui::Script s;
        auto f = open();
        type(*f, c.box, QLatin1String(c.typed));
        f->tbsOptions->setCurrentIndex(0);
        f->cmdOK->click();
        ASSERT_EQ(s.messages(), QStringList{QLatin1String(c.message)});
        EXPECT_EQ(s.asked[0].title, "ZELK - Main Configuration");
        EXPECT_NE(f->result(), QDialog::Accepted);
        EXPECT_FALSE(f->closeRequested());
        EXPECT_TRUE(f->picOptions[size_t(f->tbsOptions->currentIndex())]->isAncestorOf(
            child<QLineEdit>(f.get(), c.box)));
        EXPECT_EQ(file(), QByteArray(fixture()));
        EXPECT_EQ(reloads, 0);
    }
}

// A stored choice outside its list shows no line, is kept unless a line is
// picked, and is noted once; -1, the list's own "none", is kept quietly.
TEST_F(MainConfigEditorTest, StoredChoiceOutsideItsListIsKept) {
    ByteImage odd = fixture();
    odd.i16(316, 2).i16(330, -1);
    write(odd);
    {
        auto f = open();
        ASSERT_FALSE(f->closeRequested());
        EXPECT_EQ(child<QComboBox>(f.get(), "logdetail")->currentIndex(), -1);
        EXPECT_EQ(child<QComboBox>(f.get(), "logoffbat")->currentIndex(), -1);
        f->cmdOK->click();
        EXPECT_EQ(file(), saved(odd));
    }
    const QStringList log = b.errorLogLines();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains("zelkmain Form_Load - logdetail 2 is not in the list; kept as stored")) << log[0].toStdString();

    auto f = open();
    child<QComboBox>(f.get(), "logdetail")->setCurrentIndex(1);
    f->cmdOK->click();
    EXPECT_EQ(file(), saved(odd.i16(316, 1)));
}

// A MAIN.CFG that cannot be read closes the window without showing a
// blank form; one that cannot be written keeps the window open with the
// sysop's values, says so, and the reload does not run. The passwords
// appear in no log line.
TEST_F(MainConfigEditorTest, FailedReadClosesFailedWriteKeepsTheWindowOpen) {
    const MainCfg before = MainConfig;
    QDir(b.path("main")).remove("MAIN.CFG");
    QDir(b.path("main")).mkdir("MAIN.CFG");
    {
        auto f = open();
        EXPECT_TRUE(f->closeRequested());
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_TRUE(script.messages()[0].startsWith("An error occurred; closing configuration.\n\n"));
        EXPECT_EQ(MainConfig.bbsname, before.bbsname);
    }
    QDir(b.path("main")).rmdir("MAIN.CFG");
    write(fixture());
    script.asked.clear();

    auto f = open();
    type(*f, "bbsname", "Changed");
    type(*f, "systempw", "topsecret");
    QDir(b.path("main")).remove("MAIN.CFG");
    QDir(b.path("main")).mkdir("MAIN.CFG");
    f->cmdOK->click();
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].title, "ZELK32 - Error");
    // The file and the system's reason, not a pointer to the error log.
    EXPECT_TRUE(script.asked[0].text.startsWith("The configuration has not been saved.\r\n")) << script.asked[0].text.toStdString();
    EXPECT_TRUE(script.asked[0].text.contains("MAIN.CFG: Is a directory")) << script.asked[0].text.toStdString();
    EXPECT_FALSE(script.asked[0].text.contains("Z32ERROR.LOG"));
    EXPECT_NE(f->result(), QDialog::Accepted);
    EXPECT_FALSE(f->closeRequested());
    EXPECT_EQ(child<QLineEdit>(f.get(), "bbsname")->text(), "Changed");
    EXPECT_EQ(MainConfig.bbsname, "Zelk Test Board");
    EXPECT_EQ(reloads, 0);
    for (const QString& line : b.errorLogLines()) EXPECT_FALSE(line.contains("TOPSECRET")) << line.toStdString();
}

// Cancel writes nothing and does not reload.
// The ratio box shows the shortest text that reads back as the stored float,
// so OK without an edit never changes it: 200 values of every size.
TEST_F(MainConfigEditorTest, FloatsSurviveOkWithoutEdits) {
    std::mt19937 random(20261214);
    std::uniform_real_distribution<double> digits(0.0, 1000.0);
    std::uniform_int_distribution<int> scale(-12, 12);
    QList<float> values = {34.8546371f, 0.25f, 1.5f, 0.0f};
    while (values.size() < 200) values << float(std::ldexp(digits(random), scale(random)));
    for (const float v : values) {
        SCOPED_TRACE(v);
        write(ByteImage(fixture()).f32(250, v));
        const QByteArray before = file();
        auto f = open();
        const QString shown = child<QLineEdit>(f.get(), "fileratio")->text();
        f->cmdOK->click();
        ASSERT_EQ(file().mid(250, 4), before.mid(250, 4)) << shown.toStdString();
        // Nothing shorter would do: one significant digit less reads back
        // as another float.
        QString digits = shown.section(QLatin1Char('e'), 0, 0).remove(QLatin1Char('.')).remove(QLatin1Char('-'));
        while (digits.startsWith(QLatin1Char('0'))) digits.remove(0, 1);
        while (digits.endsWith(QLatin1Char('0'))) digits.chop(1);
        if (digits.size() > 1) {
            const QString shorter = QString::number(double(v), 'g', int(digits.size()) - 1);
            EXPECT_NE(float(ValNumber(shorter)), v) << shown.toStdString() << " vs " << shorter.toStdString();
        }
    }
    write(ByteImage(fixture()).f32(250, 34.8546371f));
    EXPECT_EQ(child<QLineEdit>(open().get(), "fileratio")->text(), "34.854637");
}

// MAIN.CFG created by the window: OK writes every text blank-padded, none
// of them as zero bytes; the bytes no member names stay zero. Over a record
// whose texts are zero bytes, only those texts change (and savemark).
TEST_F(MainConfigEditorTest, NewRecordsAreWrittenWithBlankTexts) {
    QList<rec::FieldSpan> texts;
    for (const rec::FieldSpan& span : rec::fieldTable<MainCfg>())
        if (span.kind == rec::FieldSpan::Text) texts << span;
    ASSERT_EQ(texts.size(), 10);
    auto inText = [&texts](int at) {
        for (const rec::FieldSpan& t : texts)
            if (at >= t.offset && at < t.offset + t.width) return true;
        return false;
    };

    QFile::remove(b.path("main", "MAIN.CFG"));
    open()->cmdOK->click();
    const QByteArray created = file();
    ASSERT_EQ(created.size(), 372);
    for (const rec::FieldSpan& t : texts)
        EXPECT_FALSE(created.mid(t.offset, t.width).contains('\0')) << "text at " << t.offset;

    QByteArray zeroTexts = fixture();
    for (const rec::FieldSpan& t : texts) zeroTexts.replace(t.offset, t.width, QByteArray(t.width, '\0'));
    write(zeroTexts);
    open()->cmdOK->click();
    const QByteArray saved = file();
    for (int at = 0; at < 372; ++at) {
        if (inText(at)) {
            EXPECT_NE(saved[at], '\0') << at;
        } else if (at != 356 && at != 357) {  // savemark
            EXPECT_EQ(saved[at], zeroTexts[at]) << at;
        }
    }
}

TEST_F(MainConfigEditorTest, CancelWritesNothing) {
    auto f = open();
    type(*f, "bbsname", "Changed");
    f->cmdCancel->click();
    EXPECT_EQ(f->result(), QDialog::Rejected);
    EXPECT_EQ(file(), QByteArray(fixture()));
    EXPECT_EQ(reloads, 0);
}

// The window: its caption and pages, Ctrl+Tab to the next page (after the
// last, the first), the masked passwords, and a distinct name for every box.
TEST_F(MainConfigEditorTest, PagesMasksAndNames) {
    auto f = open();
    EXPECT_EQ(f->windowTitle(), "ZELK - Main Configuration");
    ASSERT_EQ(f->tbsOptions->count(), 3);
    EXPECT_EQ(f->tbsOptions->tabText(2), "&Security / Time");
    EXPECT_EQ(f->tbsOptions->currentIndex(), 0);
    EXPECT_TRUE(f->picOptions[0]->isEnabled());
    EXPECT_FALSE(f->picOptions[1]->isEnabled());
    for (int expected : {1, 2, 0}) {
        QTest::keyClick(child<QLineEdit>(f.get(), "bbsname"), Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(f->tbsOptions->currentIndex(), expected);
    }
    for (const char* pw : {"systempw", "newuserpw"}) {
        auto* box = child<QLineEdit>(f.get(), pw);
        EXPECT_EQ(dlgcheck::maskOf(box), QLatin1Char('*')) << pw;
        EXPECT_EQ(box->text(), pw == QLatin1String("systempw") ? "SYSPW" : "NEWPW");
    }
    EXPECT_EQ(dlgcheck::unnamedOrShared(f.get()), QStringList{});
}
