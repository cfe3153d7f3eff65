#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>

#include "shared/HostName.h"
#include "tests/common/LoopPulse.h"
#include "tests/common/SilentNameServer.h"

TEST(HostName, LoopbackBothWays) {
    clsIPResolve r;
    EXPECT_FALSE(r.AddressToName(QStringLiteral("127.0.0.1")).isEmpty());
    EXPECT_EQ(r.NameToAddress(QStringLiteral("localhost")), QStringLiteral("127.0.0.1"));
}

TEST(HostName, InvalidAddressesGiveNothing) {
    clsIPResolve r;
    for (const char* a : {"300.1.1.1", "1.2.3", "", "a.b.c.d", "1..2.3", "-1.2.3.4", "1.2.3.4x"})
        EXPECT_EQ(r.AddressToName(QString::fromLatin1(a)), QString()) << a;
    EXPECT_EQ(r.NameToAddress(QStringLiteral("   ")), QString());
}

TEST(HostName, NamesFromOutsideAreCleaned) {
    // Reverse zones are written by whoever owns the address: a name may carry
    // line ends or escape sequences meant for the banner or TCPIP.CFG.
    struct Case {
        QByteArray raw;
        QString expected;
    } cases[] = {
        {"host.example.org", QStringLiteral("host.example.org")},
        {"evil\r\nNODE=1.example", QStringLiteral("evilNODE=1.example")},
        {"\x1b[2Jcls.example", QStringLiteral("[2Jcls.example")},
        {QByteArray("cut\0after", 9), QStringLiteral("cut")},
        {"tab\there\x7f", QStringLiteral("tabhere")},
        {QByteArray(300, 'a'), QString(255, QLatin1Char('a'))},
    };
    for (const Case& c : cases) EXPECT_EQ(clsIPResolve::CleanHostName(c.raw), c.expected) << c.raw.toStdString();
}

// ---- the lookup beside the event loop ------------------------------------------

namespace {

bool runLoopUntil(const std::function<bool()>& done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

}  // namespace

TEST(HostNameLookup, ANameServerThatNeverAnswersCostsOnlyTheTimeLimitAndTheLoopRunsOn) {
    SilentNameServer server;
    ASSERT_NE(server.port(), 0);
    ResolverScope scope(server.resolver());
    QObject owner;
    LoopPulse pulse;
    std::optional<QString> got;
    int calls = 0;
    QElapsedTimer waited;
    waited.start();
    HostNameLookup::start(QStringLiteral("192.0.2.7"), 400, &owner, [&](const QString& name) {
        got = name;
        ++calls;
    });
    ASSERT_TRUE(runLoopUntil([&] { return got.has_value(); }, 8000));
    const qint64 took = waited.elapsed();
    EXPECT_EQ(*got, QString()) << "no answer: no name";
    EXPECT_GE(took, 350);
    EXPECT_LT(took, 5000) << "the ten seconds of the name server's silence were waited out";
    EXPECT_GE(server.questions(), 1) << "the question went to the silent name server";
    EXPECT_LT(pulse.longest(), 2500) << "the event loop stood still while the name server was silent";
    runLoopUntil([] { return false; }, 100);
    EXPECT_EQ(calls, 1);
}

TEST(HostNameLookup, AnswersComeBackOnceAndNeverToAnOwnerThatHasGone) {
    struct Case {
        const char* what;
        HostNameLookup::Resolver resolver;
        bool ownerGoesFirst;
        std::optional<QString> expected;  // nothing: never called
    };
    const Case cases[] = {
        {"a name", [](const QString& a) { return QStringLiteral("host-") + a; }, false,
         QStringLiteral("host-198.51.100.4")},
        {"no name", [](const QString&) { return QString(); }, false, QString()},
        {"a failing lookup", [](const QString&) -> QString { throw std::runtime_error("resolver broke"); }, false,
         QString()},
        {"the owner closes before the answer",
         [](const QString&) {
             QThread::msleep(200);
             return QStringLiteral("late.example");
         },
         true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResolverScope scope(c.resolver);
        auto owner = std::make_unique<QObject>();
        std::optional<QString> got;
        int calls = 0;
        HostNameLookup::start(QStringLiteral("198.51.100.4"), 5000, owner.get(), [&](const QString& name) {
            got = name;
            ++calls;
        });
        if (c.ownerGoesFirst) owner.reset();
        runLoopUntil([&] { return got.has_value(); }, c.expected ? 4000 : 600);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(calls, c.expected ? 1 : 0);
    }
}

TEST(HostNameLookup, BeyondTheLookupsUnderWayOneMoreIsAnsweredAtOnceWithoutAName) {
    // Lookups of earlier tests may still hold threads; the ones started here
    // fill what is left, and more.
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    ResolverScope scope([released](const QString& a) {
        released.wait();
        return QStringLiteral("n-") + a;
    });
    QObject owner;
    constexpr int kStarted = HostNameLookup::kMaxUnderWay + 1;
    std::optional<QString> got[kStarted];
    QElapsedTimer waited;
    waited.start();
    for (int i = 0; i < kStarted; ++i)
        HostNameLookup::start(QStringLiteral("203.0.113.%1").arg(i), 10000, &owner,
                              [&got, i](const QString& name) { got[i] = name; });
    ASSERT_TRUE(runLoopUntil([&] { return got[kStarted - 1].has_value(); }, 3000));
    EXPECT_LT(waited.elapsed(), 3000);
    EXPECT_EQ(*got[kStarted - 1], QString()) << "the one too many is answered at once, without a name";
    runLoopUntil([] { return false; }, 100);
    int waiting = 0;
    for (const auto& g : got) {
        EXPECT_TRUE(!g || g->isEmpty()) << "nothing was looked up yet";
        waiting += !g;
    }
    EXPECT_GE(waiting, 1);
    release.set_value();
    ASSERT_TRUE(runLoopUntil([&] { return std::all_of(std::begin(got), std::end(got), [](const auto& g) { return g.has_value(); }); }, 5000));
    int named = 0;
    for (int i = 0; i < kStarted; ++i) named += *got[i] == QStringLiteral("n-203.0.113.%1").arg(i);
    EXPECT_EQ(named, waiting) << "every lookup that had a thread got its name";
    // The threads are free again: the next lookup gets its answer.
    std::optional<QString> after;
    HostNameLookup::start(QStringLiteral("203.0.113.100"), 10000, &owner, [&](const QString& n) { after = n; });
    ASSERT_TRUE(runLoopUntil([&] { return after.has_value(); }, 5000));
    EXPECT_EQ(*after, QStringLiteral("n-203.0.113.100"));
}
