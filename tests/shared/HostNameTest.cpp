#include <gtest/gtest.h>

#include "shared/HostName.h"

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
