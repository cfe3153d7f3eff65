// The board's run-list editors, each opened from its Settings menu entry on a
// fixture board, edited through its dialog, and checked byte for byte; then
// the mends of the edit dialog (failed read and write, the marker typed as
// a key text, stored choices outside their lists, numbers too large).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "server/board/DoorsEditor.h"
#include "server/board/EventsEditor.h"
#include "server/board/ProtocolEditor.h"
#include "server/console/SettingsMenu.h"
#include "server/core/ServerGlobals.h"
#include "shared/ui/Ui.h"
#include "tests/common/DialogInput.h"
#include "tests/common/ModalWait.h"
#include "tests/common/ToolsSupport.h"

namespace {

using dlginput::child;

// The box takes the focus first, as a click into it would give it.
void type(QWidget* d, const char* box, const QString& text) {
    if (auto* b = child<QLineEdit>(d, box)) b->setFocus();
    dlginput::type(d, box, text);
}

QByteArray text(const QByteArray& s, int width) { return s.leftJustified(width, ' ', true); }
QByteArray i16(int v) { return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char((v >> 8) & 0xFF)); }

struct MenuCase {
    const char* name;
    const char* entry;
    const char* listForm;
    const char* editForm;
    const char* file;
    QByteArray before;
    int row;                             // the line edited
    std::function<void(QWidget*)> edit;  // types into the open dialog; ends with OK
    QByteArray after;
    QString shownWhileTyping;  // box=text, checked before OK
    QString line;              // the list line after the edit
};

QByteArray protocol(const QByteArray& key, const QByteArray& desc, char batch, const QByteArray& cmd) {
    return text(key, 1) + text(desc, 23) + QByteArray(1, batch) + text(cmd, 48);
}

QByteArray door(const QByteArray& desc, const QByteArray& cmd, int sl, char flag, int single, int credits) {
    return text(desc, 32) + text(cmd, 32) + i16(sl) + QByteArray(1, flag) + i16(single) + i16(credits) +
           QByteArray(3, '\0');
}

QByteArray event(const QByteArray& time, const QByteArray& date, int type, const QByteArray& cmd) {
    return text(time, 5) + text(date, 6) + i16(type) + text(cmd, 32);
}

void ok(QWidget* d) { child<QPushButton>(d, "cmdOk")->click(); }

const MenuCase kMenuCases[] = {
    {"download: hot key and command upper case while typed, batch code 1",
     "mnuSettingsZkconfigDownload", "zelkdownload", "zelkdownloadedit", "main/DOWNLOAD.CFG",
     protocol("X", "Xmodem", 0, "DSZ SX") + protocol("Y", "Ymodem", 0, "DSZ SY"), 1,
     [](QWidget* d) {
         type(d, "hotkey", "z");
         type(d, "desc", "Zmodem");
         type(d, "cmd", "dsz port 1 sz");
         EXPECT_EQ(child<QLineEdit>(d, "hotkey")->text(), "Z");
         EXPECT_EQ(child<QLineEdit>(d, "cmd")->text(), "DSZ PORT 1 SZ");
         child<QCheckBox>(d, "batch")->setChecked(true);
         ok(d);
     },
     protocol("X", "Xmodem", 0, "DSZ SX") + protocol("Z", "Zmodem", 1, "DSZ PORT 1 SZ"), "",
     "2: Z - Zmodem                  - Batch"},
    {"upload: command stays as typed until OK; batch code 2 is no batch line",
     "mnuSettingsZkconfigUpload", "zelkupload", "zelkuploadedit", "main/UPLOAD.CFG",
     protocol("X", "Xmodem", 0, "DSZ RX") + protocol("B", "Bimodem", 2, "BIM"), 1,
     [](QWidget* d) {
         EXPECT_TRUE(child<QCheckBox>(d, "batch")->isChecked());
         type(d, "cmd", "bim /r");
         EXPECT_EQ(child<QLineEdit>(d, "cmd")->text(), "bim /r");
         child<QCheckBox>(d, "batch")->setChecked(false);
         ok(d);
     },
     protocol("X", "Xmodem", 0, "DSZ RX") + protocol("B", "Bimodem", 0, "BIM /R"), "",
     "2: B - Bimodem                "},
    {"doors: a level of 1000 shown whole and kept, command upper case, credits rounded half to even",
     "mnuSettingsZkconfigDoors", "zelkdoors", "zelkdoorsedit", "main/DOORS.CFG",
     door("Trivia", "TRIVIA.BAT", 5, ' ', 0, 0) + door("Word Game", "OLD.BAT", 1000, 'B', 1, 10), 1,
     [](QWidget* d) {
         EXPECT_EQ(child<QLineEdit>(d, "doorminsl")->text(), "1000");
         EXPECT_EQ(child<QComboBox>(d, "dooraccflag")->currentText(), "B");
         EXPECT_EQ(child<QGroupBox>(d, "fraDoors")->title(), "Door 2 / 2");
         type(d, "doorcommand", "wordgame /n");
         EXPECT_EQ(child<QLineEdit>(d, "doorcommand")->text(), "WORDGAME /N");
         type(d, "doorcredits", "3.5");
         child<QComboBox>(d, "dooraccflag")->setCurrentIndex(3);
         ok(d);
     },
     door("Trivia", "TRIVIA.BAT", 5, ' ', 0, 0) + door("Word Game", "WORDGAME /N", 1000, 'C', 1, 4), "",
     "2: Word Game                        - 100 C"},
    {"events: Enter in the time box stores the normalised time, command upper case",
     "mnuSettingsZkconfigEvents", "zelkevents", "zelkeventsedit", "main/EVENTS.CFG",
     event("02:00", "261213", 1, "NIGHT.BAT"), 0,
     [](QWidget* d) {
         EXPECT_EQ(child<QComboBox>(d, "evttype")->currentText(), "Hard");
         type(d, "evtcommand", "c:\\bbs\\maint.bat");
         EXPECT_EQ(child<QLineEdit>(d, "evtcommand")->text(), "C:\\BBS\\MAINT.BAT");
         type(d, "evttime", "7:5");
         QTest::keyClick(child<QLineEdit>(d, "evttime"), Qt::Key_Return);  // the default button: OK
     },
     event("07:05", "261213", 1, "C:\\BBS\\MAINT.BAT"), "", "1: 07:05 - 261213 - C:\\BBS\\MAINT.BAT"},
};

TEST(BoardEditors, EachEditsItsFileFromItsMenuEntry) {
    for (const MenuCase& c : kMenuCases) {
        SCOPED_TRACE(c.name);
        toolstest::ToolBoard board;
        ui::Script script;
        board.write(QLatin1String(c.file), c.before);
        QMainWindow w;
        SettingsMenu menu(w.menuBar()->addMenu(QStringLiteral("&Settings")), toolstest::menuContext(&w));
        QStringList lines;
        bool dialogOpen = false;
        ModalWait list(QLatin1String(c.listForm), [&](QWidget* l) {
            dialogOpen = DialogOpen;
            auto* box = l->findChild<QListWidget*>();
            box->setCurrentRow(c.row);
            ModalWait edit(QLatin1String(c.editForm), c.edit);
            child<QPushButton>(l, "cmdEdit")->click();
            EXPECT_TRUE(edit.seen());
            for (int i = 0; i < box->count(); ++i) lines << box->item(i)->text();
            child<QPushButton>(l, "cmdCancel")->click();
        });
        QAction* a = menu.action(QLatin1String(c.entry));
        ASSERT_TRUE(a->isEnabled());
        a->trigger();
        EXPECT_TRUE(list.seen());
        EXPECT_TRUE(dialogOpen);
        EXPECT_FALSE(DialogOpen);
        EXPECT_EQ(board.read(QLatin1String(c.file)), c.after);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.last(), c.line);
        EXPECT_TRUE(script.asked.empty());
        EXPECT_TRUE(board.errorLogLines().isEmpty());
    }
}

// --- the edit dialog's mends, on one record of the file -------------------

struct MendCase {
    const char* name;
    std::function<void(QWidget* owner)> open;  // the edit dialog of record 1, modally
    const char* dialog;
    const char* file;
    QByteArray before;
    std::function<void(QWidget*, TempBoard&)> act;  // on the open dialog
    QStringList messages;
    bool staysOpen;
    QByteArray after;  // empty: as before
    int logLines;
};

template <class D>
std::function<void(QWidget*)> opener() {
    return [](QWidget* o) {
        D d(o);
        d.exec();
    };
}

void intoFolder(TempBoard& b, const char* file) {
    QDir(b.path("main")).remove(QLatin1String(file));
    QDir(b.path("main")).mkdir(QLatin1String(file));
}

const QByteArray kDoor = door("Trivia", "TRIVIA.BAT", 5, 'a', 0, 0);
const QByteArray kEvent = event("02:00", "261213", 2, "NIGHT.BAT");

const MendCase kMendCases[] = {
    {"a failed write is reported and the dialog keeps the values",
     opener<board::zelkdoorsedit>(), "zelkdoorsedit", "DOORS.CFG", door("Trivia", "T.BAT", 5, ' ', 0, 0),
     [](QWidget* d, TempBoard& b) {
         type(d, "doordesc", "Changed");
         intoFolder(b, "DOORS.CFG");
         ok(d);
         EXPECT_EQ(child<QLineEdit>(d, "doordesc")->text(), "Changed");
     },
     {"Error saving door 1; it was not saved."}, true, {}, 1},
    {"the marker typed as the key text is refused",
     opener<board::zelkeventsedit>(), "zelkeventsedit", "EVENTS.CFG", event("02:00", "261213", 0, "A.BAT"),
     [](QWidget* d, TempBoard&) {
         type(d, "evtcommand", "##$$##");
         ok(d);
     },
     {"\"##$$##\" marks an entry for removal and cannot be stored."}, true, {}, 0},
    {"a number too large is refused",
     opener<board::zelkdoorsedit>(), "zelkdoorsedit", "DOORS.CFG", door("Trivia", "T.BAT", 5, ' ', 0, 0),
     [](QWidget* d, TempBoard&) {
         // Four digits is all the box takes from the keys; a longer value
         // can only come from elsewhere and is refused all the same.
         type(d, "doorcredits", "99999");
         EXPECT_EQ(child<QLineEdit>(d, "doorcredits")->text(), "9999");
         child<QLineEdit>(d, "doorcredits")->setText("99999");
         ok(d);
     },
     {"The number in \"Credit Cost\" is too large. Please enter a number from -32768 to 32767."}, true, {}, 0},
    {"a door's flag outside the list is kept, with one warning",
     opener<board::zelkdoorsedit>(), "zelkdoorsedit", "DOORS.CFG", kDoor,
     [](QWidget* d, TempBoard&) {
         EXPECT_EQ(child<QComboBox>(d, "dooraccflag")->currentIndex(), -1);
         type(d, "doorcommand", "trivia2.bat");
         ok(d);
     },
     {}, false, door("Trivia", "TRIVIA2.BAT", 5, 'a', 0, 0), 1},
    {"an event's type outside the list is kept, with one warning",
     opener<board::zelkeventsedit>(), "zelkeventsedit", "EVENTS.CFG", kEvent,
     [](QWidget* d, TempBoard&) {
         EXPECT_EQ(child<QComboBox>(d, "evttype")->currentIndex(), -1);
         ok(d);
     },
     {}, false, kEvent, 1},
    {"picking an entry replaces the stored value",
     opener<board::zelkeventsedit>(), "zelkeventsedit", "EVENTS.CFG", kEvent,
     [](QWidget* d, TempBoard&) {
         child<QComboBox>(d, "evttype")->setCurrentIndex(0);
         ok(d);
     },
     {}, false, event("02:00", "261213", 0, "NIGHT.BAT"), 1},
};

TEST(BoardEditors, EditDialogMends) {
    for (const MendCase& c : kMendCases) {
        SCOPED_TRACE(c.name);
        toolstest::ToolBoard board;
        ui::Script script;
        const QString rel = QStringLiteral("main/") + QLatin1String(c.file);
        board.write(rel, c.before);
        RecordNumber = 1;
        bool open = false;
        ModalWait wait(QLatin1String(c.dialog), [&](QWidget* d) {
            c.act(d, board);
            open = d->isVisible();
            if (open) child<QPushButton>(d, "cmdCancel")->click();
        });
        c.open(nullptr);
        EXPECT_TRUE(wait.seen());
        EXPECT_EQ(open, c.staysOpen);
        // A box's first line as the table has it; a failed save's box goes
        // on to name the file.
        QStringList firstLines;
        for (const QString& m : script.messages()) {
            firstLines << m.section(QStringLiteral("\r\n"), 0, 0);
            if (m.startsWith(QLatin1String("Error saving"))) {
                EXPECT_TRUE(m.contains(QLatin1String(c.file))) << m.toStdString();
            }
        }
        EXPECT_EQ(firstLines, c.messages);
        if (!QFileInfo(board.path("main", c.file)).isDir()) {
            EXPECT_EQ(board.read(rel), c.after.isEmpty() ? c.before : c.after);
        }
        EXPECT_EQ(board.errorLogLines().size(), c.logLines) << board.errorLogLines().join('\n').toStdString();
    }
}

TEST(BoardEditors, ARecordThatCannotBeReadNeverOpensForEditing) {
    toolstest::ToolBoard board;
    ui::Script script;
    board.write("main/DOORS.CFG", door("Trivia", "T.BAT", 5, ' ', 0, 0));
    // A folder where the file should be: the record cannot be read.
    intoFolder(board, "DOORS.CFG");
    RecordNumber = 1;
    board::zelkdoorsedit d(nullptr);
    EXPECT_TRUE(d.closeRequested());
    EXPECT_FALSE(d.cmdOk()->isEnabled());
    bool timedOut = false;
    QTimer::singleShot(3000, &d, [&] {
        timedOut = true;
        d.reject();
    });
    d.exec();  // closes itself as soon as it is shown
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(script.messages(), QStringList{"Error reading door 1, closing configuration."});
    // The failed creation at opening and the failed read.
    const QStringList log = board.errorLogLines();
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[1].contains("zelkdoorsedit LoadRecord - ")) << log[1].toStdString();
    EXPECT_TRUE(QFileInfo(board.path("main", "DOORS.CFG")).isDir());
}

}  // namespace
