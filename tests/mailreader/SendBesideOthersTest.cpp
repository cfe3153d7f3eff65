// A send beside the board's other writers: another writer's raise of a
// counter the send does not make is never undone by the send's own raise,
// and a window whose send waits for another program's send keeps answering
// and sends once that one ends.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "mailreader/FerroHelpers.h"
#include "mailreader/SendMail.h"
#include "msgbase/MessageHeader.h"
#include "shared/ui/Ui.h"
#include "tests/common/LoopPulse.h"
#include "tests/mailreader/SendMailBoard.h"

using namespace ferro;

namespace {

// Tells each change of a window's title as it is made.
class TitleWatch : public QObject {
public:
    TitleWatch(QWidget* window, std::function<void(const QString&)> changed)
        : window_(window), changed_(std::move(changed)) {
        window_->installEventFilter(this);
    }
    ~TitleWatch() override { window_->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == window_ && e->type() == QEvent::WindowTitleChange) changed_(window_->windowTitle());
        return false;
    }

private:
    QWidget* window_;
    std::function<void(const QString&)> changed_;
};

// A writer as a node writes: the whole record read, some counters raised by
// one, the whole record written back, about once a millisecond.
class RecordRaiser {
public:
    RecordRaiser(const QString& host, qint64 at, int length, QList<int> offsets)
        : at_(at), length_(length), offsets_(std::move(offsets)) {
        fd_ = ::open(QFile::encodeName(host).constData(), O_RDWR);
        thread_ = std::thread([this] { run(); });
    }
    ~RecordRaiser() { stop(); }
    // Stops it; how many raises it made.
    int stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        return raises_;
    }

private:
    void run() {
        QByteArray r(length_, '\0');
        while (!stop_ && fd_ >= 0) {
            if (::pread(fd_, r.data(), size_t(length_), at_) != length_) break;
            for (const int o : offsets_) qToLittleEndian<qint32>(qFromLittleEndian<qint32>(r.constData() + o) + 1, r.data() + o);
            if (::pwrite(fd_, r.constData(), size_t(length_), at_) != length_) break;
            ++raises_;
            ::usleep(1000);
        }
    }
    qint64 at_;
    int length_;
    QList<int> offsets_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> raises_{0};
    std::thread thread_;
};

qint32 counterAt(const QByteArray& bytes, qint64 at) { return qFromLittleEndian<qint32>(bytes.constData() + at); }

}  // namespace

// While a send to all of 20,000 users raises the e-mail counters, a node
// raises every counter of STATKORB.DAT and two of the sender's own record
// (his calls and posts): none of the node's raises of a counter the send
// does not raise is lost.
TEST(SendBesideOthers, ANodesRaisesOfOtherCountersSurviveASendToAll) {
    TempBoard b;
    sendfix::writeStandardBoard(b);
    constexpr int kUsers = 20000;
    QByteArray all;
    for (int n = 1; n <= kUsers; ++n)
        all += sendfix::userImage(sendfix::user(QStringLiteral("User %1").arg(n), QStringLiteral("Real %1").arg(n),
                                                n == 1 ? 255 : 10));
    b.write("dat/USERFILE.DAT", all);
    const QByteArray statsBefore = b.read("dat/STATKORB.DAT");
    const QByteArray senderBefore = b.read("dat/USERFILE.DAT").left(1048);
    QList<int> everyCounter;
    for (int k = 0; k < 22; ++k) everyCounter << 4 * k;

    RecordRaiser stats(b.path("dat", "STATKORB.DAT"), 0, 88, everyCounter);
    RecordRaiser sender(b.path("dat", "USERFILE.DAT"), 0, 1048, {385, 838});
    ui::Script script;
    bool ok = false;
    const auto r = outmail::SendAllUsers(1, 255, "all users > 0", "S", "T", {}, ok);
    const int statRaises = stats.stop(), senderRaises = sender.stop();
    ASSERT_TRUE(ok);
    ASSERT_EQ(r.sent, kUsers);
    EXPECT_GT(statRaises, 100);

    const QByteArray statsAfter = b.read("dat/STATKORB.DAT");
    for (int k = 0; k < 22; ++k) {
        if (k == 17 || k == 18) continue;  // the send's own, which the node's whole writes may undo
        EXPECT_EQ(counterAt(statsAfter, 4 * k), counterAt(statsBefore, 4 * k) + statRaises) << "counter at byte " << 4 * k;
    }
    const QByteArray senderAfter = b.read("dat/USERFILE.DAT").left(1048);
    for (const int at : {385, 838})
        EXPECT_EQ(counterAt(senderAfter, at), counterAt(senderBefore, at) + senderRaises) << "sender's field at " << at;
    EXPECT_FALSE(b.exists("db/SENDALL.JOB"));
}

// Another program's send holds SENDMAIL.LCK for a second and a half (a
// second Ferro's send to all users): the composer's send waits with the
// window's events going on, never 100 ms without them, its title saying
// what it waits for; its message goes once the lock is let go.
TEST(SendBesideOthers, AWindowWaitingForAnotherSendKeepsAnswering) {
    TempBoard b;
    sendfix::writeStandardBoard(b);
    const QString lockHost = b.path("db", "SENDMAIL.LCK");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        const int fd = ::open(QFile::encodeName(lockHost).constData(), O_RDWR | O_CREAT, 0600);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
        if (::write(ready[1], "x", 1) != 1) ::_exit(1);
        ::usleep(1500 * 1000);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Ferro - New Message"));
    QElapsedTimer clock;
    clock.start();
    QStringList titles;
    // The pauses of the wait count, from the moment the window says it
    // waits to the moment it says so no more: the send's own work before
    // and after the wait is not the wait's. The title's changes are seen
    // as they are made, events running or not.
    std::optional<LoopPulse> pulse;
    qint64 longest = 0;
    TitleWatch watch(&window, [&](const QString& title) {
        if (titles.isEmpty() || titles.last() != title) titles << title;
        const bool waiting = title.contains(QStringLiteral(" - Waiting for "));
        if (waiting && !pulse) pulse.emplace();
        if (!waiting && pulse) {
            pulse->stop();
            longest = std::max(longest, pulse->longest());
            pulse.reset();
        }
    });
    int status = -1;
    bool ok = false;
    {
        const WindowLockWait waiting(&window, true);
        ui::Script script;
        outmail::SendEmail("1", "Carol@0*0", "Beside", "waited for", {}, true, ok, &window);
        EXPECT_TRUE(script.asked.empty());
    }
    const qint64 sentAt = clock.elapsed();
    ASSERT_FALSE(pulse) << "the window still says it waits";
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(ok);
    EXPECT_GE(sentAt, 1400);
    EXPECT_LT(longest, 100);
    EXPECT_TRUE(std::any_of(titles.begin(), titles.end(), [](const QString& t) {
        return t.startsWith(QStringLiteral("Ferro - New Message - Waiting for ")) && t.contains(QStringLiteral("SENDMAIL.LCK"));
    })) << titles.join('\n').toStdString();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Ferro - New Message"));
    int mine = 0;
    for (const MessageHeader& h : fixture::readHeaders(b, "EMAIL")) mine += h.Subject == QStringLiteral("Beside");
    EXPECT_EQ(mine, 1);
}
