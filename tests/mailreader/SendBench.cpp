// Not tests: the figures behind scripts/bench-ferro-send.sh, which builds this
// file into this tree's test binary and into that of an earlier release and
// runs the two in turn, so it keeps to what both trees' fixtures offer.
//
// The board: ZELK_BENCH_USERS users (user 1 the sysop, every fourth one level
// 50, the others level 10), ZELK_BENCH_NODES nodes with users on line, and a
// text of ZELK_BENCH_TEXT bytes. Each case prints one line beginning with
// "bench " of key=value figures: the time per message, its floor measured in
// the same run (a header and the text appended to a base of their own, its
// two files opened and closed for each message as a sender must), the ratio
// to it, one bare synced write of a file of the header's and the text's
// size (sync_ms: the least a send's record costs on that disk), and the
// longest time the event loop had to wait.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "mailreader/SendMail.h"
#include "msgbase/MessageHeader.h"
#include "shared/ui/Ui.h"
#include "tests/mailreader/SendMailBoard.h"

using namespace ferro;

namespace {

struct BenchBoard {
    int users = 0;
    int nodes = 0;
    QString text;
};

BenchBoard benchSettings() {
    BenchBoard s;
    s.users = qEnvironmentVariableIntValue("ZELK_BENCH_USERS");
    s.nodes = qEnvironmentVariableIntValue("ZELK_BENCH_NODES");
    const int textSize = qEnvironmentVariableIntValue("ZELK_BENCH_TEXT");
    while (s.text.size() < textSize) s.text += QStringLiteral("All work and no play makes a dull sysop. ");
    s.text.truncate(textSize);
    return s;
}

void writeBenchBoard(const TempBoard& b, const BenchBoard& s) {
    sendfix::writeStandardBoard(b);
    QByteArray all;
    for (int n = 1; n <= s.users; ++n) {
        sendfix::UserSetup u = sendfix::user(QStringLiteral("User %1").arg(n), QStringLiteral("Real %1").arg(n),
                                            n == 1 ? 255 : n % 4 == 0 ? 50 : 10);
        all += sendfix::userImage(u);
    }
    b.write("dat/USERFILE.DAT", all);
    QByteArray control;
    const int spread = s.users / 4 / s.nodes > 0 ? s.users / 4 / s.nodes : 1;
    for (int node = 0; node < s.nodes; ++node) {
        Node r = idleNode(0);
        r.usernumber = node == 0 ? 0 : 4 * node * spread;
        if (r.usernumber) r.status = QStringLiteral("Reading mail");
        control += rec::encodeRecord(r);
    }
    b.write("control/CONTROL.DAT", control);
    MainConfig.maxchannelno = qint16(s.nodes - 1);
    b.write("txt/EMAIL.TAG", "-- sent with Ferro\r\n");
}

// Milliseconds per message of `count` bare appends of a header and the text
// to a base of its own in the board's spare folder.
double floorMs(const TempBoard& b, const QString& text, int count) {
    const QByteArray header(mb::kHeaderLength, ' ');
    const QByteArray body = text.toLatin1();
    QElapsedTimer bare;
    bare.start();
    for (int i = 0; i < count; ++i) {
        QFile dat(b.path("spare", "FLOOR.DAT")), bin(b.path("spare", "FLOOR.BIN"));
        if (!dat.open(QIODevice::Append) || !bin.open(QIODevice::Append) || bin.write(body) != body.size() ||
            dat.write(header) != header.size())
            return -1;
    }
    return bare.nsecsElapsed() / 1e6 / count;
}

// Milliseconds of one bare synced write of a small new file in the board's
// spare folder, `count` times: a file of `size` bytes made, written, synced
// to the disk, closed and removed, as a send's record is. What a send that
// survives a power cut costs at least, beside what the disk gives.
double syncFloorMs(const TempBoard& b, qsizetype size, int count) {
    const QByteArray bytes(size, 'x');
    const QByteArray path = QFile::encodeName(b.path("spare", "FLOOR.SYN"));
    QElapsedTimer bare;
    bare.start();
    for (int i = 0; i < count; ++i) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return -1;
        const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() && ::fsync(fd) == 0;
        if (::close(fd) != 0 || !ok || ::unlink(path.constData()) != 0) return -1;
    }
    return bare.nsecsElapsed() / 1e6 / count;
}

}  // namespace

// One message to every user above level 20 (a quarter of the board).
TEST(SendBench, DISABLED_ToAll) {
    const BenchBoard s = benchSettings();
    ASSERT_GT(s.users, 0);
    ASSERT_GT(s.nodes, 0);
    TempBoard b;
    writeBenchBoard(b, s);

    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = qMax(longest, now - last);
        last = now;
    });
    ui::Script script;
    bool ok = false;
    clock.start();
    tick.start();
    const auto r = outmail::SendAllUsers(1, 255, "all users > 20", "Bench", s.text, {}, ok);
    const qint64 total = clock.elapsed();
    tick.stop();
    longest = qMax(longest, total - last);
    // A send that failed is no figure.
    ASSERT_TRUE(ok);
    ASSERT_GT(r.sent, 0);
    const double floor = floorMs(b, s.text, r.sent);
    ASSERT_GT(floor, 0);
    const double sync = syncFloorMs(b, mb::kHeaderLength + s.text.size(), 20);
    ASSERT_GT(sync, 0);
    const double perMessage = double(total) / r.sent;
    std::printf("bench users=%d nodes=%d text=%d matched=%d sent=%d failed=%d seconds=%.2f "
                "ms_per_message=%.3f floor_ms=%.3f ratio=%.2f sync_ms=%.3f longest_pause_ms=%lld\n",
                s.users, s.nodes, int(s.text.size()), r.matched, r.sent, r.failed, total / 1000.0, perMessage, floor,
                perMessage / floor, sync, static_cast<long long>(longest));
    std::fflush(stdout);
}

// One message as the composer sends it: to a local user, with the sent copy,
// ZELK_BENCH_SENDS times (default 300). Its floor is two bare appends per
// send (the message and its copy); its longest pause is the longest send, as
// the composer waits for each.
TEST(SendBench, DISABLED_One) {
    const BenchBoard s = benchSettings();
    ASSERT_GT(s.users, 1);
    ASSERT_GT(s.nodes, 0);
    const int sends = qEnvironmentVariableIsSet("ZELK_BENCH_SENDS") ? qEnvironmentVariableIntValue("ZELK_BENCH_SENDS")
                                                                    : 300;
    ASSERT_GT(sends, 0);
    TempBoard b;
    writeBenchBoard(b, s);

    ui::Script script;
    qint64 total = 0, longest = 0;
    for (int i = 0; i < sends; ++i) {
        QElapsedTimer one;
        one.start();
        bool ok = false;
        outmail::SendEmail(QStringLiteral("1"), QStringLiteral("User 2@0*0"), QStringLiteral("Bench"), s.text, {}, true,
                           ok);
        const qint64 took = one.nsecsElapsed();
        ASSERT_TRUE(ok) << "send " << i + 1 << ": " << script.messages().join('\n').toStdString();
        total += took;
        longest = qMax(longest, took);
    }
    // Each send wrote its message and its copy.
    ASSERT_EQ(fixture::readHeaders(b, "EMAIL").size(), sends);
    ASSERT_EQ(fixture::readHeaders(b, "SNTEMAIL").size(), sends);
    ASSERT_TRUE(script.messages().isEmpty()) << script.messages().join('\n').toStdString();
    const double floor = 2 * floorMs(b, s.text, 2 * sends);
    ASSERT_GT(floor, 0);
    const double sync = syncFloorMs(b, mb::kHeaderLength + s.text.size(), qMin(sends, 100));
    ASSERT_GT(sync, 0);
    const double perSend = total / 1e6 / sends;
    std::printf("bench users=%d nodes=%d text=%d sends=%d seconds=%.2f ms_per_send=%.3f floor_ms=%.3f ratio=%.2f "
                "sync_ms=%.3f longest_pause_ms=%lld\n",
                s.users, s.nodes, int(s.text.size()), sends, total / 1e9, perSend, floor, perSend / floor, sync,
                static_cast<long long>(longest / 1000000));
    std::fflush(stdout);
}
