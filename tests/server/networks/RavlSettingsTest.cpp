// A type-1 network's settings: the connection layout read and written, the
// lines a save writes, and the connection lines kept in their order.
#include <gtest/gtest.h>

#include "server/networks/NetFile.h"
#include "server/networks/RavlSettings.h"
#include "tests/common/TempBoard.h"
#include "tests/server/networks/NetFixture.h"

namespace {

using nettest::crlf;

TEST(RavlConnection, ReadAndWrittenBack) {
    const struct {
        const char* value;
        const char* node;
        bool local;
        const char* address;
        const char* threshold;
        const char* macro;
        const char* password;
        const char* written;
    } cases[] = {
        {"12 $555-1234 /50 ! ^", "12", false, "555-1234", "50", "", "", "12 $555-1234 /50 ! ^"},
        // Fields out of order, runs of blanks.
        {"2  /100   $555-1234", "2", false, "555-1234", "100", "", "", "2 $555-1234 /100 ! ^"},
        // No call field: long distance, no address.
        {"7 /3 !LOGIN ^PW", "7", false, "", "3", "LOGIN", "PW", "7 $ /3 !LOGIN ^PW"},
        // A mark twice: the later one counts, the call class with it.
        {"5 $111 +222 /1", "5", true, "222", "1", "", "", "5 +222 /1 ! ^"},
        {"2x +host", "2", true, "host", "0", "", "", "2 +HOST /0 ! ^"},
        {"", "0", false, "", "0", "", "", "0 $ /0 ! ^"},
        {"3 %odd +a /x9", "3", true, "a", "0", "", "", "3 +A /0 ! ^"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const net::Connection r = net::parseConnection(c.value);
        EXPECT_EQ(r.node, c.node);
        EXPECT_EQ(r.local, c.local);
        EXPECT_EQ(r.address, c.address);
        EXPECT_EQ(r.threshold, c.threshold);
        EXPECT_EQ(r.macro, c.macro);
        EXPECT_EQ(r.password, c.password);
        EXPECT_EQ(net::formatConnection(r), c.written);
    }
    // The list rows show the threshold as written.
    EXPECT_EQ(net::parseConnection("1 /007x", true).threshold, "007x");

    // Blanks in phone or password become "_", the password upper case.
    net::Connection typed;
    typed.node = " 4 ";
    typed.local = true;
    typed.address = " my host ";
    typed.password = "se cret";
    typed.macro = "m";
    typed.threshold = "";
    EXPECT_EQ(net::formatConnection(typed), "4 +MY_HOST /0 !M ^SE_CRET");
    EXPECT_EQ(net::parseConnection(net::formatConnection(typed)).password, "SE_CRET");
}

TEST(RavlSettings, SaveWritesOwnKeysFirstAndKeepsTheConnectionLists) {
    TempBoard b;
    const QString path = dataFile(BoardDir::Dat, "NET.3");
    QString error;
    // A fresh network: the defaults as saved.
    ASSERT_TRUE(net::rewriteNetSettings(path, net::ravlSettingLines(net::defaultRavlSettings()), error));
    EXPECT_EQ(b.read("dat/NET.3"), crlf({"systemid=0", "netdir=", "protocols=Y", "protocol=Y", "server=1 + /0 ! ^",
                                         "zip=100000"}));

    // client and ext lines stay, in their old order, after the own keys.
    b.write("dat/NET.3", crlf({"ext=9", "systemid=5", "client=1 +A /0 ! ^", "protocol=Z", "  ext=8 $B /0 ! ^"}));
    net::RavlSettings s = net::defaultRavlSettings();
    s.systemId = "5";
    s.netDir = " C:\\NET\\MAIN\\ ";
    s.allowZmodem = s.allowHslink = true;
    s.preferred = 2;
    ASSERT_TRUE(net::rewriteNetSettings(path, net::ravlSettingLines(s), error));
    EXPECT_EQ(b.read("dat/NET.3"),
              crlf({"systemid=5", "netdir=C:\\NET\\MAIN", "protocols=YZH", "protocol=H", "server=1 + /0 ! ^",
                    "zip=100000", "ext=9", "client=1 +A /0 ! ^", "ext=8 $B /0 ! ^"}));

    const struct {
        const char* typed;
        const char* written;
    } dirs[] = {{"C:\\", "C:"}, {"c:\\net 3", "C:\\NET 3"}, {"  ", ""}};
    for (const auto& d : dirs) EXPECT_EQ(net::ravlNetDir(d.typed), d.written) << d.typed;
}

}  // namespace
