// What the sysop reads when a file of the board refuses an operation: one
// error-log line that names the file and the system's reason, however often
// the operation is tried (a node's status written at every change, an event
// log over its size at every entry), and a box that says the same where the
// sysop asked for the change. Each row makes one file refuse the way the
// system does (its mode, or a mark the system keeps on it) and runs the
// operation that meets it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <optional>

#include "msgbase/MessageBase.h"
#include "server/core/EventLog.h"
#include "server/core/ServerGlobals.h"
#include "server/databases/QwkNumbers.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/Record.h"
#include "shared/RecordsDatabase.h"
#include "shared/RecordsStatus.h"
#include "shared/ui/Ui.h"
#include "tests/common/BaseFixture.h"
#include "tests/common/ServerGlobalsGuard.h"
#include "tests/common/SystemMark.h"
#include "tests/common/TempBoard.h"

namespace {

enum class Refuse { ReadOnly, AppendOnly, Immutable };

struct FaultRow {
    const char* name;
    const char* file;  // relative to the board's root; made by `prepare` or as one record
    Refuse how;
    std::function<void(const TempBoard&)> prepare;
    std::function<void()> act;  // the operation, as often as the program tries it
    QStringList line;           // what the one error-log line holds, besides the file's name
    const char* box = nullptr;  // the box's title, where the sysop is to be told
};

MessageRef firstMessage(const QString& base) {
    qint16 flag = 0;
    return {1, MessageKey::of(GetMessageInfo(base, 1, flag))};
}

void twoMails(const TempBoard& b) { fixture::writeBase(b, "EMAIL", {fixture::Msg("one", 0, 1, 2, 100), fixture::Msg("two", 0, 1, 2, 200)}); }

const FaultRow kRows[] = {
    {"a user record written to a read-only USERFILE.DAT", "dat/USERFILE.DAT", Refuse::ReadOnly, {},
     [] {
         qint16 flag = 0;
         for (int i = 0; i < 3; ++i) PutUser(1, rec::freshRecord<User>(), flag);
     },
     {"modZELK PutUser - ", "Permission denied"}},
    {"a node's status written four times to an immutable CONTROL.DAT", "control/CONTROL.DAT", Refuse::Immutable, {},
     [] {
         qint16 flag = 0;
         for (const char* status : {"Waiting...", "Connecting", "On line", "Waiting..."}) {
             Node n = idleNode(0);
             n.status = QString::fromLatin1(status);
             PutControlDat(1, n, flag);
         }
     },
     {"modZELK PutControlDat - ", "Operation not permitted"}},
    {"a message appended to an immutable base", "db/EMAIL.DAT", Refuse::Immutable, twoMails,
     [] {
         MessageHeader h = fixture::header(fixture::Msg("three", 0, 1, 2, 300));
         qint16 flag = 0;
         AppendMessage(QStringLiteral("EMAIL"), h, QByteArray("three"), flag);
     },
     {"modZELK AppendMessage - ", "Operation not permitted"}},
    {"a message marked deleted in an append-only base", "db/EMAIL.DAT", Refuse::AppendOnly, twoMails,
     [] {
         CurrentFolder = 1;
         DeleteMessage({firstMessage(QStringLiteral("EMAIL"))});
     },
     {"modFerro DeleteMessage - ", "Operation not permitted"}},
    {"the QWK numbers set in an immutable DATABASE.CFG", "main/DATABASE.CFG", Refuse::Immutable,
     [](const TempBoard& b) { b.write("main/DATABASE.CFG", rec::encodeRecord(rec::freshRecord<DatabaseCfg>())); },
     [] { static_cast<void>(SetQwkNumbers()); },
     {"modZELK SetQwkNumbers - ", "Operation not permitted"}, "ZELK - Automatic QWK Numbering"},
    {"event-log entries over the size limit in an append-only ZELK32.LOG", "main/ZELK32.LOG", Refuse::AppendOnly,
     [](const TempBoard& b) { b.write("main/ZELK32.LOG", QByteArray(3000, 'o')); },
     [] {
         ServerConfig.maxlogsize = 1024;
         for (int i = 0; i < 5; ++i) Zelk32Log(QStringLiteral("Connection Closed"));
     },
     {"modZELK32 Zelk32Log - Cannot move the log to ZELK32.OLD: ", "Operation not permitted", "append-only"}},
};

void PrintTo(const FaultRow& r, std::ostream* os) { *os << r.name; }

class FileFaults : public ::testing::TestWithParam<FaultRow> {
protected:
    void SetUp() override { ProgramVersion = QStringLiteral("3.0.060711"); }
    TempBoard board;
    ServerGlobalsGuard globals;
};

TEST_P(FileFaults, OneLineNamesTheFileAndTheReason) {
    const FaultRow& row = GetParam();
    const QString host = board.root() + QLatin1Char('/') + QLatin1String(row.file);
    if (row.prepare) row.prepare(board);
    if (!QFile::exists(host)) board.write(QLatin1String(row.file), QByteArray(2000, '\0'));
    const QByteArray before = board.read(QLatin1String(row.file));
    std::optional<SystemMark> mark;
    if (row.how == Refuse::ReadOnly) {
        ASSERT_TRUE(QFile::setPermissions(host, QFile::ReadOwner | QFile::ReadGroup));
    } else {
        mark.emplace(host, row.how == Refuse::AppendOnly ? SystemMark::AppendOnly : SystemMark::Immutable);
        if (!mark->ok()) GTEST_SKIP() << "no system mark: " << mark->why().toStdString();
    }

    ui::Script script;
    row.act();
    if (mark) mark->release();

    const QStringList log = board.errorLogLines();
    ASSERT_EQ(log.size(), 1) << log.join("\n").toStdString();
    EXPECT_TRUE(log[0].contains(QFileInfo(host).fileName())) << log[0].toStdString();
    for (const QString& part : row.line) EXPECT_TRUE(log[0].contains(part)) << part.toStdString() << " in " << log[0].toStdString();
    EXPECT_FALSE(log[0].endsWith(QStringLiteral(" - ") + row.line.last())) << "the reason alone";
    if (row.how != Refuse::AppendOnly || QLatin1String(row.file) != QLatin1String("main/ZELK32.LOG")) {
        EXPECT_EQ(board.read(QLatin1String(row.file)), before);
    }
    if (row.box) {
        ASSERT_EQ(script.asked.size(), 1u);
        EXPECT_EQ(script.asked[0].title, QLatin1String(row.box));
        EXPECT_TRUE(script.asked[0].text.contains(QFileInfo(host).fileName())) << script.asked[0].text.toStdString();
        EXPECT_FALSE(script.asked[0].text.contains(QStringLiteral("in use by another program")));
    } else {
        EXPECT_TRUE(script.asked.empty()) << script.messages().join(" | ").toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryNamedFault, FileFaults, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<FaultRow>& i) {
                             std::string s;
                             for (const char* p = i.param.name; *p; ++p) s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return s;
                         });

// Once the file takes writes again, its next failure is told again: a line
// for each spell of failure, not one for the whole run.
TEST(FileFaultsOnce, ASpellOfFailureIsToldOnceAndTheNextOneAgain) {
    ProgramVersion = QStringLiteral("3.0.060711");
    TempBoard board;
    ServerGlobalsGuard globals;
    board.write("control/CONTROL.DAT", QByteArray(Node::kLength * 3, '\0'));
    const QString host = board.path("control", "CONTROL.DAT");
    qint16 flag = 0;
    for (int spell = 1; spell <= 2; ++spell) {
        ASSERT_TRUE(QFile::setPermissions(host, QFile::ReadOwner));
        for (int i = 0; i < 3; ++i) PutControlDat(1, idleNode(0), flag);
        EXPECT_EQ(flag, -1);
        ASSERT_TRUE(QFile::setPermissions(host, QFile::ReadOwner | QFile::WriteOwner));
        PutControlDat(1, idleNode(0), flag);
        EXPECT_EQ(flag, 0);
        EXPECT_EQ(board.errorLogLines().size(), spell) << board.errorLogLines().join("\n").toStdString();
    }
}

}  // namespace
