// The list-and-edit pair on its three server lists: startup programs,
// file triggers and shortcuts. Every case drives the list form through its
// buttons and checks the file byte for byte.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "server/board/DoorsEditor.h"
#include "server/board/EventsEditor.h"
#include "server/board/MultiFeedback.h"
#include "server/board/QuickValEditor.h"
#include "server/board/RandomEditor.h"
#include "server/board/TextSections.h"
#include "server/board/VoteEditor.h"
#include "server/board/ProtocolEditor.h"
#include "server/core/ServerGlobals.h"
#include "server/settings/ShortcutsEditor.h"
#include "server/settings/StartupEventsEditor.h"
#include "server/settings/TriggersEditor.h"
#include "shared/ui/Ui.h"
#include "tests/common/ModalWait.h"
#include "tests/common/DialogChecks.h"
#include "tests/common/HeldFile.h"
#include "tests/common/TempBoard.h"

namespace {

// --- record images written by hand, independent of the codec -------------

QByteArray num(int i) { return QByteArray::number(i); }

QByteArray startupSample(int i, const QByteArray& params) {
    QByteArray r(354, '\0');
    putText(r, 0, 250, "C:\\BBS\\PROG" + num(i) + ".EXE");
    putText(r, 250, 80, params);
    putI16(r, 330, qint16(i % 2));
    putI16(r, 332, 1);
    return r;  // reserved: 20 zero bytes
}

QByteArray triggerSample(int i, const QByteArray& params) {
    QByteArray r(600, '\0');
    putText(r, 0, 250, "c:\\bbs\\flag" + num(i) + ".sem");
    putText(r, 250, 250, "c:\\bbs\\run" + num(i) + ".bat");
    putText(r, 500, 80, params);
    putI16(r, 580, 0);
    return r;
}

QByteArray shortcutSample(int i, const QByteArray& params) {
    QByteArray r(392, '\0');
    putText(r, 0, 40, "Tool " + num(i));
    putText(r, 40, 250, "C:\\TOOLS\\T" + num(i) + ".EXE");
    putText(r, 290, 80, params);
    putI16(r, 370, 0);
    return r;
}

QByteArray startupInserted() {
    QByteArray r(354, ' ');
    putI16(r, 330, 0);
    putI16(r, 332, 1);
    return r;
}

QByteArray triggerInserted() {
    QByteArray r(600, ' ');
    putText(r, 0, 250, "trigger");
    putI16(r, 580, 1);
    r.replace(582, 18, QByteArray(18, '\0'));
    return r;
}

QByteArray shortcutBlank() {
    QByteArray r(392, ' ');
    putI16(r, 370, 0);
    return r;
}

// The board's run lists. The text that a test edits (`params`) stands alone
// in one box of the record.
QByteArray protocolSample(int i, const QByteArray& params) {
    QByteArray r(73, ' ');
    r[0] = char('A' + i % 26);
    putText(r, 1, 23, params);
    r[24] = char(i % 2);
    putText(r, 25, 48, "DSZ" + num(i) + " PORT 1");
    return r;
}

QByteArray protocolInserted() {
    QByteArray r(73, ' ');
    putText(r, 1, 23, "New");
    r[24] = '\0';
    return r;
}

QString protocolLine(int i) {
    return QString(QChar(u'A' + i % 26)) + QStringLiteral(" - ") + QStringLiteral("P%1").arg(i).leftJustified(23) +
           (i % 2 ? QStringLiteral(" - Batch") : QString());
}

QByteArray doorSample(int i, const QByteArray& params) {
    QByteArray r(74, '\0');
    putText(r, 0, 32, params);
    putText(r, 32, 32, "DOOR" + num(i) + ".BAT /N");
    putI16(r, 64, qint16(i * 10));
    r[66] = char('A' + i % 26);
    putI16(r, 67, 1);
    putI16(r, 69, qint16(i));
    return r;  // 3 spare zero bytes
}

QByteArray doorInserted() {
    QByteArray r(74, '\0');
    putText(r, 0, 32, "New Game");
    putText(r, 32, 32, "");
    putI16(r, 64, 0);
    r[66] = ' ';
    putI16(r, 67, 1);
    return r;
}

QString doorLine(int i) {
    return QStringLiteral("P%1").arg(i).leftJustified(32) + QStringLiteral(" - ") +
           QString::number(i * 10).rightJustified(3, QLatin1Char(' '), true) + QLatin1Char(' ') + QChar(u'A' + i % 26);
}

QByteArray eventSample(int i, const QByteArray& params) {
    QByteArray r(45, '\0');
    putText(r, 0, 5, QStringLiteral("%1:%2").arg(i % 24, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0')).toLatin1());
    putText(r, 5, 6, "261214");
    putI16(r, 11, qint16(i % 2));
    putText(r, 13, 32, params);
    return r;
}

QByteArray eventInserted() {
    QByteArray r(45, ' ');
    putI16(r, 11, 0);
    return r;
}

QString eventLine(int i) {
    return QStringLiteral("%1:%2 - 261214 - P%3").arg(i % 24, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0')).arg(i);
}

QByteArray voteSample(int i, const QByteArray& params) {
    QByteArray r(546, ' ');
    putText(r, 0, 64, params);
    putI16(r, 64, 2);
    putText(r, 66, 60, "Yes " + num(i));
    putText(r, 126 + 60, 60, "No");  // response 3: the count counts wherever they stand
    return r;
}

QByteArray voteInserted() {
    QByteArray r(546, ' ');
    putText(r, 0, 64, "New Vote");
    putI16(r, 64, 0);
    return r;
}

QByteArray randomSample(int i, const QByteArray& params) {
    QByteArray r(210, ' ');
    putText(r, 0, 70, params);
    putText(r, 70, 70, "   indented " + num(i));
    return r;
}

QByteArray randomInserted() {
    QByteArray r(210, ' ');
    putText(r, 0, 70, "New Entry");
    return r;
}

QByteArray textSectSample(int i, const QByteArray& params) {
    QByteArray r(67, ' ');
    putText(r, 0, 32, params);
    putText(r, 32, 32, "C:\\TEXT" + num(i));
    putI16(r, 64, qint16(i * 10));
    r[66] = char('A' + i % 26);
    return r;
}

QByteArray textSectInserted() {
    QByteArray r(67, ' ');
    putText(r, 0, 32, "New Section");
    putI16(r, 64, 0);
    return r;
}

QString textSectLine(int i) {
    return QStringLiteral("P%1").arg(i).leftJustified(20) + QStringLiteral(" - ") +
           QStringLiteral("C:\\TEXT%1").arg(i).leftJustified(20) + QStringLiteral(" - ") +
           QString::number(i * 10).rightJustified(3, QLatin1Char(' '), true) + QLatin1Char(' ') + QChar(u'A' + i % 26);
}

QByteArray multiFbSample(int i, const QByteArray& params) {
    QByteArray r(166, ' ');
    putText(r, 0, 40, params);
    putText(r, 40, 40, "Handle " + num(i));
    r.replace(80, 4, QByteArray::fromHex("a0860100"));  // 100000: more digits than the box types
    putText(r, 84, 80, "1:2/" + num(i));
    putI16(r, 164, qint16(i % 5));
    return r;
}

QByteArray multiFbInserted() {
    QByteArray r(166, ' ');
    putText(r, 0, 40, "New Entry");
    r.replace(80, 4, QByteArray(4, '\0'));
    putI16(r, 164, 1);
    return r;
}

// The letters of a text as an access-flag mask, bit 0 for A.
qint32 letterMask(const QByteArray& text) {
    qint32 m = 0;
    for (char c : text.toUpper())
        if (c >= 'A' && c <= 'Z') m |= qint32(1) << (c - 'A');
    return m;
}

QByteArray quickValSample(int i, const QByteArray& params) {
    QByteArray r(8, '\0');
    putI16(r, 0, qint16(i * 10));
    putI16(r, 2, qint16(i + 60));
    const qint32 m = letterMask(params);
    for (int b = 0; b < 4; ++b) r[4 + b] = char((m >> (8 * b)) & 0xff);
    return r;
}

QString quickValLine(int i) {
    return QStringLiteral("SL=") + QString::number(i * 10).rightJustified(3) + QStringLiteral(" TL=") +
           QString::number(i + 60).rightJustified(4) + QStringLiteral(" Access Flags=P");
}

// --- the lists and where they differ --------------------------------
// A new list-and-edit editor is one more row: its description, its file and
// record length, the field that takes the delete marker (for a fixed-count
// list, the field a stray marker text is put in), its limit and its texts.

struct Variant {
    const char* name;
    std::function<forms::RecordEditor()> editor;
    const char* file;
    int length;
    rec::FieldSpan key;  // from the record's own field table
    int limit;        // 0: no Insert
    bool move;
    int fixedCount;   // 9 for the shortcuts, else 0
    QString title;
    QString loader;
    QString formName;
    std::function<QByteArray(int, const QByteArray&)> sample;
    QByteArray inserted;  // what Insert appends, or the blank record of a fixed-count file
    std::function<QString(int)> line;  // list line of sample i after "n: "
    bool keepsEmpty = false;            // an empty file stays at close
    const char* editBox = "parameters";  // the box that holds `params`
    const char* putName = "PutRecord";   // the writer as the log names it
    // The list line of a blank record of a fixed-count file after "n: ".
    QString blankLine = QString(20, QLatin1Char(' ')) + QStringLiteral(" -   ");
    // What the edit test types into `editBox` to store `sample(2, "NEW")`.
    const char* typed = "  NEW  ";
};

const Variant kVariants[] = {
    {"Startup", startupEventsEditor, "ZELK32ST.DAT", 354, rec::fieldOf(&StartupEvent::command), 50, true, 0,
     "Startup Events", "LoadEvents", "frmStartupEvents", startupSample, startupInserted(),
     [](int i) { return QStringLiteral("C:\\BBS\\PROG%1.EXE  P%1").arg(i); }},
    {"Triggers", triggersEditor, "ZELK32TR.DAT", 600, rec::fieldOf(&Trigger::trigger), 200, false, 0, "Triggers",
     "LoadTriggers", "frmTriggers", triggerSample, triggerInserted(),
     [](int i) { return QStringLiteral("c:\\bbs\\flag%1.sem").arg(i); }},
    {"Shortcuts", shortcutsEditor, "ZELK32SH.DAT", 392, rec::fieldOf(&Shortcut::description), 0, true, 9,
     "Shortcuts", "LoadShortcuts", "frmShortcuts", shortcutSample, shortcutBlank(),
     [](int i) {
         return QStringLiteral("Tool %1").arg(i).leftJustified(20) +
                QStringLiteral(" - C:\\TOOLS\\T%1.EXE  P%1").arg(i);
     }},
    {"Download", [] { return board::protocolEditor(board::downloadProtocols()); }, "DOWNLOAD.CFG", 73,
     rec::fieldOf(&ProtocolCfg::cmd), 49, true, 0, "Download Protocols", "LoadProtocols", "zelkdownload",
     protocolSample, protocolInserted(), protocolLine, true, "desc", "PutDownloadCfg"},
    {"Upload", [] { return board::protocolEditor(board::uploadProtocols()); }, "UPLOAD.CFG", 73,
     rec::fieldOf(&ProtocolCfg::cmd), 49, true, 0, "Upload Protocols", "LoadProtocols", "zelkupload",
     protocolSample, protocolInserted(), protocolLine, true, "desc", "PutUploadCfg"},
    {"Doors", board::doorsEditor, "DOORS.CFG", 74, rec::fieldOf(&DoorsCfg::doorcommand), 200, true, 0,
     "Doors Configuration", "LoadDoors", "zelkdoors", doorSample, doorInserted(), doorLine, true, "doordesc",
     "PutDoorsCfg"},
    {"Events", board::eventsEditor, "EVENTS.CFG", 45, rec::fieldOf(&EventsCfg::evtcommand), 48, true, 0, "Events",
     "LoadEvents", "zelkevents", eventSample, eventInserted(), eventLine, true, "evtcommand", "PutEventsCfg"},
    {"QuickVal", board::quickValEditor, "QUICKVAL.CFG", 8, rec::FieldSpan{0, 8}, 0, true, 9, "Validation Profiles",
     "LoadQuickval", "zelkquickval", quickValSample, QByteArray(8, '\0'), quickValLine, true, "accflags",
     "PutQuickValCfg", QStringLiteral("SL=  0 TL=   0 Access Flags=")},
    {"Vote", board::voteEditor, "VOTE.CFG", 546, rec::fieldOf(&VoteCfg::votequestion), 200, true, 0,
     "Voting Questions", "LoadVote", "zelkvote", voteSample, voteInserted(),
     [](int i) { return QStringLiteral("P%1").arg(i); }, true, "votequestion", "PutVoteCfg"},
    {"Random", board::randomEditor, "RANDOM.CFG", 210, rec::fieldOf(&RandomCfg::randomline1), 200, false, 0,
     "Random Messages", "LoadRandom", "zelkrandom", randomSample, randomInserted(),
     [](int i) { return QStringLiteral("P%1").arg(i); }, true, "randomline1", "PutRandomCfg", {},
     "NEW  "},  // leading blanks are the message's own
    {"TextSections", board::textSectionsEditor, "TEXTSECT.CFG", 67, rec::fieldOf(&TextSectCfg::textsectdesc), 200,
     true, 0, "Text Sections", "LoadTextSect", "zelktextsect", textSectSample, textSectInserted(), textSectLine, true,
     "textsectdesc", "PutTextSectCfg"},
    {"MultiFeedback", board::multiFeedbackEditor, "MULTIFBX.CFG", 166, rec::fieldOf(&MultiFBXCfg::multifbdesc), 200,
     true, 0, "Multi-Feedback Profiles", "LoadMultifb", "zelkmultifb", multiFbSample, multiFbInserted(),
     [](int i) { return QStringLiteral("P%1").arg(i); }, true, "multifbdesc", "PutMultiFBXCfg"},
};

void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

class ListEdit : public ::testing::TestWithParam<Variant> {
protected:
    const Variant& v() const { return GetParam(); }
    QString rel() const { return QStringLiteral("main/") + QLatin1String(v().file); }

    QByteArray rec(int i) const { return v().sample(i, "P" + num(i)); }
    // The file made of samples; 0 stands for a marked record.
    QByteArray records(std::initializer_list<int> ids) const {
        QByteArray all;
        for (int i : ids) {
            if (i == 0) {
                // Zero bytes, the marker blank-padded in the key field.
                QByteArray m(v().length, '\0');
                putText(m, v().key.offset, v().key.width, "##$$##");
                all += m;
            } else {
                all += rec(i);
            }
        }
        return all;
    }
    void writeFile(const QByteArray& bytes) const { board.write(rel(), bytes); }
    QByteArray fileBytes() const { return board.read(rel()); }

    // The variant's list form; `editor`, when given, stands in for its
    // edit dialog.
    std::unique_ptr<forms::ListEditForm> open(std::function<void(QWidget*)> editor = {}) {
        forms::RecordEditor d = v().editor();
        if (editor) d.form.openEditor = std::move(editor);
        auto f = forms::makeListForm(d);
        form = f.get();
        return f;
    }
    QPushButton* button(const char* name) const { return form->findChild<QPushButton*>(QLatin1String(name)); }
    void click(const char* name) const {
        QPushButton* b = button(name);
        ASSERT_NE(b, nullptr) << name;
        b->click();
    }
    QStringList lines() const {
        QStringList out;
        for (int i = 0; i < form->list()->count(); ++i) out << form->list()->item(i)->text();
        return out;
    }
    int selected() const { return form->list()->currentRow(); }
    QString caption() const { return form->findChild<QGroupBox*>()->title(); }
    // A full file of `n` samples for a fixed-count list, else the ids given.
    bool fixed() const { return v().fixedCount > 0; }
    const char* removeButton() const { return fixed() ? "cmdClear" : "cmdDelete"; }

    TempBoard board;
    ui::Script script;
    forms::ListEditForm* form = nullptr;
};

TEST_P(ListEdit, DescriptionNamesTheRowsFileAndKey) {
    const forms::RecordEditor d = v().editor();
    EXPECT_EQ(d.records.file.name, QLatin1String(v().file));
    EXPECT_EQ(d.records.file.length, v().length);
    EXPECT_EQ(d.records.fixedCount, v().fixedCount);
    EXPECT_EQ(d.form.limit, v().limit);
    EXPECT_EQ(d.form.formName, v().formName);
    if (!fixed()) {
        EXPECT_EQ(d.records.file.keyOffset, v().key.offset);
        EXPECT_EQ(d.records.file.keyWidth, v().key.width);
    }
}

TEST_P(ListEdit, OpeningAndClosingAFreshFile) {
    auto f = open();
    if (fixed()) {
        // Nine blank records, listed 1 to 9; closing keeps them.
        EXPECT_EQ(fileBytes(), v().inserted.repeated(9));
        ASSERT_EQ(form->list()->count(), 9);
        EXPECT_EQ(lines()[0], QStringLiteral("1: ") + v().blankLine);
        EXPECT_EQ(caption(), v().title + " (9)");
        EXPECT_EQ(selected(), 0);
        form->reject();
        EXPECT_TRUE(board.exists(rel()));
    } else {
        EXPECT_TRUE(board.exists(rel()));
        EXPECT_EQ(fileBytes().size(), 0);
        EXPECT_EQ(form->list()->count(), 0);
        EXPECT_EQ(caption(), v().title + " (0)");
        EXPECT_FALSE(button("cmdEdit")->isEnabled());
        EXPECT_FALSE(button("cmdDelete")->isEnabled());
        EXPECT_TRUE(button("cmdInsert")->isEnabled());
        // Closing without an insert leaves no file behind, unless the
        // list keeps its empty file.
        form->reject();
        EXPECT_EQ(board.exists(rel()), v().keepsEmpty);
    }
    EXPECT_FALSE(form->busy());
    EXPECT_TRUE(script.asked.empty());
}

TEST_P(ListEdit, ListLinesArePaddedToTheWidthOfTheCount) {
    if (fixed()) {
        // Twelve records that cannot be cut stay listed whole; see
        // ShortcutsHeldAtNine. Here: nine records, one-digit numbers.
        writeFile(records({1, 2, 3, 4, 5, 6, 7, 8, 9}));
        auto f = open();
        EXPECT_EQ(lines()[0], QStringLiteral("1: ") + v().line(1));
        EXPECT_EQ(lines()[8], QStringLiteral("9: ") + v().line(9));
        return;
    }
    writeFile(records({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    auto f = open();
    ASSERT_EQ(form->list()->count(), 10);
    EXPECT_EQ(lines()[0], QStringLiteral(" 1: ") + v().line(1));
    EXPECT_EQ(lines()[9], QStringLiteral("10: ") + v().line(10));
    EXPECT_EQ(caption(), v().title + " (10)");
}

TEST_P(ListEdit, InsertAppendsTheDefaultRecordWithoutADialog) {
    if (v().limit == 0) {
        auto f = open();
        EXPECT_EQ(button("cmdInsert"), nullptr);
        return;
    }
    writeFile(records({1, 2}));
    auto f = open();
    click("cmdInsert");
    EXPECT_EQ(fileBytes(), records({1, 2}) + v().inserted);
    EXPECT_EQ(form->list()->count(), 3);
    EXPECT_EQ(selected(), 2);
    EXPECT_TRUE(script.asked.empty());
    EXPECT_FALSE(form->busy());
}

TEST_P(ListEdit, InsertStopsAtTheLimit) {
    if (v().limit == 0) GTEST_SKIP() << "no Insert in a fixed-count list";
    QByteArray almost;
    for (int i = 1; i < v().limit; ++i) almost += rec(i);
    writeFile(almost);
    auto f = open();
    EXPECT_TRUE(button("cmdInsert")->isEnabled());
    click("cmdInsert");
    EXPECT_EQ(form->list()->count(), v().limit);
    EXPECT_EQ(selected(), v().limit - 1);
    EXPECT_FALSE(button("cmdInsert")->isEnabled());
    // The handler checks the count itself as well.
    form->cmdInsert_Click();
    EXPECT_EQ(fileBytes().size(), qsizetype(v().limit) * v().length);
}

struct RemoveCase {
    const char* name;
    std::initializer_list<int> before;
    int row;
    std::initializer_list<int> after;  // for a delete
    int selectedAfter;                 // -1: none
};

const RemoveCase kRemoveCases[] = {
    {"first", {1, 2, 3}, 0, {2, 3}, 0},
    {"middle", {1, 2, 3}, 1, {1, 3}, 1},
    {"last", {1, 2, 3}, 2, {1, 2}, 1},
    {"only", {1}, 0, {}, -1},
    // A record marked earlier goes with whichever record is deleted.
    {"marked already", {1, 0, 2, 3}, 3, {1, 2}, 1},
};

TEST_P(ListEdit, DeleteOrClear) {
    for (const RemoveCase& c : kRemoveCases) {
        SCOPED_TRACE(c.name);
        if (fixed()) {
            // Clear blanks the record in place; a "##$$##" text is no marker
            // here. The file holds nine records throughout.
            QList<int> ids(c.before);
            while (ids.size() < 9) ids << int(ids.size()) + 1;
            QByteArray before;
            for (int i : ids) before += (i == 0 ? records({0}) : rec(i));
            writeFile(before);
            auto f = open();
            form->list()->setCurrentRow(c.row);
            click("cmdClear");
            QByteArray expected = before;
            expected.replace(c.row * v().length, v().length, v().inserted);
            EXPECT_EQ(fileBytes(), expected);
            EXPECT_EQ(selected(), c.row);
            form->reject();
            continue;
        }
        writeFile(records(c.before));
        auto f = open();
        form->list()->setCurrentRow(c.row);
        click("cmdDelete");
        EXPECT_EQ(fileBytes(), records(c.after));
        EXPECT_EQ(selected(), c.selectedAfter);
        EXPECT_EQ(form->list()->count(), int(c.after.size()));
        EXPECT_FALSE(form->busy());
        form->reject();
    }
    EXPECT_TRUE(script.asked.empty());  // no question, no error
}

struct MoveCase {
    const char* name;
    const char* button;
    int row;  // -1: the last row
    bool moves;
};

const MoveCase kMoveCases[] = {
    {"up at the top", "cmdMoveUp", 0, false},
    {"down at the bottom", "cmdMoveDown", -1, false},
    {"up in the middle", "cmdMoveUp", 2, true},
    {"down in the middle", "cmdMoveDown", 1, true},
    {"down from the top", "cmdMoveDown", 0, true},
    {"up from the bottom", "cmdMoveUp", -1, true},
};

TEST_P(ListEdit, MoveUpAndDown) {
    if (!v().move) {
        auto f = open();
        EXPECT_EQ(button("cmdMoveUp"), nullptr);
        EXPECT_EQ(button("cmdMoveDown"), nullptr);
        return;
    }
    const int n = fixed() ? 9 : 4;
    for (const MoveCase& c : kMoveCases) {
        SCOPED_TRACE(c.name);
        QList<int> ids;
        for (int i = 1; i <= n; ++i) ids << i;
        QByteArray in;
        for (int i : ids) in += rec(i);
        writeFile(in);
        const int row = c.row < 0 ? n - 1 : c.row;
        const int target = row + (QByteArray(c.button) == "cmdMoveUp" ? -1 : 1);
        if (c.moves) ids.swapItemsAt(row, target);
        QByteArray out;
        for (int i : ids) out += rec(i);

        auto f = open();
        form->list()->setCurrentRow(row);
        click(c.button);
        EXPECT_EQ(fileBytes(), out);
        EXPECT_EQ(selected(), c.moves ? target : row);
        // The temporary copy is gone again.
        EXPECT_TRUE(QDir(board.path("main")).entryList({"*.TMP"}, QDir::Files).isEmpty());
        EXPECT_TRUE(QDir(board.path("temp")).entryList(QDir::Files).isEmpty());
        form->reject();
    }
}

TEST_P(ListEdit, PartialTrailingRecord) {
    const QByteArray fragment = rec(99).left(v().length / 2);
    if (fixed()) {
        // Nine records and a fragment are left alone and listed as nine; a
        // move rewrites the file without the fragment.
        QByteArray nine;
        for (int i = 1; i <= 9; ++i) nine += rec(i);
        writeFile(nine + fragment);
        auto f = open();
        EXPECT_EQ(fileBytes(), nine + fragment);
        EXPECT_EQ(form->list()->count(), 9);
        form->list()->setCurrentRow(0);
        click("cmdMoveDown");
        EXPECT_EQ(fileBytes(), rec(2) + rec(1) + nine.mid(2 * v().length));
        return;
    }
    writeFile(records({1, 2}) + fragment);
    {
        auto f = open();
        EXPECT_EQ(form->list()->count(), 2);
        // Insert writes over the fragment's start.
        click("cmdInsert");
        EXPECT_EQ(fileBytes(), records({1, 2}) + v().inserted);
        form->reject();
    }
    writeFile(records({1, 2, 3}) + fragment);
    auto f = open();
    form->list()->setCurrentRow(1);
    click("cmdDelete");
    EXPECT_EQ(fileBytes(), records({1, 3}));  // the fragment is gone too
}

TEST_P(ListEdit, EditWritesOnlyTheChosenRecordAndKeepsTheSelection) {
    writeFile(fixed() ? records({1, 2, 3, 4, 5, 6, 7, 8, 9}) : records({1, 2, 3}));
    const QByteArray before = fileBytes();
    auto f = open();
    form->show();
    form->list()->setCurrentRow(1);

    // OK in the real edit dialog after changing the parameters.
    bool seen = false;
    ModalWait okWait({}, [&](QWidget* d) {
        ASSERT_NE(d, form);
        seen = true;
        EXPECT_EQ(RecordNumber, 2);
        EXPECT_TRUE(form->busy());
        // Every box can be found by what it is.
        EXPECT_EQ(dlgcheck::unnamedOrShared(d), QStringList());
        d->findChild<QLineEdit*>(v().editBox)->setText(QLatin1String(v().typed));
        d->findChild<QPushButton*>("cmdOk")->click();
    });
    click("cmdEdit");
    EXPECT_TRUE(seen);
    QByteArray expected = before;
    expected.replace(v().length, v().length, v().sample(2, "NEW"));
    EXPECT_EQ(fileBytes(), expected);
    EXPECT_EQ(selected(), 1);
    EXPECT_FALSE(form->busy());

    // Cancel writes nothing; the list is refilled and the row kept.
    ModalWait cancelWait({}, [&](QWidget* d) {
        d->findChild<QLineEdit*>(v().editBox)->setText("OTHER");
        d->findChild<QPushButton*>("cmdCancel")->click();
    });
    click("cmdEdit");
    EXPECT_EQ(fileBytes(), expected);
    EXPECT_EQ(selected(), 1);
    EXPECT_TRUE(script.asked.empty());
    form->reject();
}

TEST_P(ListEdit, CloseIsRefusedWhileBusy) {
    writeFile(fixed() ? records({1, 2, 3, 4, 5, 6, 7, 8, 9}) : records({1}));
    // Everything that would close the form, tried while its Edit step runs.
    bool stillOpen = false;
    auto f = open([&](QWidget*) {
        form->close();
        QTest::keyClick(form, Qt::Key_Escape);
        form->reject();
        form->done(QDialog::Accepted);
        form->findChild<QPushButton*>("cmdCancel")->click();
        stillOpen = form->isVisible() && form->busy();
    });
    form->show();
    form->list()->setCurrentRow(0);
    click("cmdEdit");
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(form->busy());
    EXPECT_TRUE(form->isVisible());
    // Idle again: Escape closes.
    QTest::keyClick(form, Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
}

TEST_P(ListEdit, LoaderErrorClosesTheForm) {
    writeFile(fixed() ? records({1, 2, 3, 4, 5, 6, 7, 8, 9}) : records({1}));
    // While the edit step runs, the file turns into a folder: the refill fails.
    auto f = open([&](QWidget*) {
        QDir(board.path("main")).remove(QLatin1String(v().file));
        QDir(board.path("main")).mkdir(QLatin1String(v().file));
    });
    form->show();
    form->list()->setCurrentRow(0);
    click("cmdEdit");
    ASSERT_EQ(script.asked.size(), 1u);
    // The box names the file and the reason below its line.
    EXPECT_TRUE(script.asked[0].text.startsWith("An error occurred; closing configuration.\n\n")) << script.asked[0].text.toStdString();
    EXPECT_TRUE(script.asked[0].text.contains(QLatin1String(v().file) + ": Is a directory")) << script.asked[0].text.toStdString();
    EXPECT_EQ(script.asked[0].title, "ZELK32 - Error");
    EXPECT_EQ(script.asked[0].icon, ui::Icon::Critical);
    const QStringList log = board.errorLogLines();
    ASSERT_EQ(log.size(), 1);
    // A folder in the file's place is no missing file: the line names the
    // file and the system's reason.
    EXPECT_TRUE(log[0].contains("  " + v().formName + " " + v().loader + " - ")) << log[0].toStdString();
    EXPECT_TRUE(log[0].contains(QLatin1String("Cannot read ")) && log[0].contains(QLatin1String(v().file) + ": Is a directory")) << log[0].toStdString();
    EXPECT_TRUE(form->closeRequested());
    EXPECT_FALSE(form->busy());
    // The form closes itself once events run.
    QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), 2000);
}

TEST_P(ListEdit, AnOpeningThatFailsClosesAsSoonAsShown) {
    SysPaths.main = QStringLiteral("Q:\\NOWHERE");  // an unmapped drive
    qunsetenv("ZELK_DRIVE_Q");
    auto f = open();
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].startsWith("An error occurred; closing configuration.\n\n"));
    EXPECT_TRUE(form->closeRequested());
    EXPECT_FALSE(form->busy());
    form->show();
    QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), 2000);
    ASSERT_EQ(board.errorLogLines().size(), 1);
    const QString line = board.errorLogLines()[0];
    // The line names the file the form opens, on the drive that is not mapped.
    EXPECT_TRUE(line.contains(v().formName + " Form_Load - ") &&
                line.contains(QStringLiteral("Q:\\NOWHERE\\") + QLatin1String(v().file) + ": drive Q: is not mapped",
                              Qt::CaseInsensitive))
        << line.toStdString();
}

// A failed rewrite leaves the file as it was, reports, logs and closes the
// form; the program goes on.
TEST_P(ListEdit, FailedRewriteKeepsTheFileWhole) {
    writeFile(fixed() ? records({1, 2, 3, 4, 5, 6, 7, 8, 9}) : records({1, 2, 3}));
    const QByteArray before = fileBytes();
    // The file may not be replaced: the sysop made it read-only.
    QFile(board.path("main", QString::fromLatin1(v().file))).setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    auto f = open();
    form->show();
    form->list()->setCurrentRow(1);
    const char* step = v().move ? "cmdMoveDown" : "cmdDelete";
    click(step);
    EXPECT_EQ(fileBytes(), before);
    // A list whose records carry files says that nothing was changed.
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].startsWith("An error occurred; closing configuration."))
        << script.messages()[0].toStdString();
    // The refused save names the file and the reason.
    EXPECT_TRUE(script.messages()[0].contains(" is read-only")) << script.messages()[0].toStdString();
    const QStringList log = board.errorLogLines();
    ASSERT_EQ(log.size(), 1);
    const QString proc = v().move ? "cmdMoveDown_Click" : "PackRecords";
    EXPECT_TRUE(log[0].contains(v().formName + " " + proc + " - ")) << log[0].toStdString();
    EXPECT_FALSE(form->busy());
    QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), 2000);
    EXPECT_EQ(fileBytes(), before);
}

TEST_P(ListEdit, FailedInsertOrClearIsReported) {
    writeFile(fixed() ? records({1, 2, 3, 4, 5, 6, 7, 8, 9}) : records({1}));
    auto f = open();
    form->list()->setCurrentRow(0);
    // The file is taken away and a folder put in its place.
    QDir(board.path("main")).remove(QLatin1String(v().file));
    QDir(board.path("main")).mkdir(QLatin1String(v().file));
    click(v().limit > 0 ? "cmdInsert" : "cmdClear");
    // A list whose records carry files adds what was done: nothing.
    ASSERT_EQ(script.messages().size(), 1);
    // The box names the file and why (a list whose records carry files
    // says it of the file it would have kept).
    EXPECT_TRUE(script.messages()[0].startsWith("An error occurred; closing configuration.\n\n") &&
                (script.messages()[0].contains(QLatin1String(v().file) + ": Is a directory") ||
                 script.messages()[0].contains(QLatin1String(v().file) + ": it is no file")))
        << script.messages()[0].toStdString();
    ASSERT_EQ(board.errorLogLines().size(), 1);
    EXPECT_TRUE(board.errorLogLines()[0].contains(v().formName + " " + v().putName + " - "))
        << board.errorLogLines()[0].toStdString();
    EXPECT_TRUE(form->closeRequested());
    EXPECT_FALSE(form->busy());
}

INSTANTIATE_TEST_SUITE_P(ServerLists, ListEdit, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant>& i) { return std::string(i.param.name); });

// --- an editor's own say before a step -------------------------------------
// The doors list with a hook of its own: what the hook decides and what the
// file holds afterwards.

struct HookCase {
    const char* name;
    std::function<void(forms::ListFormSetup&, QStringList& calls)> hook;
    std::function<void(forms::ListEditForm&)> step;
    QByteArray (*file)();  // the file after the step
    QStringList calls;
};

QByteArray twoDoors() { return doorSample(1, "P1") + doorSample(2, "P2"); }

const HookCase kHookCases[] = {
    {"insert refused",
     [](forms::ListFormSetup& f, QStringList& calls) { f.mayInsert = [&calls](forms::ListEditForm&) { calls << "insert"; return false; }; },
     [](forms::ListEditForm& f) { f.cmdInsert_Click(); }, twoDoors, {"insert"}},
    {"insert allowed",
     [](forms::ListFormSetup& f, QStringList& calls) { f.mayInsert = [&calls](forms::ListEditForm&) { calls << "insert"; return true; }; },
     [](forms::ListEditForm& f) { f.cmdInsert_Click(); }, [] { return twoDoors() + doorInserted(); }, {"insert"}},
    {"delete refused",
     [](forms::ListFormSetup& f, QStringList& calls) {
         f.mayDelete = [&calls](forms::ListEditForm&, int row) { calls << QStringLiteral("delete %1").arg(row); return false; };
     },
     [](forms::ListEditForm& f) { f.cmdDelete_Click(); }, twoDoors, {"delete 1"}},
    {"delete allowed",
     [](forms::ListFormSetup& f, QStringList& calls) {
         f.mayDelete = [&calls](forms::ListEditForm&, int row) { calls << QStringLiteral("delete %1").arg(row); return true; };
     },
     [](forms::ListEditForm& f) { f.cmdDelete_Click(); }, [] { return doorSample(1, "P1"); }, {"delete 1"}},
    {"double-click presses the named button",
     [](forms::ListFormSetup& f, QStringList& calls) {
         f.buttons.push_back({"cmdSelect", "Select", "Select the door.", {},
                              [&calls](forms::ListEditForm& form) { calls << QStringLiteral("select %1").arg(form.selectedRow()); }});
         f.doubleClick = [](forms::ListEditForm& form) { form.press(QStringLiteral("cmdSelect")); };
         f.openEditor = [&calls](QWidget*) { calls << "edit"; };
     },
     [](forms::ListEditForm& f) { emit f.list()->itemDoubleClicked(f.list()->item(1)); }, twoDoors, {"select 1"}},
};

TEST(ListEditHooks, TheEditorsHookDecidesTheStep) {
    for (const HookCase& c : kHookCases) {
        SCOPED_TRACE(c.name);
        TempBoard board;
        ui::Script script;
        board.write("main/DOORS.CFG", twoDoors());
        QStringList calls;
        forms::RecordEditor d = board::doorsEditor();
        c.hook(d.form, calls);
        auto f = forms::makeListForm(d);
        f->list()->setCurrentRow(1);
        c.step(*f);
        EXPECT_EQ(board.read("main/DOORS.CFG"), c.file());
        EXPECT_EQ(calls, c.calls);
        EXPECT_FALSE(f->busy());
    }
}

// A text-line list whose last entry is deleted: the file goes at once when
// the editor asks for that, else it stays, empty.
TEST(ListEditHooks, TextLinesEmptiedByDelete) {
    for (bool removeWhenEmptied : {true, false}) {
        SCOPED_TRACE(removeWhenEmptied);
        TempBoard board;
        board.write("main/LINES.TXT", "only\r\n\r\n");
        forms::TextLineSetup s;
        s.source = forms::PlainLineFile{.name = "LINES.TXT"};
        s.removeWhenEmptied = removeWhenEmptied;
        forms::TextLineStore store(s);
        forms::StoreError err;
        ASSERT_TRUE(store.remove(0, err)) << err.description.toStdString();
        EXPECT_EQ(board.exists("main/LINES.TXT"), !removeWhenEmptied);
    }
}

// --- the fixed-count file of the shortcuts -------------------------------

class ShortcutsHeld : public ::testing::Test {
protected:
    TempBoard board;
    ui::Script script;
    QByteArray recs(int from, int to) const {
        QByteArray all;
        for (int i = from; i <= to; ++i) all += shortcutSample(i, "P" + num(i));
        return all;
    }
    QByteArray file() const { return board.read("main/ZELK32SH.DAT"); }
};

TEST_F(ShortcutsHeld, ShortFileIsPaddedWithBlankRecords) {
    board.write("main/ZELK32SH.DAT", recs(1, 5) + QByteArray(100, 'x'));  // and a fragment
    auto f = forms::makeListForm(shortcutsEditor());
    EXPECT_EQ(file(), recs(1, 5) + shortcutBlank().repeated(4));
    EXPECT_EQ(f->list()->count(), 9);
}

TEST_F(ShortcutsHeld, LongFileIsCutToNine) {
    board.write("main/ZELK32SH.DAT", recs(1, 12));
    auto f = forms::makeListForm(shortcutsEditor());
    EXPECT_EQ(file(), recs(1, 9));
    EXPECT_EQ(f->list()->item(0)->text().left(3), "1: ");
}

TEST_F(ShortcutsHeld, LongFileHeldByAnotherProgramStaysWhole) {
    board.write("main/ZELK32SH.DAT", recs(1, 12));
    HeldFile holder(board.path("main", "ZELK32SH.DAT"));
    ASSERT_TRUE(holder.ready());
    auto f = forms::makeListForm(shortcutsEditor());
    ASSERT_TRUE(holder.release());
    EXPECT_EQ(file(), recs(1, 12));
    ASSERT_EQ(f->list()->count(), 12);
    EXPECT_EQ(f->list()->item(0)->text().left(4), " 1: ");
    EXPECT_TRUE(script.asked.empty());
}

TEST_F(ShortcutsHeld, LineShowsTwentyCharactersOfTheDescription) {
    QByteArray r = shortcutSample(1, "");
    putText(r, 0, 40, "A description of thirty-five chars.");
    board.write("main/ZELK32SH.DAT", r + recs(2, 9));
    auto f = forms::makeListForm(shortcutsEditor());
    EXPECT_EQ(f->list()->item(0)->text(), "1: A description of thi - C:\\TOOLS\\T1.EXE  ");
}

TEST_F(ShortcutsHeld, ClosingDeletesOnlyAFileOfNothing) {
    board.write("main/ZELK32SH.DAT", QByteArray(9 * 392, ' '));  // blanks only
    {
        auto f = forms::makeListForm(shortcutsEditor());
        f->reject();
    }
    EXPECT_FALSE(board.exists("main/ZELK32SH.DAT"));
    {
        auto f = forms::makeListForm(shortcutsEditor());  // nine blank records: zero run modes
        f->reject();
    }
    EXPECT_EQ(file(), shortcutBlank().repeated(9));
}

}  // namespace
