// Ferro's files that a missing one gives a meaning to: its settings are made
// with the defaults, an attachment that is gone is left out. One that is
// there but cannot be read is told by its name and the system's reason, and
// nothing is written over it or sent without it.
#include <gtest/gtest.h>

#include "mailreader/FerroSettings.h"
#include "mailreader/MessageListModel.h"
#include "mailreader/MessageListWindow.h"
#include "msgbase/MessageHeader.h"
#include "tests/mailreader/FerroFixture.h"
#include "mailreader/SendMail.h"
#include "shared/ui/Ui.h"
#include "tests/mailreader/SendMailBoard.h"
#include "shared/Globals.h"
#include "shared/Record.h"
#include "tests/common/SpoiledFiles.h"
#include "tests/common/TempBoard.h"

namespace {

QByteArray sysopsSettings() {
    ferro::FerroDat s = rec::freshRecord<ferro::FerroDat>();
    s.WindowTop = 1234;
    s.WindowLeft = 567;
    s.WindowWidth = 8000;
    s.WindowHeight = 6000;
    s.SortedColumn = 4;
    s.SortOrder = 0;
    for (qint32& w : s.ColumnWidths) w = 900;
    return rec::encodeRecord(s);
}

// Nothing said but what the offscreen platform says of itself.
bool quiet(const QString& said) {
    QStringList lines = said.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.removeIf([](const QString& l) { return l.contains(QLatin1String("propagateSizeHints")) || l.trimmed().isEmpty(); });
    return lines.isEmpty();
}

}  // namespace

TEST(FerroUnreadableFiles, MissingKeepsItsMeaningTheRestIsToldByName) {
    spoiled::runTable({
        // The window's settings: a missing file is made with the defaults;
        // one that cannot be read keeps the sysop's settings, the defaults
        // used for this run only.
        {"window settings", QStringLiteral("main/FERRO.DAT"), sysopsSettings(), {},
         [](TempBoard&) {
             ferro::LoadDat();
             return QString();
         },
         [](TempBoard& b, const QString& said) {
             return said.trimmed().isEmpty() && b.read(QStringLiteral("main/FERRO.DAT")).size() == ferro::FerroDat::kLength;
         }},
        // An attachment: one that is gone is left out and the mail goes;
        // one that cannot be read stops the sending with a box, rather than
        // the mail going without it.
        {"attachment", QStringLiteral("spare/report.txt"), "attached bytes", [](TempBoard& b) { sendfix::writeStandardBoard(b); },
         [](TempBoard& b) {
             ui::Script script;
             bool ok = false;
             ferro::outmail::SendEmail(QStringLiteral("1"), QStringLiteral("Bob@0*0"), QStringLiteral("Hello"), QStringLiteral("Hi"),
                                b.path(QStringLiteral("spare"), QStringLiteral("report.txt")), false, ok);
             return script.messages().join(QLatin1Char('\n')) + (ok ? QString() : QStringLiteral("\nnot sent"));
         },
         [](TempBoard& b, const QString& said) { return said.trimmed().isEmpty() && b.exists(QStringLiteral("db/EMAIL.DAT")); },
         // An I/O error half way through the copy is refused by name, but
         // the sender's attachment folder made for the copy stays (empty).
         false, {spoiled::Spoil::IoError}},
        // The tag under every mail: without one the mail goes as it is;
        // one that cannot be read stops the sending with a box naming it,
        // rather than the mail going without it.
        {"mail tag", QStringLiteral("txt/EMAIL.TAG"), "-- the board\r\n", [](TempBoard& b) { sendfix::writeStandardBoard(b); },
         [](TempBoard&) {
             ui::Script script;
             bool ok = false;
             ferro::outmail::SendEmail(QStringLiteral("1"), QStringLiteral("Bob@0*0"), QStringLiteral("Hello"),
                                       QStringLiteral("Hi"), QString(), false, ok);
             return script.messages().join(QLatin1Char('\n')) + (ok ? QString() : QStringLiteral("\nnot sent"));
         },
         [](TempBoard& b, const QString& said) { return said.trimmed().isEmpty() && b.exists(QStringLiteral("db/EMAIL.DAT")); },
         false, {}, true},
        // The mailbox: a board without mail lists none; one whose headers
        // cannot be read (a folder in their place, a db folder that may not
        // be entered or listed, an I/O error) is told in a box when the
        // window opens and again at Refresh, never shown as empty.
        // (The window keeps its place in FERRO.DAT as it closes, and the
        // base's lock file is there as a reader leaves it: neither is the
        // mailbox, and the window's place is put back.)
        {"mailbox", QStringLiteral("db/EMAIL.DAT"), QByteArray(mb::kHeaderLength, '\0'),
         [](TempBoard& b) {
             ferrofx::resetFerroState();
             sendfix::writeStandardBoard(b);
             b.write(QStringLiteral("main/FERRO.DAT"), sysopsSettings());
             b.write(QStringLiteral("db/EMAIL.LCK"), QByteArray());
         },
         [](TempBoard& b) {
             ui::Script script;
             int rows = 0;
             {
                 ferro::frmMain w;
                 w.mnuRefresh->trigger();
                 rows = w.model()->rowCount();
             }
             b.write(QStringLiteral("main/FERRO.DAT"), sysopsSettings());
             ferrofx::resetFerroState();
             const QStringList boxes = script.messages();
             if (boxes.isEmpty()) return rows == 0 ? QString() : QStringLiteral("rows: %1").arg(rows);
             return boxes.size() == 2 ? boxes.join(QLatin1Char('\n')) : QStringLiteral("%1 boxes").arg(boxes.size());
         },
         [](TempBoard&, const QString& said) { return quiet(said); },
         false, {}, true},
    });
}

// A board with no users yet has no USERFILE.DAT: a normal state, which
// Ferro's start does not report as a fault.
TEST(FerroUnreadableFiles, ABoardWithoutUsersIsNoFaultAtTheStart) {
    TempBoard b;
    ferrofx::resetFerroState();
    ferrofx::writeMainCfg(b);
    QFile::remove(b.path(QStringLiteral("dat"), QStringLiteral("USERFILE.DAT")));
    ui::Script script;
    {
        ferro::frmMain w;
    }
    const QString log = b.errorLogLines().join(QLatin1Char('\n'));
    EXPECT_FALSE(log.contains(QStringLiteral("USERFILE.DAT"))) << log.toStdString();
    EXPECT_TRUE(script.asked.empty()) << script.messages().join(QLatin1Char('|')).toStdString();
}
