// The message list's speed on a large base: not part of the test run
// (disabled); scripts/bench-ferro.sh runs it.
//
// Every figure is the first round after a fresh start, and each is printed
// beside the floor measured in the same run: a bare read of the header file,
// block by block, with nothing done to the bytes.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <cstdio>

#include "mailreader/MessageListModel.h"
#include "mailreader/MessageListWindow.h"
#include "platform/LargePages.h"
#include "shared/ui/Ui.h"
#include "tests/mailreader/FerroFixture.h"

using namespace ferro;

namespace {

// An EMAIL base of `count` headers, every fifth one to user 1; names and
// subjects mix letter cases and letters beyond ASCII, some rows are deleted
// or carry an attachment.
void writeLargeBase(const TempBoard& board, int count) {
    QRandomGenerator random(20261214);
    static const char* const words[] = {"meeting", "Lunch", "files",    "upload", "Board",  "network", "Report",
                                        "hello",   "Über",  "question", "Re:",    "update", "sysop",   "élan"};
    constexpr int kWords = int(std::size(words));
    QFile out(board.path(QStringLiteral("db"), QStringLiteral("EMAIL.DAT")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    QByteArray block;
    qint32 pos = 1;
    for (int i = 0; i < count; ++i) {
        MessageHeader h = rec::freshRecord<MessageHeader>();
        h.FromUserNo = 2 + int(random.bounded(500));
        h.ToUserNo = i % 5 == 0 ? 1 : 2 + int(random.bounded(500));
        h.FromHandle = (random.bounded(2) ? QStringLiteral("Caller %1") : QStringLiteral("cALLER %1")).arg(h.FromUserNo);
        h.ToHandle = QStringLiteral("Caller %1").arg(h.ToUserNo);
        h.Subject = QStringLiteral("%1 %2 %3")
                        .arg(QString::fromUtf8(words[random.bounded(kWords)]),
                             QString::fromUtf8(words[random.bounded(kWords)]))
                        .arg(random.bounded(100000));
        h.Creation = QStringLiteral("Mon Dec 14, 2026 05:48:06 +0100");
        h.Offline = qint32(random.bounded(2));
        h.Deleted = qint16(random.bounded(20) == 0 ? 1 : 0);
        if (random.bounded(10) == 0) h.AttFileName = QStringLiteral("FILE.ZIP");
        h.MsgPos = pos;
        h.MsgLength = qint32(random.bounded(20000));
        pos += h.MsgLength;
        block += rec::encodeRecord(h);
        if (block.size() >= (1 << 22) || i == count - 1) {
            ASSERT_EQ(out.write(block), block.size());
            block.clear();
        }
    }
    out.close();
    board.write("db/EMAIL.BIN", QByteArray());
}

double timed(const std::function<void()>& step) {
    QElapsedTimer t;
    t.start();
    step();
    return t.nsecsElapsed() / 1e6;
}

// The floor: the header file read through once, as any reader must.
double bareRead(const QString& path) {
    return timed([&] {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return;
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        qint64 got = 0, sum = 0;
        while ((got = f.read(buffer.data(), buffer.size())) > 0) sum += buffer[int(got - 1)];
        if (sum == 42) std::printf(" ");  // keeps the reads
    });
}

void figure(const char* what, double ms, double floor) {
    std::printf("  %-34s %9.1f ms   floor %7.1f ms   ratio %5.2f\n", what, ms, floor, ms / floor);
    std::fflush(stdout);
}

TEST(FerroBench, DISABLED_MillionHeaders) {
    static const char* const names[] = {"", "icon", "#", "From", "Subject", "Date", "Size"};
    for (int count : {250000, 500000, 1000000}) {
        TempBoard board;
        ferrofx::resetFerroState();
        ferrofx::writeUsers(board, 1);
        writeLargeBase(board, count);
        const QString dat = board.path(QStringLiteral("db"), QStringLiteral("EMAIL.DAT"));
        bareRead(dat);  // the file now lies in the page cache for every reader below
        const double floor = bareRead(dat);
        std::printf("%d headers (%.0f MB), %d to the listed user\n", count, count * 582.0 / 1e6, count / 5);

        {
            MessageListModel model;
            QString error;
            const double first =
                timed([&] { ASSERT_TRUE(model.load(QStringLiteral("EMAIL"), 1, false, error)); });
            // A first load also fills memory the process never had: its floor
            // adds writing that much fresh memory (the rows' numbers and texts).
            qint64 bytes = 0;
            for (int r = 0; r < model.rowCount(); ++r) {
                const MessageRow row = model.row(r);
                bytes += 24 + row.name.size() + row.subject.size() + row.creation.size();
            }
            const double fresh = timed([&] {
                plat::LargeVector<char> memory(size_t(bytes), 1);
                if (memory.back() == 42) std::printf(" ");
            });
            figure("load, first in the process", first, floor + fresh);
            std::printf("  %-34s floor = bare read + %.1f ms writing %.1f MB of fresh memory\n", "", fresh,
                        double(bytes) / 1e6);
            figure("load again (rows replaced)",
                   timed([&] { ASSERT_TRUE(model.load(QStringLiteral("EMAIL"), 1, false, error)); }), floor);
            EXPECT_EQ(model.rowCount(), count / 5);
        }

        ui::Script script;
        frmMain w;
        EXPECT_EQ(w.model()->rowCount(), count / 5);
        // RefreshList with each column as the saved sort: the click sets the
        // sort, the rebuild reads the base again and applies it.
        for (int k : {2, 6, 3, 4, 5}) {
            w.ListView1_ColumnClick(k);
            const std::string what = std::string("RefreshList, sorted by ") + names[k];
            figure(what.c_str(), timed([&] {
                       w.RefreshList();
                       QCoreApplication::processEvents();
                   }),
                   floor);
        }
        // Each column's sort, the first click after a rebuild and the second
        // click (descending) after it.
        for (int k = 1; k <= 6; ++k) {
            w.ListView1_ColumnClick(k == 2 ? 6 : 2);
            w.RefreshList();
            const std::string first = std::string("sort by ") + names[k] + " after a rebuild";
            figure(first.c_str(), timed([&] {
                       w.ListView1_ColumnClick(k);
                       QCoreApplication::processEvents();
                   }),
                   floor);
            const std::string second = std::string("sort by ") + names[k] + " descending";
            figure(second.c_str(), timed([&] {
                       w.ListView1_ColumnClick(k);
                       QCoreApplication::processEvents();
                   }),
                   floor);
        }
        EXPECT_EQ(w.model()->rowCount(), count / 5);
    }
}

}  // namespace
