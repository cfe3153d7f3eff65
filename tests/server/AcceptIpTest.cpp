// The allow/block test of ZELK32IP.DAT.
#include <gtest/gtest.h>

#include <QDir>

#include "server/core/IpCheck.h"
#include "server/core/ServerGlobals.h"
#include "tests/common/ServerBoard.h"

namespace {

QByteArray entries(const QList<QByteArray>& list) {
    QByteArray out;
    for (const QByteArray& e : list) out += e.leftJustified(15, ' ', true);
    return out;
}

TEST(AcceptIp, AllowAndBlockLists) {
    struct Case {
        const char* what;
        int mode;
        bool file;  // a folder in its place when `folder`
        QList<QByteArray> list;
        const char* caller;
        bool admitted;
        bool folder = false;  // then the list cannot be read: no address is judged
    };
    const QList<QByteArray> mixed = {"10.0.0.*", "192.168.1.5"};
    const Case cases[] = {
        {"block: wildcard octet", 0, true, mixed, "10.0.0.77", false},
        {"block: other address", 0, true, mixed, "192.168.1.50", true},
        {"block: exact address", 0, true, mixed, "192.168.1.5", false},
        {"block: no file admits", 0, false, {}, "1.2.3.4", true},
        {"allow: everything", 1, true, {"*.*.*.*"}, "203.0.113.9", true},
        {"allow: no file refuses", 1, false, {}, "203.0.113.9", false},
        {"allow: empty file refuses", 1, true, {}, "203.0.113.9", false},
        {"leading zeros compare as numbers", 0, true, {"192.168.001.005"}, "192.168.1.5", false},
        {"three octets: missing one is 0", 0, true, {"192.168.1"}, "192.168.1.0", false},
        {"three octets: other fourth octet", 0, true, {"192.168.1"}, "192.168.1.7", true},
        // A list that cannot be read is no missing list: nobody is let in.
        {"block: a folder in its place refuses", 0, false, {}, "1.2.3.4", false, true},
        {"allow: a folder in its place refuses", 1, false, {}, "1.2.3.4", false, true},
    };
    for (const Case& c : cases) {
        ServerBoard board;
        ServerConfig.ipmode = qint16(c.mode);
        if (c.file) board.write(QStringLiteral("main/ZELK32IP.DAT"), entries(c.list));
        if (c.folder) QDir().mkpath(board.path(QStringLiteral("main"), QStringLiteral("ZELK32IP.DAT")));
        const IpVerdict expected =
            c.folder ? IpVerdict::Unreadable : (c.admitted ? IpVerdict::Admitted : IpVerdict::Blocked);
        EXPECT_EQ(CheckUserIp(QString::fromLatin1(c.caller)), expected) << c.what;
    }
    ServerConfig.ipmode = 0;
}

}  // namespace
