#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "mailreader/AddressBookWindow.h"
#include "mailreader/ComposerWindow.h"
#include "mailreader/MessageInfoWindow.h"
#include "mailreader/MessageListModel.h"
#include "mailreader/MessageListWindow.h"
#include "mailreader/PrintSave.h"
#include "mailreader/ReaderWindow.h"
#include "shared/ui/Ui.h"
#include "tests/mailreader/FerroFixture.h"

using namespace ferro;

using ferrofx::Mail;

namespace {

QString binDir() {
    const QString env = qEnvironmentVariable("ZELK_BIN");
    return env.isEmpty() ? QCoreApplication::applicationDirPath() : env;
}

QStringList subjects(const frmMain& w) {
    QStringList out;
    for (int r = 0; r < w.model()->rowCount(); ++r) out << w.model()->row(r).subject;
    return out;
}

// The real cleaner packs the base while the list, and a reader on one of
// its messages, are open.
TEST(MessageListMopperTest, SupercleanUnderTheOpenListRebuildsItAndStopsTheReader) {
    const QString mopper = binDir() + QStringLiteral("/Mopper");
    if (!QFileInfo::exists(mopper)) GTEST_SKIP() << "Mopper is not built";
    TempBoard board;
    QTemporaryDir runtime;  // the cleaner's single-copy lock, apart from other runs
    ferrofx::resetFerroState();
    ferrofx::writeUsers(board, 7);
    ferrofx::writeMainCfg(board);
    ferrofx::writeBase(board, "EMAIL",
                       {Mail().Subject("a").Deleted(1), Mail().Subject("b"), Mail().To(3).Deleted(1),
                        Mail().Subject("c").Read()});
    ui::Script script;
    frmMain w;
    ASSERT_EQ(subjects(w), QStringList({"c", "b", "a"}));
    w.ListView1->selectionModel()->setCurrentIndex(w.model()->index(1, 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    bool ran = false;
    w.setReaderHook([&](frmOpenMessage* reader) {
        QTimer::singleShot(0, reader, [&, reader] {
            ran = true;
            EXPECT_EQ(reader->lblMailSubjectValue->text(), "b");
            QProcess clean;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("QT_QPA_PLATFORM", "offscreen");
            env.insert("XDG_RUNTIME_DIR", runtime.path());
            clean.setProcessEnvironment(env);
            clean.setWorkingDirectory(board.path("main"));
            clean.setProcessChannelMode(QProcess::ForwardedChannels);
            clean.start(mopper, {"/SUPERCLEAN", "/QUIET"});
            EXPECT_TRUE(clean.waitForFinished(60000));
            EXPECT_EQ(clean.exitCode(), 0);
            ASSERT_EQ(board.read("db/EMAIL.DAT").size(), 2 * 582) << "the cleaner did not pack the base";

            QElapsedTimer since;
            since.start();
            EXPECT_TRUE(QTest::qWaitFor([&] { return w.model()->rowCount() == 2; }, 5000));
            EXPECT_LT(since.elapsed(), 2500);  // the next tick of the one-second timer
            EXPECT_EQ(subjects(w), QStringList({"c", "b"}));
            EXPECT_EQ(w.model()->refAt(0).record, 2);
            for (QAction* a : {reader->mnuSaveAs, reader->mnuPrint, reader->mnuReply, reader->mnuDelete,
                               reader->mnuInfo, reader->mnuAddSender, reader->mnuPrevious, reader->mnuNext,
                               reader->mnuPopUpAddSender})
                EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
            EXPECT_TRUE(reader->mnuClose->isEnabled());
            reader->mnuClose->trigger();
        });
    });
    w.mnuOpen->trigger();
    EXPECT_TRUE(ran);
    // The message read before the packing kept its read mark in its new place.
    const QList<MessageHeader> after = ferrofx::readHeaders(board, "EMAIL");
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0].Subject, "b");
    EXPECT_EQ(after[0].Offline, 1);
}


// The real cleaner packs the base (/OVERRIDE: at once, whatever the nodes
// do) while the list is open; the one-second timer has not seen it yet.
void packUnder(const TempBoard& board, const QString& runtime, const QString& mopper) {
    QProcess clean;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", runtime);
    clean.setProcessEnvironment(env);
    clean.setWorkingDirectory(board.path("main"));
    clean.setProcessChannelMode(QProcess::ForwardedChannels);
    clean.start(mopper, {"/SUPERCLEAN", "/OVERRIDE", "/QUIET"});
    ASSERT_TRUE(clean.waitForFinished(60000));
    ASSERT_EQ(clean.exitCode(), 0);
    // a and c gone: b, d, e, x and f are records 1 to 5 now.
    ASSERT_EQ(board.read("db/EMAIL.DAT").size(), 5 * 582) << "the cleaner did not pack the base";
}

// Seven messages: six to the sysop (user 1), two of them deleted, which the
// list shows newest first (f e d c b a), and between them x, private mail
// of user 3 to user 5. Each comes from a sender of its own where it matters,
// so a read receipt tells whose message was taken for read.
//
//   record   1  2  3  4  5  6  7
//   before   a  b  c  d  e  x  f     (a and c deleted)
//   packed   b  d  e  x  f
//
// So after the pack, record 3 (c's) holds e, record 4 (d's) holds x, and
// d lies in record 2.
void writePackableBase(const TempBoard& board) {
    ferrofx::writeBase(board, "EMAIL",
                       {Mail().Subject("a").Deleted(1), Mail().Subject("b"), Mail().Subject("c").From(4).Deleted(1),
                        Mail().Subject("d").From(6).Text("Dear sysop,\r\nthe d text.\r\n"), Mail().Subject("e").From(3),
                        Mail().Subject("x").From(3).To(5).Text("Private to user 5.\r\n"), Mail().Subject("f").From(3)});
}

QString mopperPath() { return binDir() + QStringLiteral("/Mopper"); }

// The board of the pack-under-Ferro tests: Ferro's state, seven users, the
// main configuration, the networks and the packable base, with a runtime
// folder of the cleaner's own (its single-copy lock, apart from other runs).
struct PackableBoard : TempBoard {
    QTemporaryDir runtime;
    PackableBoard() {
        ferrofx::resetFerroState();
        ferrofx::writeUsers(*this, 7);
        ferrofx::writeMainCfg(*this);
        ferrofx::writeNetworks(*this);
        writePackableBase(*this);
    }
    void pack() const { packUnder(*this, runtime.path(), mopperPath()); }
};

// The header of the message with this subject, from a list of headers.
const MessageHeader* withSubject(const QList<MessageHeader>& headers, const QString& subject) {
    for (const MessageHeader& h : headers)
        if (h.Subject == subject) return &h;
    return nullptr;
}

int rowOf(const frmMain& w, const QString& subject) { return int(subjects(w).indexOf(subject)); }

void select(frmMain& w, int row) {
    w.ListView1->selectionModel()->setCurrentIndex(w.model()->index(row, 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// A delete or Delete All given after a pack, before the list has seen it:
// record 4 was "d" when the list was read and is "f" now. Nothing is
// written, the list is read again and the sysop is told.
TEST(MessageListMopperTest, ADeleteAfterAPackWritesNothingAndRebuildsTheList) {
    if (!QFileInfo::exists(mopperPath())) GTEST_SKIP() << "Mopper is not built";
    struct Case {
        const char* what;
        QAction* frmMain::*command;
    };
    const Case cases[] = {{"Delete", &frmMain::mnuDelete}, {"Delete All", &frmMain::mnuDeleteAll}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackableBoard board;
        ui::Script script;
        frmMain w;
        w.Timer1->stop();  // the command comes within the timer's second
        ASSERT_EQ(subjects(w), QStringList({"f", "e", "d", "c", "b", "a"}));
        select(w, rowOf(w, "d"));
        ASSERT_EQ(w.model()->refAt(rowOf(w, "d")).record, 4);
        board.pack();
        const QByteArray packed = board.read("db/EMAIL.DAT");

        (w.*c.command)->trigger();
        EXPECT_EQ(board.read("db/EMAIL.DAT"), packed);
        EXPECT_EQ(script.messages(), QStringList({baseChangedText(Deed::Marked)}));
        EXPECT_EQ(subjects(w), QStringList({"f", "e", "d", "b"}));
        EXPECT_EQ(w.model()->refAt(rowOf(w, "d")).record, 2);

        // On the rebuilt list the same command reaches the message shown.
        script.asked.clear();
        select(w, rowOf(w, "d"));
        (w.*c.command)->trigger();
        EXPECT_TRUE(script.asked.empty());
        const QList<MessageHeader> after = ferrofx::readHeaders(board, "EMAIL");
        EXPECT_EQ(after[1].Subject, "d");
        EXPECT_EQ(after[1].Deleted, 1);
        EXPECT_EQ(withSubject(after, "f")->Deleted, c.command == &frmMain::mnuDeleteAll ? 1 : 0);
        EXPECT_EQ(withSubject(after, "x")->Deleted, 0);  // another user's mail is never touched
    }
}

// The same from the reader, open on "d" when the base is packed.
TEST(MessageListMopperTest, TheReadersDeleteAfterAPackWritesNothingAndRebuildsTheList) {
    if (!QFileInfo::exists(mopperPath())) GTEST_SKIP() << "Mopper is not built";
    PackableBoard board;
    ui::Script script;
    frmMain w;
    w.Timer1->stop();
    select(w, rowOf(w, "d"));
    bool ran = false;
    w.setReaderHook([&](frmOpenMessage* reader) {
        QTimer::singleShot(0, reader, [&, reader] {
            ran = true;
            ASSERT_EQ(reader->lblMailSubjectValue->text(), "d");
            board.pack();
            const QByteArray packed = board.read("db/EMAIL.DAT");
            reader->mnuDelete->trigger();
            EXPECT_EQ(board.read("db/EMAIL.DAT"), packed);
            EXPECT_FALSE(reader->lblMailDeleteValue->isVisibleTo(reader));
            EXPECT_EQ(script.messages(), QStringList({baseChangedText(Deed::Marked)}));
            EXPECT_EQ(subjects(w), QStringList({"f", "e", "d", "b"}));
            // Its record numbers name other messages now: it works on none.
            for (QAction* a : {reader->mnuDelete, reader->mnuPrint, reader->mnuNext, reader->mnuPrevious})
                EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
            reader->mnuClose->trigger();
        });
    });
    w.mnuOpen->trigger();
    EXPECT_TRUE(ran);
    const QList<MessageHeader> after = ferrofx::readHeaders(board, "EMAIL");
    ASSERT_EQ(after.size(), 5);
    for (const MessageHeader& h : after) EXPECT_EQ(h.Deleted, 0) << h.Subject.toStdString();
}

// ---- every command on one message, given after a pack the list has not seen ----

// Where the sysop gives the command: in the list on its selected row, or in
// a reader opened (before the pack) on one message.
enum class In { List, Reader };

struct AfterPackCase {
    const char* name;
    In in;
    const char* opened;  // the reader's message (reader cases)
    const char* chosen;  // the message the command is for: the selected row, or the reader's step or own message
    std::function<void(frmMain&, frmOpenMessage*)> command;
    const char* window;  // the window in which the command shows the message, if any
    const char* shows;   // what it shows of the chosen message; null: it was packed away
    const char* deed;    // what the base-changed box says was not done
    bool marksRead;      // the command opens the message: read mark and receipt
};

std::ostream& operator<<(std::ostream& out, const AfterPackCase& c) { return out << c.name; }

const char* const kSaved = "saved.txt";

QString savedSubject(const TempBoard& board) {
    for (const QByteArray& line : board.read(QStringLiteral("temp/") + kSaved).split('\n'))
        if (line.startsWith("Subject:")) return QString::fromLatin1(line.mid(10)).trimmed();
    return {};
}

// What a window that shows a message shows of it: the subject (and its
// number or the reply's recipient), or the address an entry would take.
QString shownIn(QWidget* window) {
    if (auto* r = qobject_cast<frmOpenMessage*>(window)) return r->lblMailSubjectValue->text();
    if (auto* c = qobject_cast<frmNewMessage*>(window)) return c->MailSubject->text() + " to " + c->MailTo->text();
    if (auto* i = qobject_cast<frmMessageInfo*>(window))
        return i->lblSubjectValue->text() + " #" + i->lblSysMsgNoValue->text();
    if (auto* a = qobject_cast<frmAddToAddressBook*>(window)) return a->lblAddressValue->text();
    return "?";
}

// Where two header files differ: "record r byte b" for each byte, or that
// their lengths differ; empty when they are alike.
QString changedBytes(const QByteArray& want, const QByteArray& got) {
    if (want.size() != got.size()) return QStringLiteral("%1 bytes, not %2").arg(got.size()).arg(want.size());
    QStringList at;
    for (qsizetype i = 0; i < want.size(); ++i)
        if (want[i] != got[i]) at << QStringLiteral("record %1 byte %2").arg(i / 582 + 1).arg(i % 582);
    return at.join(QStringLiteral(", "));
}

void trigger(QAction* frmMain::*command, frmMain& w) { (w.*command)->trigger(); }
void trigger(QAction* frmOpenMessage::*command, frmOpenMessage* r) { (r->*command)->trigger(); }

const AfterPackCase kAfterPack[] = {
    {"OpenFromTheList", In::List, nullptr, "d", [](frmMain& w, frmOpenMessage*) { trigger(&frmMain::mnuOpen, w); },
     "frmOpenMessage", "d", "opened", true},
    {"OpenFromTheListPackedAway", In::List, nullptr, "c",
     [](frmMain& w, frmOpenMessage*) { trigger(&frmMain::mnuOpen, w); }, "frmOpenMessage", nullptr, "opened", true},
    {"NextInTheReader", In::Reader, "e", "d", [](frmMain&, frmOpenMessage* r) { trigger(&frmOpenMessage::mnuNext, r); },
     nullptr, "d", "opened", true},
    {"NextInTheReaderPackedAway", In::Reader, "d", "c",
     [](frmMain&, frmOpenMessage* r) { trigger(&frmOpenMessage::mnuNext, r); }, nullptr, nullptr, "opened", true},
    {"PreviousInTheReader", In::Reader, "c", "d",
     [](frmMain&, frmOpenMessage* r) { trigger(&frmOpenMessage::mnuPrevious, r); }, nullptr, "d", "opened", true},
    {"PreviousInTheReaderPackedAway", In::Reader, "b", "c",
     [](frmMain&, frmOpenMessage* r) { trigger(&frmOpenMessage::mnuPrevious, r); }, nullptr, nullptr, "opened", true},
    {"ReplyFromTheList", In::List, nullptr, "d", [](frmMain& w, frmOpenMessage*) { trigger(&frmMain::mnuReply, w); },
     "frmNewMessage", "d to User 6@0", "replied to", false},
    {"ReplyFromTheListPackedAway", In::List, nullptr, "c",
     [](frmMain& w, frmOpenMessage*) { trigger(&frmMain::mnuReply, w); }, "frmNewMessage", nullptr, "replied to", false},
    {"ReplyFromTheReader", In::Reader, "d", "d",
     [](frmMain&, frmOpenMessage* r) { trigger(&frmOpenMessage::mnuReply, r); }, "frmNewMessage", "d to User 6@0",
     "replied to", false},
    {"ReplyFromTheReaderPackedAway", In::Reader, "c", "c",
     [](frmMain&, frmOpenMessage* r) { trigger(&frmOpenMessage::mnuReply, r); }, "frmNewMessage", nullptr, "replied to",
     false},
    {"SaveFromTheList", In::List, nullptr, "d", [](frmMain& w, frmOpenMessage*) { trigger(&frmMain::mnuSaveAs, w); },
     nullptr, "d", "saved", false},
    {"SaveFromTheListPackedAway", In::List, nullptr, "c",
     [](frmMain& w, frmOpenMessage*) { trigger(&frmMain::mnuSaveAs, w); }, nullptr, nullptr, "saved", false},
    {"SaveFromTheReader", In::Reader, "d", "d",
     [](frmMain&, frmOpenMessage* r) { trigger(&frmOpenMessage::mnuSaveAs, r); }, nullptr, "d", "saved", false},
    {"SaveFromTheReaderPackedAway", In::Reader, "c", "c",
     [](frmMain&, frmOpenMessage* r) { trigger(&frmOpenMessage::mnuSaveAs, r); }, nullptr, nullptr, "saved", false},
    {"PrintFromTheListPackedAway", In::List, nullptr, "c",
     [](frmMain& w, frmOpenMessage*) { trigger(&frmMain::mnuPrint, w); }, nullptr, nullptr, "printed", false},
    {"PrintFromTheReaderPackedAway", In::Reader, "c", "c",
     [](frmMain&, frmOpenMessage* r) { trigger(&frmOpenMessage::mnuPrint, r); }, nullptr, nullptr, "printed", false},
    {"InformationInTheReader", In::Reader, "d", "d",
     [](frmMain&, frmOpenMessage* r) { trigger(&frmOpenMessage::mnuInfo, r); }, "frmMessageInfo", "d #103", "shown",
     false},
    {"InformationInTheReaderPackedAway", In::Reader, "c", "c",
     [](frmMain&, frmOpenMessage* r) { trigger(&frmOpenMessage::mnuInfo, r); }, "frmMessageInfo", nullptr, "shown",
     false},
    {"AddSenderFromTheList", In::List, nullptr, "d",
     [](frmMain& w, frmOpenMessage*) { trigger(&frmMain::mnuAddSender, w); }, "frmAddToAddressBook", "User 6@0",
     "added to the address book", false},
    {"AddSenderFromTheListPackedAway", In::List, nullptr, "c",
     [](frmMain& w, frmOpenMessage*) { trigger(&frmMain::mnuAddSender, w); }, "frmAddToAddressBook", nullptr,
     "added to the address book", false},
    {"AddSenderFromTheReader", In::Reader, "d", "d",
     [](frmMain&, frmOpenMessage* r) { trigger(&frmOpenMessage::mnuAddSender, r); }, "frmAddToAddressBook",
     "User 6@0", "added to the address book", false},
    {"AddSenderFromTheReaderPackedAway", In::Reader, "c", "c",
     [](frmMain&, frmOpenMessage* r) { trigger(&frmOpenMessage::mnuAddSender, r); }, "frmAddToAddressBook", nullptr,
     "added to the address book", false},
};

class CommandAfterPackTest : public ::testing::TestWithParam<AfterPackCase> {
protected:
    void TearDown() override { setPrinterChooser({}); }
};

// The sysop chose a message (selected it, or opened it or its neighbour in
// the reader); the cleaner packs the base; the command comes before the
// list's timer has seen the pack. The command acts on the chosen message,
// found again in its new record, or, when the pack removed it, on nothing:
// the list is read again and the sysop is told. No other header changes, and
// a read receipt goes only to the chosen message's sender.
TEST_P(CommandAfterPackTest, ActsOnTheChosenMessageOrOnNothing) {
    const AfterPackCase& c = GetParam();
    if (!QFileInfo::exists(mopperPath())) GTEST_SKIP() << "Mopper is not built";
    PackableBoard board;
    ui::Script script;
    int printers = 0;
    setPrinterChooser([&](QPrinter&, QWidget*) {
        ++printers;
        return false;
    });
    if (c.shows && QByteArray(c.name).startsWith("Save")) script.answerText(board.path("temp", kSaved));
    frmMain w;
    w.Timer1->stop();  // the command comes within the timer's second
    ASSERT_EQ(subjects(w), QStringList({"f", "e", "d", "c", "b", "a"}));

    QStringList shown;
    QTimer watch;  // the window the command opens shows what, and closes
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* m = QApplication::activeModalWidget();
        if (!m || !c.window || m->objectName() != c.window) return;
        shown << shownIn(m);
        m->close();
    });
    watch.start();

    QByteArray packed, receipts;
    QString before;  // what the reader showed before the command
    const auto packAndGive = [&](frmOpenMessage* reader) {
        board.pack();
        packed = board.read("db/EMAIL.DAT");
        receipts = board.read("db/ONELINE.DAT");
        if (reader) before = reader->lblMailSubjectValue->text();
        c.command(w, reader);
        if (reader && c.in == In::Reader && !c.window && reader->lblMailSubjectValue->text() != before)
            shown << reader->lblMailSubjectValue->text();
    };
    if (c.in == In::List) {
        select(w, rowOf(w, c.chosen));
        packAndGive(nullptr);
    } else {
        select(w, rowOf(w, c.opened));
        bool ran = false;
        w.setReaderHook([&](frmOpenMessage* reader) {
            QTimer::singleShot(0, reader, [&, reader] {
                ran = true;
                ASSERT_EQ(reader->lblMailSubjectValue->text(), c.opened);
                packAndGive(reader);
                if (reader->isVisible()) reader->mnuClose->trigger();
            });
        });
        w.mnuOpen->trigger();
        ASSERT_TRUE(ran);
    }
    watch.stop();
    if (QByteArray(c.name).startsWith("Save") && board.exists(QStringLiteral("temp/") + kSaved))
        shown << savedSubject(board);
    if (printers > 0) shown << QStringLiteral("printer");

    const QString changed = QStringLiteral("The message base has changed since the list was read, so nothing was ") +
                            c.deed + QStringLiteral(". The list has been read again.");
    QByteArray expected = packed;
    const QList<MessageHeader> now = ferrofx::readHeaders(board, "EMAIL");
    if (!c.shows) {
        EXPECT_TRUE(shown.isEmpty()) << shown.join(", ").toStdString();
        EXPECT_TRUE(script.messages().contains(changed)) << script.messages().join("\n").toStdString();
        EXPECT_EQ(subjects(w), QStringList({"f", "e", "d", "b"}));  // the list read again
    } else {
        EXPECT_EQ(shown, QStringList({QString::fromLatin1(c.shows)}));
        EXPECT_FALSE(script.messages().contains(changed));
        // Opened: the read mark goes into the chosen message in its new
        // record (2), and nowhere else.
        if (c.marksRead) expected[582 + 374] = 1;
    }
    EXPECT_EQ(changedBytes(expected, board.read("db/EMAIL.DAT")), QString());
    // A receipt only for opening the chosen message, to its sender.
    const QList<MessageHeader> sent = ferrofx::readHeaders(board, "ONELINE").mid(receipts.size() / 582);
    if (c.shows && c.marksRead) {
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].ToUserNo, withSubject(now, c.chosen)->FromUserNo);
        EXPECT_EQ(sent[0].Subject, QStringLiteral("User 1 #1 Read Email: ") + c.chosen);
    } else {
        EXPECT_TRUE(sent.isEmpty()) << sent.size() << " receipts, the first to user " << sent.value(0).ToUserNo;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, CommandAfterPackTest, ::testing::ValuesIn(kAfterPack),
                         [](const ::testing::TestParamInfo<AfterPackCase>& i) { return std::string(i.param.name); });

}  // namespace
