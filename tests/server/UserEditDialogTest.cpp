#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QtEndian>

#include <functional>
#include <optional>
#include <utility>

#include "server/core/ServerGlobals.h"
#include "server/users/UserEditDialog.h"
#include "shared/Record.h"
#include "shared/RecordsStatus.h"
#include "shared/ui/Ui.h"
#include "shared/ui/DialogFit.h"
#include "tests/common/DialogChecks.h"
#include "tests/common/EnvScope.h"
#include "tests/common/SystemMark.h"
#include "tests/common/TempBoard.h"

namespace {

const QString kDat = QStringLiteral("dat/USERFILE.DAT");
const QString kIdx = QStringLiteral("dat/USERFILE.IDX");
const QString kQuickVal = QStringLiteral("main/QUICKVAL.CFG");

// A user as the board writes one: every text blank-padded, and the bytes no
// member names filled with a pattern that shows if they were lost.
QByteArray userImage(const QString& handle, const QString& name, const QString& laston, qint16 maxtime,
                     qint16 timeused) {
    User u = rec::decodeRecord<User>(QByteArray(User::kLength, char(0xA5)));
    u.handle = handle;
    u.realname = name;
    u.address = QStringLiteral("12 Main St");
    u.city = QStringLiteral("Springfield");
    u.state = QStringLiteral("IL");
    u.zipcode = QStringLiteral("62701");
    u.phone1 = QStringLiteral("217-555-0101");
    u.phone2 = QString();
    u.password = QStringLiteral("SECRET");
    u.forwardhandle = QString();
    u.forwardnode = QString();
    u.flags = QStringLiteral("A C");  // A at position 1, C at 3
    u.accflags = 5;                   // AC
    u.securitylevel = 20;
    u.laston = laston;
    u.maxtime = maxtime;
    u.timeused = timeused;
    u.totalcalls = 1234567;
    u.totaltime = 890;
    u.totalposts = 4321;
    u.totalemails = 12;
    u.videomode = 1;
    u.pagebreak = 24;
    u.ratioexempt = 0;
    u.verifybday = 2;
    u.bdaymonth = 7;
    u.bdayday = 11;
    u.bdayyear = 1970;
    for (int k = 0; k < 8; ++k) u.extra[size_t(k)] = k == 0 ? QStringLiteral("X1") : QString();
    u.uploadkb = 2000;
    u.downloadkb = 800;
    u.filesuploaded = 3;
    u.filesdownloaded = 9;
    u.credits = 100;
    return rec::encodeRecord(u);
}

QByteArray fixed(const QByteArray& text, int width) { return text.leftJustified(width, ' ', true); }
QByteArray le16(qint16 v) {
    QByteArray b(2, '\0');
    qToLittleEndian<qint16>(v, b.data());
    return b;
}
QByteArray le32(qint32 v) {
    QByteArray b(4, '\0');
    qToLittleEndian<qint32>(v, b.data());
    return b;
}
QByteArray idxEntry(const QByteArray& name, const QByteArray& handle, qint16 n) {
    return fixed(name, 40) + fixed(handle, 40) + le16(n);
}
// Change bytes of a board file in place, as a node would.
void patch(const TempBoard& b, const QString& rel, qint64 off, const QByteArray& bytes) {
    QFile f(b.root() + QLatin1Char('/') + rel);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(off));
    ASSERT_EQ(f.write(bytes), bytes.size());
}
QByteArray patched(QByteArray b, qint64 off, const QByteArray& bytes) {
    b.replace(off, bytes.size(), bytes);
    return b;
}

// The opener's RecordNumber for one test, put back afterwards.
struct OpenerRecord {
    qint16 saved = RecordNumber;
    explicit OpenerRecord(qint16 n) { RecordNumber = n; }
    ~OpenerRecord() { RecordNumber = saved; }
};

// Three users; user 2 was on today (the test clock's 2026-12-14).
struct Board : TempBoard {
    Board() {
        write(kDat, userImage("SYSOP", "Sam Sysop", "261213", 90, 0) +
                        userImage("ZORRO", "Diego Vega", "261214", 60, 25) +
                        userImage("NEWBIE", "Ann Newman", "261201", 30, 5));
        write(kIdx, idxEntry("Sam Sysop", "SYSOP", 1) + idxEntry("Diego Vega", "ZORRO", 2) +
                        idxEntry("Ann Newman", "NEWBIE", 3));
        QByteArray qv;
        for (int k = 1; k <= 9; ++k) qv += le16(qint16(10 * k)) + le16(qint16(30 + k)) + le32(k == 3 ? 7 : 0);
        write(kQuickVal, qv);
    }
};

template <class T>
T* child(QDialog& d, const char* name) {
    T* w = d.findChild<T*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}
QString text(QDialog& d, const char* name) {
    if (auto* e = d.findChild<QLineEdit*>(QLatin1String(name))) return e->text();
    if (auto* l = d.findChild<QLabel*>(QLatin1String(name))) return l->text();
    ADD_FAILURE() << "no control " << name;
    return {};
}
void setText(QDialog& d, const char* name, const QString& t) { child<QLineEdit>(d, name)->setText(t); }
void clickOk(QDialog& d) { child<QPushButton>(d, "cmdOk")->click(); }

}  // namespace

TEST(UserEditDialog, LoadShowsTheRecord) {
    Board b;
    ui::Script script;
    OpenerRecord opener(2);
    zelkusereditoredit d;
    EXPECT_TRUE(d.loaded());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("ZELK - User Editor"));
    EXPECT_EQ(child<QGroupBox>(d, "fraUser")->title(), QStringLiteral("User 2 / 3"));
    EXPECT_EQ(text(d, "handle"), QStringLiteral("ZORRO"));
    EXPECT_EQ(text(d, "realname"), QStringLiteral("Diego Vega"));
    EXPECT_EQ(text(d, "password"), QStringLiteral("SECRET"));
    EXPECT_EQ(text(d, "flags"), QStringLiteral("AC"));
    EXPECT_EQ(text(d, "accflags"), QStringLiteral("AC"));
    EXPECT_EQ(text(d, "securitylevel"), QStringLiteral("20"));
    EXPECT_EQ(text(d, "timeleft"), QStringLiteral("35"));  // on today: 60 - 25
    EXPECT_EQ(text(d, "extra1"), QStringLiteral("X1"));
    EXPECT_EQ(text(d, "videomode"), QStringLiteral("ANSI"));
    EXPECT_EQ(text(d, "pagebreak"), QStringLiteral("24"));
    EXPECT_EQ(text(d, "totalcalls"), QLocale().toString(1234567));
    EXPECT_EQ(text(d, "totalposts"), QLocale().toString(4321));
    EXPECT_EQ(text(d, "filesdownloaded"), QStringLiteral("9"));
    EXPECT_EQ(text(d, "laston"), QStringLiteral("26.12.14  (YY.MM.DD)"));
    EXPECT_EQ(text(d, "lblratiovalue"), QStringLiteral("(Ratio: 2.5)"));
    EXPECT_EQ(text(d, "lblUserAge"), QStringLiteral("(Age: 56)"));
    EXPECT_TRUE(child<QCheckBox>(d, "ratioexempt")->isChecked());
    EXPECT_EQ(child<QCheckBox>(d, "verifybday")->checkState(), Qt::PartiallyChecked);

    QComboBox* qv = child<QComboBox>(d, "quickvalidate");
    ASSERT_EQ(qv->count(), 11);
    EXPECT_EQ(qv->currentIndex(), 0);
    EXPECT_EQ(qv->itemText(0), QStringLiteral("Choose..."));
    EXPECT_EQ(qv->itemText(1), QStringLiteral("Reset to Original Values"));
    EXPECT_EQ(qv->itemText(4), QStringLiteral("3: SL=30  TL=33  Access Flags=ABC"));
    EXPECT_EQ(qv->itemData(4).toInt(), 4);
    EXPECT_TRUE(script.asked.empty());
}

// The file counts are read where the board keeps them: files uploaded at
// byte 822, files downloaded at 830, each shown beside its own caption.
TEST(UserEditDialog, FileCountsStandBesideTheirCaptions) {
    Board b;
    patch(b, kDat, User::kLength + 822, le32(3));
    patch(b, kDat, User::kLength + 830, le32(9));
    ui::Script script;
    OpenerRecord opener(2);
    zelkusereditoredit d;
    ASSERT_TRUE(d.loaded());
    auto besideCaption = [&d](const QString& caption) -> QString {
        for (QLabel* l : d.findChildren<QLabel*>()) {
            if (l->text() != caption) continue;
            auto* grid = qobject_cast<QGridLayout*>(l->parentWidget()->layout());
            if (!grid) continue;
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(grid->indexOf(l), &row, &column, &rows, &columns);
            if (QLayoutItem* item = grid->itemAtPosition(row, column + 1))
                if (auto* value = qobject_cast<QLabel*>(item->widget())) return value->text();
        }
        ADD_FAILURE() << "no value beside " << caption.toStdString();
        return {};
    };
    EXPECT_EQ(besideCaption(QStringLiteral("Total Uploads:")), QStringLiteral("3"));
    EXPECT_EQ(besideCaption(QStringLiteral("Total Downloads:")), QStringLiteral("9"));
}

// The kilobyte unit stands beside each kilobyte box, on its row, and
// nowhere else in the frame.
TEST(UserEditDialog, KilobyteUnitsStandBesideUploadAndDownload) {
    Board b;
    ui::Script script;
    OpenerRecord opener(2);
    zelkusereditoredit d;
    ASSERT_TRUE(d.loaded());
    d.show();
    auto* tabs = child<QTabWidget>(d, "tbsOptions");
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentWidget(child<QWidget>(d, "picOptions1"));
    for (const char* box : {"uploadkb", "downloadkb"}) {
        SCOPED_TRACE(box);
        QLineEdit* e = child<QLineEdit>(d, box);
        ASSERT_NE(e, nullptr);
        auto* grid = qobject_cast<QGridLayout*>(e->parentWidget()->layout());
        ASSERT_NE(grid, nullptr);
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(grid->indexOf(e), &row, &column, &rows, &columns);
        QLayoutItem* beside = grid->itemAtPosition(row, column + columns);
        ASSERT_NE(beside, nullptr);
        auto* unit = qobject_cast<QLabel*>(beside->widget());
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->text(), QStringLiteral("k"));
        // On screen: the unit's middle lies within the box's height, right of it.
        EXPECT_GE(unit->geometry().center().y(), e->geometry().top());
        EXPECT_LE(unit->geometry().center().y(), e->geometry().bottom());
        EXPECT_GE(unit->geometry().left(), e->geometry().right());
    }
    int units = 0;
    for (QLabel* l : child<QLineEdit>(d, "uploadkb")->parentWidget()->findChildren<QLabel*>())
        if (l->text() == QLatin1String("k")) ++units;
    EXPECT_EQ(units, 2);
}

// Labels worked out from what is on file or typed.
TEST(UserEditDialog, DerivedLabels) {
    Board b;
    ui::Script script;
    // A user last on yesterday has all of today's time left.
    {
        zelkusereditoredit d(1);
        EXPECT_EQ(text(d, "timeleft"), QStringLiteral("90"));
    }
    zelkusereditoredit d(2);
    struct Ratio {
        const char *up, *down, *shown;
    };
    for (const Ratio& r : {Ratio{"2000", "800", "(Ratio: 2.5)"}, Ratio{"1", "3", "(Ratio: .3333)"},
                           Ratio{"5", "0", "(Ratio: 0)"}, Ratio{"0", "7", "(Ratio: 0)"},
                           Ratio{"2", "3", "(Ratio: .6667)"}}) {
        setText(d, "uploadkb", QString::fromLatin1(r.up));
        setText(d, "downloadkb", QString::fromLatin1(r.down));
        EXPECT_EQ(text(d, "lblratiovalue"), QString::fromLatin1(r.shown)) << r.up << "/" << r.down;
    }
    // Birthdays against the clock's 2026-12-14.
    setText(d, "bdaymonth", QStringLiteral("12"));
    setText(d, "bdayday", QStringLiteral("14"));
    setText(d, "bdayyear", QStringLiteral("2000"));
    EXPECT_EQ(text(d, "lblUserAge"), QStringLiteral("(Age: 26)"));
    setText(d, "bdayday", QStringLiteral("15"));
    EXPECT_EQ(text(d, "lblUserAge"), QStringLiteral("(Age: 25)"));
}

TEST(UserEditDialog, VideoModeNames) {
    const std::pair<qint16, const char*> modes[] = {{0, "ASCII"}, {2, "Enh. ANSI"}, {3, "RIP"}, {4, "ZTM"}, {7, "Error"}};
    for (const auto& [mode, name] : modes) {
        Board b;
        patch(b, kDat, 1048 + 393, le16(mode));
        ui::Script script;
        zelkusereditoredit d(2);
        EXPECT_EQ(text(d, "videomode"), QString::fromLatin1(name)) << mode;
    }
}

TEST(UserEditDialog, KeyFiltersOfTheBoxes) {
    Board b;
    ui::Script script;
    zelkusereditoredit d(2);
    struct Typing {
        const char *box, *typed, *result;
    };
    const Typing cases[] = {
        {"state", "c1a-", "CA"},          // letters only, upper-cased
        {"flags", "ab c", "ABC"},
        {"securitylevel", "1a2.", "12."},  // digits and the point
        {"securitylevel", "1234", "123"},  // at most 3
        {"password", "ab1!", "AB1!"},      // every key, letters upper-cased
        {"handle", "Zed q", "Zed q"},
    };
    for (const Typing& t : cases) {
        QLineEdit* box = child<QLineEdit>(d, t.box);
        box->clear();
        QTest::keyClicks(box, QString::fromLatin1(t.typed));
        EXPECT_EQ(box->text(), QString::fromLatin1(t.result)) << t.box << " <- " << t.typed;
    }
    // A stored value longer than the typing limit is shown whole.
    patch(b, kDat, 1048 + 373, le16(1000));
    zelkusereditoredit wide(2);
    EXPECT_EQ(text(wide, "securitylevel"), QStringLiteral("1000"));
}

// OK changes exactly the bytes of the members that were changed, in the
// user's record and in the user's index entry; members the dialog does not
// show keep what a node wrote while the dialog was open.
TEST(UserEditDialog, OkWritesOnlyWhatChanged) {
    Board b;
    ui::Script script;
    const QByteArray datBefore = b.read(kDat), idxBefore = b.read(kIdx);
    OpenerRecord opener(2);
    zelkusereditoredit d;
    // A node counts a call meanwhile (total calls, offset 385).
    patch(b, kDat, 1048 + 385, le32(1234568));
    setText(d, "handle", QStringLiteral("EL ZORRO"));
    setText(d, "securitylevel", QStringLiteral("50"));
    setText(d, "accflags", QStringLiteral("dab"));
    clickOk(d);
    EXPECT_EQ(d.result(), QDialog::Accepted);

    QByteArray want = patched(datBefore, 1048 + 385, le32(1234568));
    want = patched(want, 1048 + 0, fixed("EL ZORRO", 40));
    want = patched(want, 1048 + 373, le16(50));
    want = patched(want, 1048 + 369, le32(1 + 2 + 8));  // A, B, D
    EXPECT_EQ(b.read(kDat).toHex(), want.toHex());
    EXPECT_EQ(b.read(kIdx).toHex(), patched(idxBefore, 82, idxEntry("Diego Vega", "EL ZORRO", 2)).toHex());
    EXPECT_TRUE(script.asked.empty());

    // OK without a change leaves both files as they are.
    const QByteArray datNow = b.read(kDat), idxNow = b.read(kIdx);
    zelkusereditoredit again(2);
    clickOk(again);
    EXPECT_EQ(b.read(kDat), datNow);
    EXPECT_EQ(b.read(kIdx), idxNow);
}

// A value longer than its member, set without typing (here by a screen
// reader, through the box's accessible value), is refused on OK as every
// editor refuses it: the field named, its width given, the dialog open and
// both files as they were. A value the member holds is then stored.
TEST(UserEditDialog, OverLongTextIsRefusedAndTheRecordStays) {
    const struct {
        const char* box;
        int offset;  // of the member in the record
        int width;
        const char* field;
    } cases[] = {
        {"city", 120, 32, "\"City\""},
        {"handle", 0, 40, "\"Handle\""},
        {"extra3", 406 + 24, 12, "\"Ex3\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        Board b;
        ui::Script script;
        const QByteArray datBefore = b.read(kDat), idxBefore = b.read(kIdx);
        zelkusereditoredit d(2);
        d.show();
        auto* box = child<QLineEdit>(d, c.box);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(box);
        ASSERT_NE(a, nullptr);
        a->setText(QAccessible::Value, QString(300, QLatin1Char('c')));
        ASSERT_EQ(box->text().size(), 300);
        clickOk(d);
        EXPECT_TRUE(d.isVisible());
        EXPECT_NE(d.result(), QDialog::Accepted);
        EXPECT_EQ(b.read(kDat), datBefore);
        EXPECT_EQ(b.read(kIdx), idxBefore);
        ASSERT_EQ(script.asked.size(), 1u);
        EXPECT_EQ(script.asked[0].icon, ui::Icon::Warning);
        EXPECT_EQ(script.asked[0].title, QStringLiteral("ZELK - User Editor"));
        const QString said = script.asked[0].text;
        EXPECT_TRUE(said.contains(QLatin1String(c.field))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("too long: the field holds at most %1 characters").arg(c.width)))
            << said.toStdString();

        const QByteArray fits(c.width, 'f');
        a->setText(QAccessible::Value, QString::fromLatin1(fits));
        clickOk(d);
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(b.read(kDat), patched(datBefore, 1048 + c.offset, fits));
        EXPECT_EQ(script.asked.size(), 1u);
    }
}

// How typed values are stored.
TEST(UserEditDialog, OkStoresTypedValues) {
    struct Case {
        qint32 user;
        const char* box;
        const char* typed;  // nullptr: OK without typing
        qint64 offset;
        QByteArray stored;
    };
    const Case cases[] = {
        // On today with 60 minutes: 50 left means 10 used.
        {2, "timeleft", "50", 383, le16(10)},
        // Last on earlier: today's minutes start again.
        {3, nullptr, nullptr, 383, le16(0)},
        {2, "maxtime", "12.6", 381, le16(13)},
        {2, "uploadkb", "99999999999", 826, le32(2147483647)},
        {2, "flags", "ca", 343, fixed("A C", 26)},
        {2, "state", "ny", 152, fixed("NY", 3)},
        {2, "password", "opensaid", 189, QByteArray("OPENSAID")},
        {2, "extra3", " x ", 406 + 24, fixed("x", 12)},
    };
    for (const Case& c : cases) {
        Board b;
        ui::Script script;
        zelkusereditoredit d(c.user);
        if (c.box) {
            QLineEdit* box = child<QLineEdit>(d, c.box);
            box->clear();
            QTest::keyClicks(box, QString::fromLatin1(c.typed));
        }
        clickOk(d);
        const QByteArray dat = b.read(kDat);
        EXPECT_EQ(dat.mid(1048 * (c.user - 1) + c.offset, c.stored.size()).toHex(), c.stored.toHex())
            << (c.box ? c.box : "(no change)");
    }
}

TEST(UserEditDialog, CheckBoxesAreStored) {
    Board b;
    ui::Script script;
    zelkusereditoredit d(2);
    child<QCheckBox>(d, "ratioexempt")->setChecked(false);
    child<QCheckBox>(d, "verifybday")->setCheckState(Qt::Checked);
    clickOk(d);
    EXPECT_EQ(b.read(kDat).mid(1048 + 395, 4).toHex(), (le16(1) + le16(1)).toHex());
}

TEST(UserEditDialog, OkRebuildsAMissingIndex) {
    Board b;
    ui::Script script;
    QDir().remove(b.path("dat", "USERFILE.IDX"));
    zelkusereditoredit d(3);
    setText(d, "realname", QStringLiteral("Ann Newman-Lee"));
    clickOk(d);
    EXPECT_EQ(b.read(kIdx), idxEntry("Sam Sysop", "SYSOP", 1) + idxEntry("Diego Vega", "ZORRO", 2) +
                                idxEntry("Ann Newman-Lee", "NEWBIE", 3));
}

TEST(UserEditDialog, CancelWritesNothing) {
    Board b;
    ui::Script script;
    const QByteArray dat = b.read(kDat), idx = b.read(kIdx);
    zelkusereditoredit d(2);
    setText(d, "handle", QStringLiteral("CHANGED"));
    setText(d, "timeleft", QStringLiteral("1"));
    child<QPushButton>(d, "cmdCancel")->click();
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(b.read(kDat), dat);
    EXPECT_EQ(b.read(kIdx), idx);
}

// Quick validation sets security, time and access flags; "Reset to Original
// Values" goes back to what was read on load, whatever the file says now.
TEST(UserEditDialog, QuickValidation) {
    Board b;
    ui::Script script;
    zelkusereditoredit d(2);
    setText(d, "flags", QStringLiteral("Q"));
    QComboBox* qv = child<QComboBox>(d, "quickvalidate");
    qv->setCurrentIndex(4);
    emit qv->activated(4);
    EXPECT_EQ(text(d, "securitylevel"), QStringLiteral("30"));
    EXPECT_EQ(text(d, "maxtime"), QStringLiteral("33"));
    EXPECT_EQ(text(d, "accflags"), QStringLiteral("ABC"));
    EXPECT_EQ(text(d, "flags"), QStringLiteral("Q"));
    EXPECT_EQ(qv->currentIndex(), 4);

    patch(b, kDat, 1048 + 373, le16(99));  // somebody else saves meanwhile
    qv->setCurrentIndex(1);
    emit qv->activated(1);
    EXPECT_EQ(text(d, "securitylevel"), QStringLiteral("20"));
    EXPECT_EQ(text(d, "maxtime"), QStringLiteral("60"));
    EXPECT_EQ(text(d, "accflags"), QStringLiteral("AC"));
}

// A user that could not be loaded cannot be saved: no OK, the dialog closes
// when shown, and neither file changes.
TEST(UserEditDialog, FailedLoadOffersNoOk) {
    struct Case {
        const char* what;
        qint16 recordNumber;
        std::function<void(Board&)> spoil;
        const char* message;
        const char* logged;
    };
    const Case cases[] = {
        {"no user number", 0, [](Board&) {}, "Error reading user 0, closing editor.", "LoadUser"},
        {"verify flag the box cannot show", 2, [](Board& b) { patch(b, kDat, 1048 + 397, le16(3)); },
         "Error reading user 2, closing editor.", "LoadUser"},
        {"user file is a folder", 2,
         [](Board& b) {
             QDir().remove(b.path("dat", "USERFILE.DAT"));
             QDir().mkdir(b.path("dat", "USERFILE.DAT"));
         },
         "An error occurred; closing configuration.", "Form_Load"},
    };
    for (const Case& c : cases) {
        Board b;
        c.spoil(b);
        const QByteArray dat = b.read(kDat), idx = b.read(kIdx);
        ui::Script script;
        OpenerRecord opener(c.recordNumber);
        zelkusereditoredit d;
        EXPECT_FALSE(d.loaded()) << c.what;
        EXPECT_FALSE(child<QPushButton>(d, "cmdOk")->isEnabled()) << c.what;
        ASSERT_EQ(script.asked.size(), 1u) << c.what;
        EXPECT_EQ(script.asked[0].title, QStringLiteral("ZELK32 - Error"));
        // A file that cannot be read adds its reason below.
        EXPECT_TRUE(script.asked[0].text.startsWith(QString::fromLatin1(c.message))) << c.what;
        EXPECT_EQ(script.asked[0].icon, ui::Icon::Critical);
        EXPECT_TRUE(b.errorLogLines().join('\n').contains(QStringLiteral(" zelkusereditoredit ") +
                                                          QLatin1String(c.logged)))
            << c.what;
        clickOk(d);
        EXPECT_EQ(d.exec(), QDialog::Rejected) << c.what;
        EXPECT_EQ(b.read(kDat), dat) << c.what;
        EXPECT_EQ(b.read(kIdx), idx) << c.what;
    }
}

// A user number past the end of USERFILE.DAT, or beyond the index record's
// 16-bit user numbers, is refused with a box: the file never grows (a
// 3-user file stays 3,144 bytes), nor does the index.
TEST(UserEditDialog, UserPastTheEndOrAboveTheIndexRangeIsRefused) {
    struct Case {
        const char* what;
        qint32 user;
        QByteArray tail;  // bytes after the three users
        const char* message;
    };
    const Case cases[] = {
        {"one past the end", 4, {}, "User 4 does not exist: the user file holds 3 users."},
        {"far past the end", 10, {}, "User 10 does not exist: the user file holds 3 users."},
        {"a partial slot at the end", 4, QByteArray(500, ' '), "User 4 does not exist: the user file holds 3 users."},
        {"above 16 bits' user numbers", 32768, {},
         "User number 32768 cannot be edited: user numbers run from 1 to 32767."},
        {"far above", 70000, {}, "User number 70000 cannot be edited: user numbers run from 1 to 32767."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board b;
        if (!c.tail.isEmpty()) b.write(kDat, b.read(kDat) + c.tail);
        const QByteArray dat = b.read(kDat), idx = b.read(kIdx);
        ui::Script script;
        zelkusereditoredit d(c.user);
        EXPECT_FALSE(d.loaded());
        EXPECT_FALSE(child<QPushButton>(d, "cmdOk")->isEnabled());
        ASSERT_EQ(script.asked.size(), 1u);
        EXPECT_EQ(script.asked[0].title, QStringLiteral("ZELK32 - Error"));
        EXPECT_EQ(script.asked[0].text, QString::fromLatin1(c.message));
        EXPECT_TRUE(b.errorLogLines().join('\n').contains(QStringLiteral(" zelkusereditoredit Form_Load - ")));
        clickOk(d);
        EXPECT_EQ(d.exec(), QDialog::Rejected);
        EXPECT_EQ(b.read(kDat), dat);
        EXPECT_EQ(b.read(kIdx), idx);
    }
}

// A file that shrank while the dialog was open is not grown back by OK; the
// window stays open with what was typed, as after any refused save.
TEST(UserEditDialog, OkPastTheEndOfAShrunkFileWritesNothing) {
    Board b;
    ui::Script script;
    zelkusereditoredit d(3);
    ASSERT_TRUE(d.loaded());
    d.show();
    const QByteArray two = b.read(kDat).left(2 * User::kLength);
    b.write(kDat, two);
    clickOk(d);
    EXPECT_TRUE(d.isVisible());
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].startsWith(QStringLiteral("Error saving user 3; it was not saved.\r\n"
                                                               "User 3 does not exist: the user file holds 2 users.")))
        << script.messages()[0].toStdString();
    EXPECT_EQ(b.read(kDat), two);
    EXPECT_TRUE(b.errorLogLines().join('\n').contains(
        QStringLiteral(" zelkusereditoredit cmdOk_Click - User 3 does not exist: the user file holds 2 users.")));
}

// When the record cannot be read again at OK, nothing is written over it,
// and the box says which file and why.
TEST(UserEditDialog, FailedRereadAtOkWritesNothing) {
    Board b;
    ui::Script script;
    zelkusereditoredit d(2);
    d.show();
    setText(d, "handle", QStringLiteral("CHANGED"));
    QDir().remove(b.path("dat", "USERFILE.DAT"));
    QDir().mkdir(b.path("dat", "USERFILE.DAT"));
    clickOk(d);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(text(d, "handle"), QStringLiteral("CHANGED"));
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].contains(QStringLiteral("USERFILE.DAT: Is a directory")))
        << script.messages()[0].toStdString();
    EXPECT_EQ(b.read(kIdx), idxEntry("Sam Sysop", "SYSOP", 1) + idxEntry("Diego Vega", "ZORRO", 2) +
                                idxEntry("Ann Newman", "NEWBIE", 3));
    EXPECT_TRUE(b.errorLogLines().join('\n').contains(QStringLiteral(" zelkusereditoredit cmdOk_Click - ")));
}

// A save the system refuses - USERFILE.DAT immutable, or read-only (its
// owner has no write bit: refused for root as well) - keeps the window open
// with what the sysop typed, as every other editor does. The box names the
// file in the board's form and the system's reason; neither file changes,
// and a second OK once the file is mended saves the typed values.
TEST(UserEditDialog, ARefusedSaveKeepsTheWindowAndTheTypedValues) {
    struct Row {
        const char* name;
        bool immutable;
        const char* reason;
    };
    const Row rows[] = {
        {"immutable", true, "is immutable"},
        {"read-only", false, "is read-only"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Board b;
        EnvScope drive{"ZELK_DRIVE_C"};
        drive.set(QFile::encodeName(b.root()));
        const QString host = b.path("dat", "USERFILE.DAT");
        const QByteArray dat = b.read(kDat), idx = b.read(kIdx);
        ui::Script script;
        zelkusereditoredit d(2);
        ASSERT_TRUE(d.loaded());
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        // Typed as the sysop types, into the boxes the window shows.
        for (const auto& [box, typed] : {std::pair{"realname", "Don Diego"}, std::pair{"city", "Monterey"}}) {
            QLineEdit* e = child<QLineEdit>(d, box);
            e->setFocus();
            e->selectAll();
            QTest::keyClicks(e, QString::fromLatin1(typed));
        }
        std::optional<SystemMark> mark;
        if (row.immutable) {
            mark.emplace(host, SystemMark::Immutable);
            if (!mark->ok()) GTEST_SKIP() << "USERFILE.DAT cannot be made immutable here: " << mark->why().toStdString();
        } else {
            ASSERT_TRUE(QFile::setPermissions(host, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        }
        clickOk(d);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(text(d, "realname"), QStringLiteral("Don Diego"));
        EXPECT_EQ(text(d, "city"), QStringLiteral("Monterey"));
        ASSERT_EQ(script.asked.size(), 1u);
        const QString box = script.asked[0].text;
        EXPECT_EQ(script.asked[0].title, QStringLiteral("ZELK32 - Error"));
        EXPECT_EQ(script.asked[0].icon, ui::Icon::Critical);
        EXPECT_TRUE(box.startsWith(QStringLiteral("Error saving user 2; it was not saved.\r\n"))) << box.toStdString();
        EXPECT_TRUE(box.contains(QStringLiteral("C:\\dat\\USERFILE.DAT ") + QLatin1String(row.reason))) << box.toStdString();
        EXPECT_FALSE(box.contains(b.root())) << box.toStdString();
        EXPECT_TRUE(box.endsWith(QStringLiteral("The window stays open with what you entered."))) << box.toStdString();
        EXPECT_EQ(b.read(kDat), dat);
        EXPECT_EQ(b.read(kIdx), idx);
        ASSERT_EQ(b.errorLogLines().size(), 1);
        EXPECT_TRUE(b.errorLogLines()[0].contains(QStringLiteral(" zelkusereditoredit cmdOk_Click - ")));

        // Mended, the same window saves what was typed.
        if (mark) mark->release();
        ASSERT_TRUE(QFile::setPermissions(host, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        clickOk(d);
        EXPECT_EQ(d.result(), QDialog::Accepted);
        const User saved = rec::decodeRecord<User>(b.read(kDat).mid(User::kLength, User::kLength));
        EXPECT_EQ(saved.realname.trimmed(), QStringLiteral("Don Diego"));
        EXPECT_EQ(saved.city.trimmed(), QStringLiteral("Monterey"));
    }
}

// A board without QUICKVAL.CFG has set no quick-validation profile: the
// editor opens with the nine profiles empty and logs nothing.
TEST(UserEditDialog, NoQuickValidationFileIsNoFault) {
    Board b;
    QFile::remove(b.path("main", "QUICKVAL.CFG"));
    ui::Script script;
    zelkusereditoredit d(2);
    ASSERT_TRUE(d.loaded());
    EXPECT_EQ(child<QComboBox>(d, "quickvalidate")->count(), 11);
    EXPECT_TRUE(script.asked.empty());
    EXPECT_EQ(b.errorLogLines(), QStringList());
    // One that is there but cannot be read is a fault, told in the log.
    QDir().mkdir(b.path("main", "QUICKVAL.CFG"));
    zelkusereditoredit again(2);
    EXPECT_TRUE(b.errorLogLines().join('\n').contains(QStringLiteral("QUICKVAL.CFG: Is a directory")))
        << b.errorLogLines().join('\n').toStdString();
}

// The dialog opens on the handle and tabs down the user frame as the table
// lists it; every box is named by its label; the 40-character boxes show 40
// characters, the password "*"; the window fits its title.
TEST(UserEditDialog, FocusNamesAndSizes) {
    Board b;
    ui::Script script;
    OpenerRecord opener(1);
    zelkusereditoredit d;
    ASSERT_TRUE(d.loaded());
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    const QStringList order{"handle",   "realname",      "address", "city",     "state",   "zipcode",
                            "phone1",   "phone2",        "password", "flags",   "accflags", "securitylevel",
                            "maxtime",  "timeleft",      "credits", "quickvalidate", "cmdOk", "cmdCancel"};
    EXPECT_EQ(dlgcheck::tabWalk(int(order.size())), order);
    EXPECT_EQ(dlgcheck::unnamedOrShared(&d), QStringList());
    EXPECT_EQ(dlgcheck::accessibleName(child<QLineEdit>(d, "realname")), "Name:");
    EXPECT_EQ(dlgcheck::maskOf(child<QLineEdit>(d, "password")), QChar('*'));
    for (const char* name : {"handle", "realname", "address"})
        EXPECT_GE(dlgcheck::charsShown(child<QLineEdit>(d, name)), 40) << name;
    QFont bold = d.font();
    bold.setBold(true);
    EXPECT_GE(d.width(), QFontMetrics(bold).horizontalAdvance(d.windowTitle()) + fit::kTitleBarChrome);
    d.reject();
}
