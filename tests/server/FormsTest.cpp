// The editor framework's own parts, on files of their own: the key filter,
// the text-line store, the list form's variation points (a list over a
// part of a file, the delete question, an editor's own button, the caption
// per count, report-and-reload on failure) and the trapped wiring of a
// window's controls to its handlers.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <stdexcept>

#include <QApplication>
#include <QDialog>
#include <QRadioButton>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "server/core/ServerGlobals.h"
#include "server/forms/ConfigDialog.h"
#include "server/forms/EditorDescription.h"
#include "server/forms/FieldForm.h"
#include "server/forms/KeyFilter.h"
#include "shared/Record.h"
#include "shared/ui/Ui.h"
#include "tests/common/DialogChecks.h"
#include "tests/common/ModalWait.h"
#include "tests/common/ServerGlobalsGuard.h"
#include "tests/common/TempBoard.h"

namespace {

// --- key filter ------------------------------------------------------------

struct KeyCase {
    const char* name;
    forms::Keys keys;
    int limit;
    forms::Case rule;
    QString stored;  // put there by the program
    QString typed;   // typed key by key at the end
    QString pasted;  // then pasted at the end
    QString expected;
};

const KeyCase kKeyCases[] = {
    {"digits refuse letters", forms::Keys::Digits, 5, forms::Case::AsTyped, "", "1a2b", "", "12"},
    {"typing stops at the limit", forms::Keys::Any, 3, forms::Case::AsTyped, "", "abcdef", "", "abc"},
    {"a longer stored value is kept", forms::Keys::Any, 3, forms::Case::AsTyped, "abcdef", "x", "", "abcdef"},
    {"stored keys the filter refuses stay", forms::Keys::Digits, 5, forms::Case::AsTyped, "a1", "2", "", "a12"},
    {"letters typed in upper case", forms::Keys::Letters, 26, forms::Case::Upper, "ab", "cD1e", "", "abCDE"},
    {"a paste with a refused key is refused", forms::Keys::FileName, 20, forms::Case::AsTyped, "", "", "A B", ""},
    {"a paste past the limit is refused", forms::Keys::Any, 4, forms::Case::AsTyped, "ab", "", "cde", "ab"},
    {"a fitting paste passes, cased", forms::Keys::FilePattern, 20, forms::Case::Lower, "", "", "*.TXT", "*.txt"},
    {"no extension without it", forms::Keys::FileNameNoExt, 20, forms::Case::AsTyped, "", "A.B", "", "AB"},
};

TEST(KeyFilter, JudgesOnlyWhatIsNew) {
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(c.name);
        QLineEdit box;
        forms::setKeyFilter(&box, c.keys, c.limit, c.rule);
        box.setText(c.stored);
        EXPECT_EQ(box.text(), c.stored);
        box.end(false);
        if (!c.typed.isEmpty()) QTest::keyClicks(&box, c.typed);
        if (!c.pasted.isEmpty()) box.insert(c.pasted);
        EXPECT_EQ(box.text(), c.expected);
        EXPECT_EQ(box.maxLength(), 32767);  // the limit never becomes the box's length
    }
}

TEST(FieldForm, LabelsAreBuddiesAndPasswordsShowStars) {
    struct R {
        QString name, password;
        qint16 level = 0, expert = 0;
    };
    forms::FieldForm<R> form({
        forms::textRow("name", &R::name, "&Name:", "The name.", 10),
        forms::textRow("password", &R::password, "", "The password.", 8, forms::Keys::Any, forms::Case::Upper,
                       forms::Control::Password),
        forms::numberRow("level", &R::level, "Level:", "The level.", 3),
        forms::checkRow("expert", &R::expert, "Expert", "Expert mode."),
    });
    QWidget w;
    auto* grid = new QGridLayout(&w);
    form.build(&w, grid);
    auto* name = w.findChild<QLineEdit*>("name");
    auto* password = w.findChild<QLineEdit*>("password");
    ASSERT_TRUE(name && password);
    EXPECT_EQ(w.findChild<QLabel*>("lblname")->buddy(), name);
    EXPECT_EQ(password->accessibleName(), "The password.");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password), '*');

    R r{"  Someone longer  ", "secret", 20, 1};
    form.show(r);
    EXPECT_EQ(name->text(), "  Someone longer  ");
    QTest::keyClicks(password, "x");
    R back;
    form.collect(back);
    EXPECT_EQ(back.name, "Someone longer");  // stored past the typing limit, kept
    EXPECT_EQ(back.password, "secretX");
    EXPECT_EQ(back.level, 20);
    EXPECT_EQ(back.expert, 1);
}

// A unit after a box names the box as well, but the caption stays its name;
// a row taken as typed keeps the box's text untrimmed for the form's own
// rules.
TEST(FieldForm, UnitsBesideTheirBoxesAndTextsTakenAsTyped) {
    struct R {
        QString size, note;
    };
    forms::FieldForm<R> form({
        forms::textRow("size", &R::size, "Size:", "The size.", 5, forms::Keys::Digits).measuredIn("k"),
        forms::textRow("note", &R::note, "Note:", "A note.", 20).takenAsTyped(&R::note),
    });
    QWidget w;
    auto* grid = new QGridLayout(&w);
    form.build(&w, grid);
    auto* size = w.findChild<QLineEdit*>("size");
    auto* unit = w.findChild<QLabel*>("lblsizeUnit");
    ASSERT_TRUE(size && unit);
    EXPECT_EQ(unit->text(), "k");
    EXPECT_EQ(unit->buddy(), size);
    EXPECT_EQ(dlgcheck::accessibleName(size), "Size:");
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(grid->indexOf(size), &row, &column, &rows, &columns);
    EXPECT_EQ(grid->itemAtPosition(row, column + columns)->widget(), unit);

    form.show({"12", ""});
    w.findChild<QLineEdit*>("note")->setText("  two  words ");
    R back;
    form.collect(back);
    EXPECT_EQ(back.size, "12");
    EXPECT_EQ(back.note, "  two  words ");
}

// A folder stored without its trailing backslashes: OK's first step puts
// the box so, before the width is judged, and the row's own rule (upper
// case here) still stores it.
TEST(FieldForm, AFolderRowLosesItsTrailingBackslashesBeforeItIsJudged) {
    struct R {
        QString dir;
    };
    forms::FieldForm<R> form({forms::upperRow("dir", &R::dir, "Folder:", "A folder.", 0)
                                  .holding(7)
                                  .storedWithoutTrailingBackslashes()});
    QWidget w;
    form.build(&w, new QGridLayout(&w));
    auto* box = w.findChild<QLineEdit*>("dir");
    ASSERT_TRUE(box);
    const struct {
        const char* typed;
        const char* shown;  // after OK's first step
        const char* stored;
    } cases[] = {{"c:\\bbs\\ \\\\", "c:\\bbs", "C:\\BBS"}, {"c:\\", "c:", "C:"}, {"c:\\mail\\", "c:\\mail", "C:\\MAIL"}};
    for (const auto& c : cases) {
        box->setText(QString::fromLatin1(c.typed));
        EXPECT_TRUE(form.refusal().first.isEmpty()) << c.typed;  // at most seven once the backslashes go
        EXPECT_EQ(box->text(), QString::fromLatin1(c.shown)) << c.typed;
        R back;
        form.collect(back);
        EXPECT_EQ(back.dir, QString::fromLatin1(c.stored)) << c.typed;
    }
    box->setText("c:\\mails\\");
    EXPECT_FALSE(form.refusal().first.isEmpty()) << "eight characters without the backslash";
}

// A choice shown as radio buttons: the stored value checks its button, or
// none when it names none (collected back as -1); the row is one Tab stop,
// its checked button (the first while none is), and the focus its label
// hands on goes there too.
struct RadioCase {
    const char* name;
    int stored;
    int checked;    // the button checked after show, -1: none
    int tabStop;    // the one button Tab lands on
    int collected;  // the value collected back untouched
};

const RadioCase kRadioCases[] = {
    {"the first", 0, 0, 0, 0},
    {"the middle one", 1, 1, 1, 1},
    {"the last", 2, 2, 2, 2},
    {"none chosen", -1, -1, 0, -1},
    {"a value past the buttons", 7, -1, 0, -1},
};

TEST(FieldForm, RadioChoiceIsOneTabStopItsCheckedButton) {
    struct R {
        QString before, after;
        qint16 choice = 0;
    };
    forms::FieldForm<R> form({
        forms::textRow("before", &R::before, "Before:", "The box before.", 5),
        forms::radioRow("choice", &R::choice, "Choice:", "Pick %1 as the choice.", {"One", "Two", "Three"}),
        forms::textRow("after", &R::after, "After:", "The box after.", 5),
    });
    QWidget w;
    auto* grid = new QGridLayout(&w);
    form.build(&w, grid);
    QWidget* row = form.control("choice");
    ASSERT_NE(row, nullptr);
    const QList<QRadioButton*> buttons = forms::radioButtons(row);
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(buttons[1]->objectName(), "choice1");
    EXPECT_EQ(buttons[1]->text(), "Two");
    EXPECT_EQ(buttons[1]->toolTip(), "Pick Two as the choice.");
    EXPECT_EQ(w.findChild<QLabel*>("lblchoice")->buddy(), row);
    EXPECT_EQ(form.inputs().size(), 5);  // the boxes and the three buttons, in table order
    EXPECT_EQ(form.inputs()[1], buttons[0]);

    for (const RadioCase& c : kRadioCases) {
        SCOPED_TRACE(c.name);
        R r{"b", "a", qint16(c.stored)};
        form.show(r);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(buttons[i]->isChecked(), i == c.checked) << i;
            EXPECT_EQ(bool(buttons[i]->focusPolicy() & Qt::TabFocus), i == c.tabStop) << i;
        }
        EXPECT_EQ(row->focusProxy(), buttons[c.tabStop]);
        R back;
        form.collect(back);
        EXPECT_EQ(back.choice, c.collected);
    }

    // A click moves the choice and the Tab stop with it.
    form.show(R{"b", "a", 0});
    buttons[2]->click();
    EXPECT_TRUE(buttons[2]->focusPolicy() & Qt::TabFocus);
    EXPECT_FALSE(buttons[0]->focusPolicy() & Qt::TabFocus);
    R back;
    form.collect(back);
    EXPECT_EQ(back.choice, 2);

    // Tab from the box before lands on the checked button, the next Tab on
    // the box after.
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    form.control("before")->setFocus();
    QTest::keyClick(form.control("before"), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), buttons[2]);
    QTest::keyClick(buttons[2], Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form.control("after"));
}

// --- text-line store ---------------------------------------------------------

TEST(TextLineStore, EntriesAreNonBlankLinesAndLinesPastTheLimitTravel) {
    TempBoard board;
    board.write("main/LINES.TXT", "one\r\n\r\n   \r\ntwo\nthree\r\n\r\nfour");
    forms::TextLineSetup s;
    s.source = forms::PlainLineFile{.name = "LINES.TXT", .loadLimit = 2};
    s.newLine = "new";
    forms::TextLineStore store(s);
    forms::StoreError err;
    QStringList lines;
    ASSERT_TRUE(store.load(lines, err));
    EXPECT_EQ(lines, QStringList({"one", "two"}));
    // A new entry made from the held entries.
    forms::TextLineSetup counted = s;
    counted.newLine = [](const QStringList& held) { return QStringLiteral("entry %1").arg(held.size() + 1); };
    forms::TextLineStore numbered(counted);

    struct Step {
        const char* name;
        std::function<bool()> run;
        QByteArray file;
    } steps[] = {
        {"insert", [&] { return store.insert(err); }, "one\r\ntwo\r\nnew\r\nthree\r\n\r\nfour\r\n"},
        {"swap", [&] { return store.swapWithNext(0, err); }, "two\r\none\r\nnew\r\nthree\r\n\r\nfour\r\n"},
        {"remove", [&] { return store.remove(1, err); }, "two\r\nnew\r\nthree\r\n\r\nfour\r\n"},
        {"made insert", [&] { return numbered.insert(err); }, "two\r\nnew\r\nentry 3\r\nthree\r\n\r\nfour\r\n"},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        ASSERT_TRUE(st.run()) << err.description.toStdString();
        EXPECT_EQ(board.read("main/LINES.TXT"), st.file);
    }
}

// --- list over a part of a file ------------------------------------------------

struct GroupRec : rec::RecordImage<10> {
    QString group, name;
    template <class V> void fields(V& v) {
        v.text(0, 1, group);
        v.text(1, 9, name);
    }
};

QByteArray groupRec(const char* g, const char* n) {
    QByteArray r(10, ' ');
    putText(r, 0, 1, g);
    putText(r, 1, 9, n);
    return r;
}

class PartList : public ::testing::Test {
protected:
    forms::RecordEditor editor() {
        forms::RecordEditor d;
        d.records.file = rec::layoutOf(BoardDir::Main, "GROUPS.DAT", &GroupRec::name);
        d.records.belongs = [](const QByteArray& r) { return r.left(1) == "B"; };
        d.records.newRecord = [] { return groupRec("B", "fresh"); };
        d.records.lineText = forms::recordLine<GroupRec>([](const GroupRec& r) { return r.name; });
        d.form.formName = "frmGroups";
        d.form.caption = "Groups";
        d.form.listName = "lstGroups";
        d.form.title = "Group B";
        d.form.loaderName = "LoadGroups";
        d.form.itemWord = "entry";
        d.form.limit = 10;
        d.form.frameCaption = [](int n) { return QStringLiteral("Group B holds %1").arg(n); };
        d.form.mayDelete = [](forms::ListEditForm& f, int) {
            return ui::question(&f, QStringLiteral("Groups"), QStringLiteral("Delete this entry?"), ui::Answer::No);
        };
        d.form.buttons.push_back({"cmdCopy", "Copy", "Copy the entry.",
                                  [](const forms::ListEditForm& f) { return f.list()->count() >= 2; },
                                  [this](forms::ListEditForm& f) { copied << f.entryNumber(f.selectedRow()); }});
        d.form.defaultButton = [](const forms::ListEditForm& f) {
            return f.list()->count() == 0 ? QStringLiteral("cmdInsert") : QString();
        };
        return d;
    }
    QPushButton* button(forms::ListEditForm& f, const char* name) { return f.findChild<QPushButton*>(name); }

    TempBoard board;
    ServerGlobalsGuard globals;
    ui::Script script;
    QList<int> copied;
    const QByteArray a1 = groupRec("A", "a1"), b1 = groupRec("B", "b1"), a2 = groupRec("A", "a2"),
                     b2 = groupRec("B", "b2");
};

TEST_F(PartList, ShowsEditsMovesAndDeletesOnlyItsOwnRecords) {
    board.write("main/GROUPS.DAT", a1 + b1 + a2 + b2);
    forms::RecordEditor d = editor();
    QList<int> handed;
    d.form.openEditor = [&](QWidget*) {
        handed << RecordNumber;
        DialogParameter = "changed by the dialog";
    };
    RecordNumber = 7;
    DialogParameter = "before";
    auto f = forms::makeListForm(d);
    ASSERT_EQ(f->list()->count(), 2);
    EXPECT_EQ(f->list()->item(1)->text(), "2: b2");
    EXPECT_EQ(f->findChild<QGroupBox*>()->title(), "Group B holds 2");
    EXPECT_TRUE(button(*f, "cmdCopy")->isEnabled());
    EXPECT_TRUE(button(*f, "cmdEdit")->isDefault());

    // Edit hands over the record's number in the whole file, then puts the
    // hand-over values back.
    f->list()->setCurrentRow(1);
    button(*f, "cmdEdit")->click();
    EXPECT_EQ(handed, QList<int>({4}));
    EXPECT_EQ(RecordNumber, 7);
    EXPECT_EQ(DialogParameter, "before");

    button(*f, "cmdCopy")->click();
    EXPECT_EQ(copied, QList<int>({4}));

    // Moving swaps the two listed records; the others keep their places.
    button(*f, "cmdMoveUp")->click();
    EXPECT_EQ(board.read("main/GROUPS.DAT"), a1 + b2 + a2 + b1);

    // The delete question: No keeps the record, Yes removes it.
    script.answer(ui::Answer::No);
    button(*f, "cmdDelete")->click();
    EXPECT_EQ(board.read("main/GROUPS.DAT"), a1 + b2 + a2 + b1);
    script.answer(ui::Answer::Yes);
    f->list()->setCurrentRow(0);
    button(*f, "cmdDelete")->click();
    EXPECT_EQ(board.read("main/GROUPS.DAT"), a1 + a2 + b1);
    ASSERT_EQ(script.asked.size(), 2u);
    EXPECT_EQ(script.asked[0].text, "Delete this entry?");
    EXPECT_FALSE(button(*f, "cmdCopy")->isEnabled());

    // Insert appends a record of the group.
    button(*f, "cmdInsert")->click();
    EXPECT_EQ(board.read("main/GROUPS.DAT"), a1 + a2 + b1 + groupRec("B", "fresh"));
    EXPECT_EQ(f->list()->count(), 2);
}

TEST_F(PartList, EditOpensItsDialogModallyWithTheFilesRecordNumber) {
    board.write("main/GROUPS.DAT", a1 + b1);
    forms::RecordEditor d = editor();
    d.form.openEditor = [](QWidget* owner) {
        QDialog dialog(owner);
        dialog.setObjectName("dlgProbe");
        dialog.exec();
    };
    auto f = forms::makeListForm(d);
    f->show();
    f->list()->setCurrentRow(0);
    int handed = 0;
    ModalWait wait("dlgProbe", [&](QWidget* w) {
        handed = RecordNumber;
        static_cast<QDialog*>(w)->accept();
    });
    button(*f, "cmdEdit")->click();
    EXPECT_TRUE(wait.seen());
    EXPECT_EQ(handed, 2);
    EXPECT_FALSE(f->busy());
}

TEST_F(PartList, DefaultButtonFollowsItsRule) {
    auto f = forms::makeListForm(editor());
    EXPECT_EQ(f->list()->count(), 0);
    EXPECT_TRUE(button(*f, "cmdInsert")->isDefault());
    EXPECT_FALSE(button(*f, "cmdEdit")->isDefault());
}

TEST_F(PartList, ReportAndReloadKeepsTheFormOpen) {
    board.write("main/GROUPS.DAT", a1 + b1);
    forms::RecordEditor d = editor();
    d.form.onFailure = forms::ListFailure::ReportAndReload;
    d.form.failureText = "Error saving the list.";
    auto f = forms::makeListForm(d);
    // The record file made read-only by the sysop: the delete fails.
    QFile::setPermissions(board.path("main/GROUPS.DAT"), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    script.answer(ui::Answer::Yes);
    f->list()->setCurrentRow(0);
    button(*f, "cmdDelete")->click();
    EXPECT_EQ(board.read("main/GROUPS.DAT"), a1 + b1);
    EXPECT_FALSE(f->closeRequested());
    EXPECT_FALSE(f->busy());
    EXPECT_EQ(f->list()->count(), 1);
    // The editor's text, then the file and the reason.
    EXPECT_TRUE(script.messages().last().startsWith("Error saving the list.\r\n")) << script.messages().last().toStdString();
    EXPECT_TRUE(script.messages().last().contains("GROUPS.DAT is read-only")) << script.messages().last().toStdString();
    EXPECT_EQ(board.errorLogLines().size(), 1);
}

// --- a window's controls wired to its handlers --------------------------------

// A window whose handlers throw on their first run.
class Wired : public QDialog {
public:
    Wired() {
        setObjectName(QStringLiteral("frmWired"));
        go = forms::plainButton(this, QStringLiteral("cmdGo"), QStringLiteral("Go"));
        box = new QLineEdit(this);
        forms::onClick(go, this, &Wired::cmdGo_Click);
        forms::onSignal(box, &QLineEdit::textChanged, this, QStringLiteral("Box_Change"), [this] { step(); });
    }
    void cmdGo_Click() { step(); }
    void step() {
        if (++runs == 1) throw std::runtime_error("first run");
    }

    QPushButton* go = nullptr;
    QLineEdit* box = nullptr;
    int runs = 0;
};

struct WiredCase {
    const char* name;
    std::function<void(Wired&)> act;
    const char* procedure;
};

const WiredCase kWiredCases[] = {
    {"a click", [](Wired& w) { w.go->click(); }, "cmdGo_Click"},
    {"a change of a box", [](Wired& w) { w.box->setText(w.box->text() + QLatin1Char('x')); }, "Box_Change"},
};

void PrintTo(const WiredCase& c, std::ostream* os) { *os << c.name; }

class WiredHandlers : public ::testing::TestWithParam<WiredCase> {
protected:
    ServerGlobalsGuard globals;
    TempBoard board;
};

// What a handler throws is one error-log line under the procedure and the
// window, and goes no further: the window keeps working.
TEST_P(WiredHandlers, TrappedLoggedAndTheWindowKeepsWorking) {
    const WiredCase& c = GetParam();
    Wired w;
    c.act(w);
    ASSERT_EQ(w.runs, 1);
    const QStringList log = board.errorLogLines();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QLatin1String(c.procedure))) << log[0].toStdString();
    EXPECT_TRUE(log[0].contains(QLatin1String("frmWired"))) << log[0].toStdString();
    EXPECT_TRUE(log[0].contains(QLatin1String("first run"))) << log[0].toStdString();
    c.act(w);
    EXPECT_EQ(w.runs, 2);
    EXPECT_EQ(board.errorLogLines().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Ways, WiredHandlers, ::testing::ValuesIn(kWiredCases), [](const auto& i) {
    std::string n = i.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

}  // namespace
