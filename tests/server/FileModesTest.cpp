// The modes and owners of the board's files. A file whose mode gives its
// owner no write bit is the sysop's "read-only": every path of ours that
// replaces a file whole (a list's pack and move, the renames of the files that
// travel with a list's records, a text-line rewrite, the room swap, the
// database global edit, the server's settings, the INI and the network
// settings writers) and the record writer refuse it, also as root: the file
// stays byte for byte with its mode, and the sysop gets one box and the error
// log one line. The same paths, run as an account that may not write a file
// (another's, in a folder that account may write), refuse it the same way;
// run as root on files the sysop's account owns, they keep each file's
// owner, group and mode. And
// the files of ours that hold a password - a network's settings file NET.<n>
// (Ravelnode and FidoNet passwords), the poll batch QPOLL<P>.BAT, ZELK32.CFG
// and KRT-INET.INI - are readable and writable by the board's sysops only
// after any rewrite, whatever mode they had before: by their owner, and by
// the group in a folder the group shares (the test's folders are not).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <functional>
#include <map>
#include <unistd.h>

#include "server/board/ProtocolEditor.h"
#include "server/board/TeleconActions.h"
#include "server/board/TeleconRooms.h"
#include "server/board/VoteEditor.h"
#include "server/core/ServerConfig.h"
#include "server/core/ServerGlobals.h"
#include "server/databases/DatabaseEditors.h"
#include "server/forms/EditorDescription.h"
#include "server/networks/KeyedList.h"
#include "server/networks/NetFile.h"
#include "server/networks/NetworkWindows.h"
#include "server/networks/PollBatch.h"
#include "server/settings/AddOnKit.h"
#include "server/settings/ServerConfigEditor.h"
#include "shared/RecordFile.h"
#include "shared/RecordsDatabase.h"
#include "shared/ui/Ui.h"
#include "tests/common/Accounts.h"
#include "tests/common/DialogInput.h"
#include "tests/common/EnvScope.h"
#include "tests/common/ModalWait.h"
#include "tests/common/ServerGlobalsGuard.h"
#include "tests/common/TempBoard.h"
#include "tests/server/EditorSaves.h"

namespace {

using dlginput::field;

// A case's name as a test name: its letters and digits.
std::string testName(const char* name) {
    std::string n;
    for (const char* p = name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
    return n;
}

using editorsaves::Case;

// A board with the folder that stands for the Windows directory, where the
// add-on kit's file lives.
template <class Param>
class ModeBoard : public ::testing::TestWithParam<Param> {
protected:
    void SetUp() override {
        ProgramVersion = QStringLiteral("3.0.060711");
        QDir(board.root()).mkdir("windows");
        windir.set(QFile::encodeName(board.path("windows")));
    }
    QString host(const QString& rel) const { return board.root() + QLatin1Char('/') + rel; }

    TempBoard board;
    ServerGlobalsGuard globals;
    EnvScope windir{"ZELK_WINDIR"};
};

// A file as a case sees it: its bytes, owner, group and mode.
struct Seen {
    QByteArray bytes;
    accounts::Owner owner;
    bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* os) {
    *os << s.bytes.size() << " B, ";
    accounts::PrintTo(s.owner, os);
}

// The message boxes with an OK button alone that a script saw.
int okBoxes(const ui::Script& script) {
    int boxes = 0;
    for (const ui::Asked& a : script.asked)
        if (a.kind == ui::Asked::Message && a.buttons == ui::Buttons::Ok) ++boxes;
    return boxes;
}

class ReadOnlyFiles : public ModeBoard<Case> {
protected:
    // Every file of the folders a case touches, with its bytes, owner and mode.
    std::map<QString, Seen> snapshot() const {
        std::map<QString, Seen> out;
        for (const char* folder : {"main", "dat", "temp", "windows"}) {
            QDir dir(board.path(QLatin1String(folder)));
            for (const QString& f : dir.entryList(QDir::Files | QDir::Hidden)) {
                const QString rel = QLatin1String(folder) + QLatin1Char('/') + f;
                if (f == QLatin1String("Z32ERROR.LOG") || f == QLatin1String("ZELK32.LOG")) continue;  // the logs
                out[rel] = {board.read(rel), accounts::ownerOf(host(rel))};
            }
        }
        return out;
    }
    void writeFiles() const {
        for (const auto& [rel, bytes] : GetParam().files) board.write(rel, bytes);
    }
    // Nothing changed, nothing added, nothing left behind; every owner and
    // mode kept; one box, one log line.
    void expectRefused(const std::map<QString, Seen>& before, int boxes, const QStringList& messages) const {
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(boxes, 1) << messages.join(" | ").toStdString();
        const QStringList log = board.errorLogLines();
        ASSERT_EQ(log.size(), 1) << log.join("\n").toStdString();
    }
};

TEST_P(ReadOnlyFiles, RefusedWithOneBoxAndOneLogLineTheFileUnchanged) {
    const Case& c = GetParam();
    writeFiles();
    for (const QString& rel : c.readOnly) ASSERT_TRUE(QFile::setPermissions(host(rel), QFileDevice::Permissions(0x4444)));
    const auto before = snapshot();
    for (const QString& rel : c.readOnly) ASSERT_EQ(before.at(rel).owner.mode, 0444) << rel.toStdString();

    ui::Script script;
    c.act();
    expectRefused(before, okBoxes(script), script.messages());
}

// Run as an account that may not write the case's files: they are root's,
// of mode 0644, in folders that account owns (so a rename would go through).
TEST_P(ReadOnlyFiles, AnotherAccountIsRefusedTheFilesItMayNotWrite) {
    if (!accounts::runningAsRoot()) GTEST_SKIP() << "acting as another account needs root";
    const Case& c = GetParam();
    writeFiles();
    const accounts::Account other = accounts::unprivileged();
    ASSERT_TRUE(accounts::giveTree(board.root(), other));
    for (const QString& rel : c.readOnly) {
        ASSERT_EQ(::chown(QFile::encodeName(host(rel)).constData(), 0, 0), 0);
        ASSERT_TRUE(QFile::setPermissions(host(rel), QFileDevice::Permissions(0x6644)));
    }
    const auto before = snapshot();
    for (const QString& rel : c.readOnly) ASSERT_EQ(before.at(rel).owner, (accounts::Owner{0, 0, 0644}));

    // The boxes are counted in the child; its messages go to a file.
    const QString messages = board.root() + QStringLiteral("/boxes.txt");
    const int boxes = accounts::runAs(other, [&] {
        ui::Script script;
        c.act();
        QFile out(messages);
        if (out.open(QIODevice::WriteOnly)) out.write(script.messages().join(" | ").toUtf8());
        return okBoxes(script);
    });
    QFile boxText(messages);
    const QString text = boxText.open(QIODevice::ReadOnly) ? QString::fromUtf8(boxText.readAll()) : QString();
    boxText.remove();
    ASSERT_GE(boxes, 0) << "the child did not run";
    expectRefused(before, boxes, {text});
    const QString said = text + board.errorLogLines().join(QLatin1Char(' '));
    EXPECT_TRUE(said.contains(QStringLiteral("Permission denied"))) << said.toStdString();
}

// Run as root on files the sysop's account owns (mode 0640): every file
// that is still there keeps its owner, group and mode (a file that holds a
// password becomes the sysops' only, still the sysop's).
TEST_P(ReadOnlyFiles, AsRootTheSysopsFilesKeepTheirOwnerGroupAndMode) {
    if (!accounts::runningAsRoot()) GTEST_SKIP() << "giving files to another account needs root";
    const Case& c = GetParam();
    writeFiles();
    const accounts::Account sysop = accounts::unprivileged();
    for (const auto& [rel, bytes] : c.files) {
        ASSERT_EQ(::chown(QFile::encodeName(host(rel)).constData(), sysop.uid, sysop.gid), 0);
        ASSERT_TRUE(QFile::setPermissions(host(rel), QFileDevice::Permissions(0x6640)));
    }
    const auto before = snapshot();

    ui::Script script;
    c.act();

    const auto after = snapshot();
    EXPECT_NE(after, before) << "nothing was written";
    EXPECT_TRUE(board.errorLogLines().isEmpty()) << board.errorLogLines().join("\n").toStdString();
    for (const auto& [rel, bytes] : c.files) {
        const auto now = after.find(rel);
        if (now == after.end()) continue;  // removed or renamed away
        const int mode = c.sysopsOnly.contains(rel) ? 0600 : 0640;
        EXPECT_EQ(now->second.owner, (accounts::Owner{sysop.uid, sysop.gid, mode})) << rel.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryReplacement, ReadOnlyFiles, ::testing::ValuesIn(editorsaves::replacements()),
                         [](const ::testing::TestParamInfo<Case>& i) { return testName(i.param.name); });

// --- files that hold a password -------------------------------------------------

struct PasswordCase {
    const char* name;
    const char* file;  // relative to the board's root
    QByteArray before;
    std::function<void(TempBoard&)> rewrite;
};

void PrintTo(const PasswordCase& c, std::ostream* os) { *os << c.name; }

const PasswordCase kPasswordCases[] = {
    {"a settings form's NET.<n>", "dat/NET.2", "systemid=OLD\r\n",
     [](TempBoard&) {
         net::zelknetsprig d;
         field(d, "SystemId")->setText("NEW");
         d.cmdOk->click();
     }},
    {"NET.<n> rewritten with a form's keys", "dat/NET.3", "systemid=1\r\nserver=1 x ^pw\r\n",
     [](TempBoard&) {
         QString error;
         ASSERT_TRUE(net::rewriteNetSettings(net::netFilePath("3"), {{"systemid", "2"}}, error));
     }},
    {"NET.<n> rewritten by a keyed list", "dat/NET.4", "systemid=1\r\nremote=1:2/3,PW\r\n",
     [](TempBoard&) {
         QString error;
         ASSERT_TRUE(net::KeyedList(net::netFilePath("4"), "remote", 0).write({"remote=1:2/3,NEWPW"}, error));
     }},
    {"the poll batch", "main/QPOLL3.BAT", "old batch\r\n",
     [](TempBoard& b) {
         QDir(b.root()).mkpath("net3");
         const net::PollBatchValues v{b.path("main"), "3", b.root() + "/net3", "7", "1", "192.0.2.1", "me", "secret"};
         QString error;
         ASSERT_EQ(net::writePollBatch(v, testNow()).why().toStdString(), "");
     }},
    {"ZELK32.CFG", "main/ZELK32.CFG", rec::encodeRecord(defaultZelk32Cfg()),
     [](TempBoard&) {
         ServerConfig = defaultZelk32Cfg();
         ServerConfig.lodestarpassword = QStringLiteral("TopSecret");
         SaveCfg();
     }},
    {"KRT-INET.INI", "windows/KRT-INET.INI", "[TARN]\r\nPOP3PW=old\r\n",
     [](TempBoard&) { ASSERT_TRUE(PutTarnSetting("POP3PW", "new")); }},
};

class PasswordFile : public ModeBoard<PasswordCase> {
protected:
    ui::Script script;
};

TEST_P(PasswordFile, IsOwnerOnlyAfterARewrite) {
    const PasswordCase& c = GetParam();
    const QString file = host(QLatin1String(c.file));
    board.write(QLatin1String(c.file), c.before);
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::Permissions(0x6644)));
    ASSERT_EQ(modeOf(file), 0644);
    c.rewrite(board);
    EXPECT_NE(board.read(QLatin1String(c.file)), c.before);
    EXPECT_EQ(modeOf(file), 0600);
    EXPECT_TRUE(board.errorLogLines().isEmpty()) << board.errorLogLines().join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryPasswordFile, PasswordFile, ::testing::ValuesIn(kPasswordCases),
                         [](const ::testing::TestParamInfo<PasswordCase>& i) { return testName(i.param.name); });

}  // namespace
