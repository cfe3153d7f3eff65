// Ferro's files that a missing one gives a meaning to: its settings are made
// with the defaults, an attachment that is gone is left out. One that is
// there but cannot be read is told by its name and the system's reason, and
// nothing is written over it or sent without it.
#include <gtest/gtest.h>

#include "mailreader/FerroSettings.h"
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
         [](TempBoard& b, const QString& said) { return said.trimmed().isEmpty() && b.exists(QStringLiteral("db/EMAIL.DAT")); }},
    });
}
