// Every name Ferro's send of one e-mail and its send to all users write,
// found by tracing them, with a link to a file outside the board, a second
// name of that file, a link to nothing, a channel or a folder in its place:
// the file outside is left as it was (a sysop's linked file gets what the
// board's would), the send finishes as a clean one does or is refused in
// one box naming the file, and never hangs. The sends run as the sweeps run
// them: the composer's send in a process of its own
// (SendJobSweepHelper.DISABLED_Send, SendAllSweepHelper.DISABLED_Send).
// See tests/common/WriteTable.h.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>

#include "tests/common/WriteTable.h"
#include "tests/mailreader/SendMailBoard.h"

namespace {

faults::Job sendJob(const TempBoard& b, const QString& test, const QString& to) {
    faults::Job j;
    j.program = QCoreApplication::applicationFilePath();
    j.args = {"--gtest_also_run_disabled_tests", QStringLiteral("--gtest_filter=") + test};
    j.workDir = b.path("main");
    j.env.insert("ZELK_TEST_BOARD", b.root());
    j.env.insert("ZELK_SEND_TO", to);
    j.env.insert("ZELK_SEND_BATCH", "3");
    j.env.insert("QT_QPA_PLATFORM", "offscreen");
    j.env.insert("TZ", "UTC");
    j.timeoutMs = 60000;
    return j;
}

writetable::Spec send(const QString& title, const std::function<void(const TempBoard&)>& fill, const QString& test,
                      const QString& next, const QString& to = {}) {
    writetable::Spec s;
    s.title = title;
    s.fill = fill;
    s.job = [test, to](const TempBoard& b) { return sendJob(b, test, to); };
    // What Ferro, Mopper and ZELK32 run at their start finishes a send
    // that stopped half way; one refused before its first change leaves
    // the board as it was.
    s.next = [next](const TempBoard& b) { return sendJob(b, next, {}); };
    // The attachment's copy goes to the next free name where its own is
    // taken.
    s.goneAround = {"sysop/1/ATT(~1)?\\.TXT"};
    // The next holder's version stamp; the on-line notices a send cut short
    // never gave; a send's record its next holder could not take, set
    // aside as it stood.
    s.records = {"main/Z32DATA\\.DAT", "control/IN[0-9]+\\.QUE", "db/SEND(MAIL|ALL)\\.JOB\\.~zk32~BAD"};
    s.programs = {QFileInfo(QCoreApplication::applicationFilePath()).fileName()};
    // The on-line notices are no part of the send's record.
    s.aside = {"main/Z32ERROR\\.LOG", "main/SYSPATHS\\.CFG", ".*\\.LCK"};
    s.said = [](const faults::Result& r) {
        QStringList boxes;
        for (const QByteArray& line : r.output.split('\n'))
            if (line.startsWith("BOX:")) boxes << QString::fromLocal8Bit(line);
        return boxes;
    };
    s.finished = [](const faults::Result& r) { return r.output.contains("RESULT: SENT"); };
    return s;
}

}  // namespace

// To a user on line here, with an attachment and a sent copy, and the
// notice to his nodes.
TEST(FerroWriteTable, ASendWritesNothingOutsideTheBoardAndNeverHangs) {
    writetable::check(send(QStringLiteral("Ferro's send"), [](const TempBoard& b) { sendfix::fillSendBoard(b); },
                           QStringLiteral("SendJobSweepHelper.DISABLED_Send"),
                           QStringLiteral("SendJobSweepHelper.DISABLED_NextHolder"), QStringLiteral("Bob@0*0")));
}

// Over FidoNet: the network spool and the board's message numbers.
TEST(FerroWriteTable, ASendOverTheNetworkWritesNothingOutsideTheBoardAndNeverHangs) {
    writetable::check(send(QStringLiteral("Ferro's send over FidoNet"),
                           [](const TempBoard& b) { sendfix::fillSendBoard(b, 2, false, true); },
                           QStringLiteral("SendJobSweepHelper.DISABLED_Send"),
                           QStringLiteral("SendJobSweepHelper.DISABLED_NextHolder"), QStringLiteral("Joe Blow@1:2/3*4")));
}

TEST(FerroWriteTable, ASendToAllWritesNothingOutsideTheBoardAndNeverHangs) {
    writetable::check(send(QStringLiteral("Ferro's send to all"), [](const TempBoard& b) { sendfix::fillSendAllBoard(b); },
                           QStringLiteral("SendAllSweepHelper.DISABLED_Send"),
                           QStringLiteral("SendAllSweepHelper.DISABLED_FerroStart")));
}

// What Ferro runs at its start before its window: its version stamp, the
// look for a send cut short.
TEST(FerroWriteTable, TheStartWritesNothingOutsideTheBoardAndNeverHangs) {
    writetable::Spec s = send(QStringLiteral("Ferro's start"), [](const TempBoard& b) { sendfix::fillSendAllBoard(b); },
                              QStringLiteral("SendAllSweepHelper.DISABLED_FerroStart"),
                              QStringLiteral("SendAllSweepHelper.DISABLED_FerroStart"));
    s.finished = [](const faults::Result& r) { return !r.output.contains("BOX:"); };
    writetable::check(s);
}
