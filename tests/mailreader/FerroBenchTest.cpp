// The message list's speed on a large base: not part of the test run
// (disabled); scripts/bench-ferro.sh runs it.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <cstdio>

#include "mailreader/MessageListModel.h"
#include "mailreader/MessageListWindow.h"
#include "shared/Ui.h"
#include "tests/mailreader/FerroFixture.h"

using namespace ferro;

namespace {

// An EMAIL base of `count` headers, every fifth one to user 1.
void writeLargeBase(const TempBoard& board, int count) {
    QRandomGenerator random(20261214);
    static const char* words[] = {"meeting", "Lunch", "files", "upload", "Board", "network", "Report", "hello",
                                  "question", "Re:", "update", "sysop"};
    QByteArray dat;
    dat.reserve(qsizetype(count) * mb::kHeaderLength);
    qint32 pos = 1;
    for (int i = 0; i < count; ++i) {
        MessageHeader h = rec::freshRecord<MessageHeader>();
        h.FromUserNo = 2 + int(random.bounded(500));
        h.ToUserNo = i % 5 == 0 ? 1 : 2 + int(random.bounded(500));
        h.FromHandle = QStringLiteral("Caller %1").arg(h.FromUserNo);
        h.ToHandle = QStringLiteral("Caller %1").arg(h.ToUserNo);
        h.Subject = QStringLiteral("%1 %2 %3")
                        .arg(QString::fromLatin1(words[random.bounded(12)]), QString::fromLatin1(words[random.bounded(12)]))
                        .arg(random.bounded(100000));
        h.Creation = QStringLiteral("Mon Dec 14, 2026 05:48:06 +0100");
        h.Offline = qint32(random.bounded(2));
        h.MsgPos = pos;
        h.MsgLength = qint32(random.bounded(20000));
        pos += h.MsgLength;
        dat += rec::encodeRecord(h);
    }
    board.write("db/EMAIL.DAT", dat);
    board.write("db/EMAIL.BIN", QByteArray());
}

double timed(const std::function<void()>& step) {
    QElapsedTimer t;
    t.start();
    step();
    return t.nsecsElapsed() / 1e6;
}

TEST(FerroBench, DISABLED_ListBuildAndSort) {
    std::printf("%10s %8s %12s %12s %14s %12s\n", "headers", "rows", "build ms", "size ms", "subject ms",
                "build us/1k");
    for (int count : {25000, 50000, 100000, 200000}) {
        TempBoard board;
        ferrofx::resetFerroState();
        ferrofx::writeUsers(board, 1);
        writeLargeBase(board, count);
        ui::Script script;
        frmMain w;
        double build = 1e9, bySize = 1e9, bySubject = 1e9;
        for (int round = 0; round < 3; ++round) {
            build = std::min(build, timed([&] {
                                 w.RefreshList();
                                 QCoreApplication::processEvents();
                             }));
            bySize = std::min(bySize, timed([&] {
                                  w.ListView1_ColumnClick(6);
                                  QCoreApplication::processEvents();
                              }));
            bySubject = std::min(bySubject, timed([&] {
                                     w.ListView1_ColumnClick(4);
                                     QCoreApplication::processEvents();
                                 }));
        }
        std::printf("%10d %8d %12.1f %12.1f %14.1f %12.1f\n", count, w.model()->rowCount(), build, bySize, bySubject,
                    build * 1000.0 * 1000.0 / count);
        EXPECT_EQ(w.model()->rowCount(), count / 5);
    }
}

}  // namespace
