// Every batch file the server generates goes through one writer that puts
// each value in escaped: a main directory named "R&D100%^" never splits or
// changes a command, and the command interpreter reads back exactly the
// folder. Each batch is made twice, in a plain main directory and in one
// with the interpreter's special characters; the second file must be the
// first with the folder's every occurrence escaped, and nothing else changed.
// (The batches run end to end, blanks in the folder included, in
// tests/e2e/GeneratedBatchRunTest.cpp.)
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <functional>
#include <memory>

#include "platform/Clock.h"
#include "platform/Process.h"
#include "server/jobs/TimedJobs.h"
#include "server/console/ToolsMenu.h"
#include "server/core/BatchFile.h"
#include "server/core/NodeStart.h"
#include "server/core/ServerConfig.h"
#include "server/networks/NodelistCompile.h"
#include "server/networks/PollBatch.h"
#include "shared/RecordFile.h"
#include "tests/common/ServerGlobalsGuard.h"
#include "tests/common/TempBoard.h"

namespace {

const QDateTime kNow(QDate(2026, 12, 14), QTime(2, 30, 0));

TEST(BatchEscaping, TheInterpretersSpecialCharactersAndNothingElse) {
    EXPECT_EQ(jobs::batchEscaped("C:\\BBS"), "C:\\BBS");
    EXPECT_EQ(jobs::batchEscaped("a&b|c<d>e^f\"g%h"), "a^&b^|c^<d^>e^^f^\"g%%h");
    jobs::BatchText b(kNow);
    b.line(u"ECHO {} > {}.FLG %%T", {"50%", "A&B"}).line(u"EXIT");
    EXPECT_EQ(b.lines().mid(2), QStringList({"ECHO 50%% > A^&B.FLG %%T", "EXIT"}));
}

// A path in a command's word goes in quotes when it holds a blank; inside
// the quotes only % is doubled. Without a blank it is escaped as any value.
TEST(BatchEscaping, APathWithABlankIsQuoted) {
    EXPECT_EQ(jobs::batchPathEscaped("C:\\M N&1%^"), "\"C:\\M N&1%%^\"");
    EXPECT_EQ(jobs::batchPathEscaped("C:\\A&B"), "C:\\A^&B");
    EXPECT_EQ(jobs::batchPathEscaped("C:\\A \"B"), "C:\\A ^\"B");
    jobs::BatchText b(kNow);
    b.line(u"DEL {path}\\X{}.BAT > NUL.", {"C:\\M N", "&"}).line(u"SET V={}", {"C:\\M N"});
    EXPECT_EQ(b.lines().mid(2), QStringList({"DEL \"C:\\M N\"\\X^&.BAT > NUL.", "SET V=C:\\M N"}));
}

// A value with a control character cannot be written as it is: the
// interpreter would end a word there, or (CR, LF) the line. Every such value
// is refused by its name, shown with the character's code, and the file is
// not written; a tab between a command line's words is a blank, in a path
// it is refused too.
TEST(BatchEscaping, AControlCharacterInAValueIsRefusedByName) {
    TempBoard board;
    for (int c = 0; c <= 0x7F; c = c == 0x1F ? 0x7F : c + 1)
        for (const bool path : {true, false}) {
            SCOPED_TRACE(std::to_string(c) + (path ? " in a path" : " in a value"));
            const QString value = QStringLiteral("C:\\A") + QChar(c) + QStringLiteral("B");
            jobs::BatchText b(kNow);
            if (path)
                b.line(u"DEL {path}\\X.BAT", {value});
            else
                b.line(u"CD /D {}", {value});
            QString error;
            const bool written = jobs::writeBatchFile(board.path("main", "X.BAT"), b, error);
            if (c == '\t' && !path) {
                EXPECT_TRUE(written) << error.toStdString();
                QFile::remove(board.path("main", "X.BAT"));
                continue;
            }
            EXPECT_FALSE(written);
            const QString code = QString::number(c, 16).toUpper().rightJustified(2, '0');
            EXPECT_EQ(error, QStringLiteral("C:\\A<0x%1>B holds %2: the command interpreter cannot read it as written.")
                                 .arg(code, c == 0 ? QStringLiteral("a zero byte")
                                                   : QStringLiteral("a control character (0x%1)").arg(code)));
            EXPECT_FALSE(board.exists("main/X.BAT"));
        }
}

// A board whose jobs record the batches they start instead of running them.
struct Board : TempBoard {
    ServerGlobalsGuard globals;
    std::unique_ptr<TimedJobs> jobs;

    Board() {
        ProgramVersion = QStringLiteral("3.0.060711");
        ServerConfig = defaultZelk32Cfg();
        ServerConfig.maxlogsize = 0;
        plat::Clock::setFixed(kNow);
    }
    // The main directory moved to `folder` under the board's root, with jobs
    // that have not run yet.
    QString useMain(const QString& folder) {
        const QString host = root() + QLatin1Char('/') + folder;
        QDir().mkpath(host);
        SysPaths.main = host;
        MainConfig = rec::freshRecord<MainCfg>();
        MainConfig.maintdate = QStringLiteral("261213");
        write(folder + QStringLiteral("/MAIN.CFG"), rec::encodeRecord(MainConfig));
        jobs = std::make_unique<TimedJobs>();
        jobs->anyNodeBusy = [] { return false; };
        jobs->startBatch = [](const QString&) {
            jobs::BatchStart s;
            s.pid = plat::currentProcessId();
            s.startTime = plat::processStartTime(s.pid) + 1;  // ended at once
            return s;
        };
        return host;
    }
    QString mainFile(const QString& folder, const QString& name) const {
        return QString::fromLatin1(read(folder + QLatin1Char('/') + name));
    }
};

struct Case {
    const char* name;
    // The batch made with the main directory in `folder` (host path `main`).
    std::function<QString(Board& b, const QString& folder, const QString& main)> make;
};

QString joined(const QStringList& lines) { return lines.join(QStringLiteral("\r\n")); }

const Case kCases[] = {
    {"node", [](Board&, const QString&, const QString&) { return joined(nodeBatchLines(1, "7", kNow).lines()); }},
    {"compile",
     [](Board&, const QString&, const QString& main) {
         return joined(net::compileBatchLines(main, 3, 4, kNow)->lines());
     }},
    {"poll",
     [](Board&, const QString&, const QString& main) {
         const net::PollBatchValues v{main, "3", main + "\\NET3", "7", "1", "192.0.2.1", "me", "secret"};
         return joined(net::pollBatchLines(v, kNow)->lines());
     }},
    {"tools", [](Board&, const QString&, const QString&) { return joined(tools::mopperBatch(true, kNow).lines()); }},
    {"events",
     [](Board& b, const QString& folder, const QString&) {
         b.write(folder + "/EVENTS.CFG", ByteImage(45).text(0, 5, "02:30").text(5, 6, "261213").text(13, 32, "x.bat"));
         b.jobs->RunEvents();
         return b.mainFile(folder, "EVNT0230.BAT");
     }},
    {"daily",
     [](Board& b, const QString& folder, const QString&) {
         b.jobs->DoDailyMaintenance();
         return b.mainFile(folder, "ZK32DMNT.BAT");
     }},
    {"toss",
     [](Board& b, const QString& folder, const QString&) {
         b.write(folder + "/POLL1.NET", "packet");
         b.jobs->TossNetworkMail();
         return b.mainFile(folder, "ZK32TOSS.BAT");
     }},
};

class GeneratedBatch : public ::testing::TestWithParam<Case> {};

TEST_P(GeneratedBatch, EscapesTheMainDirectoryWhereverItGoes) {
    Board b;
    const QString plainMain = b.useMain("plain");
    const QString plain = GetParam().make(b, "plain", plainMain);
    const QString specialMain = b.useMain("R&D100%^x");
    const QString special = GetParam().make(b, "R&D100%^x", specialMain);
    ASSERT_TRUE(plain.contains(plainMain)) << plain.toStdString();
    EXPECT_EQ(special, QString(plain).replace(plainMain, jobs::batchEscaped(specialMain)));
    EXPECT_TRUE(special.contains("R^&D100%%^^x"));
}

INSTANTIATE_TEST_SUITE_P(EveryBatch, GeneratedBatch, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// The sysop's event command reaches CMD.EXE exactly as typed.
TEST(GeneratedBatchValues, AnEventCommandGoesInEscaped) {
    Board b;
    b.useMain("main");
    b.write("main/EVENTS.CFG", ByteImage(45).text(0, 5, "02:30").text(5, 6, "261213").text(13, 32, "echo 5% & more"));
    b.jobs->RunEvents();
    EXPECT_TRUE(b.mainFile("main", "EVNT0230.BAT").contains("\r\nSTART /B /W CMD.EXE /C ECHO 5%% ^& MORE\r\n"));
}

// A file's name from a folder goes in quoted, whatever it holds; one the
// interpreter would read as another file, or cannot read, refuses the batch.
TEST(GeneratedBatchValues, AFileNameGoesInQuotedOrRefusesTheBatch) {
    jobs::BatchText ok(kNow);
    ok.line(u"DEL {name} > NUL.", {QStringLiteral("POLL&.NET")}).line(u"DEL {name}", {QStringLiteral("P 100%^.NET")});
    EXPECT_EQ(ok.refusal(), QString());
    EXPECT_EQ(ok.lines().mid(2), QStringList({"DEL \"POLL&.NET\" > NUL.", "DEL \"P 100%%^.NET\""}));
    for (const char* name : {"POLL\".NET", "POLL*.NET", "POLL?.NET", "SUB\\X.NET", "C:X.NET", "POLL\t.NET", "NUL.NET",
                             "POLL.", "POLL\u20ac.NET", ""}) {
        const QString n = QString::fromUtf8(name);
        SCOPED_TRACE(name);
        jobs::BatchText refused(kNow);
        refused.line(u"DEL {name}", {n});
        EXPECT_FALSE(refused.refusal().isEmpty());
        EXPECT_EQ(refused.refusal(), jobs::batchNameRefusal(n));
    }
}

// A folder no batch line can name - blank in the directory table, or with a
// double quote in a command's word - leaves the batch unwritten, and says why.
TEST(GeneratedBatchValues, AFolderThatCannotBeNamedWritesNoBatch) {
    Board b;
    b.useMain("main");
    jobs::BatchText quoted(kNow);
    quoted.line(u"CD /D {}", {"C:\\OK"}).line(u"DEL {path}\\*.FDX", {"C:\\F\"D X"}).line(u"DEL {path}\\X", {"C:\\\"Y"});
    EXPECT_EQ(quoted.refusal(), QStringLiteral("C:\\F\"D X holds a double quote: the command interpreter cannot read such a path."));
    QString error;
    EXPECT_FALSE(jobs::writeBatchFile(QStringLiteral("main\\Q.BAT"), quoted, error));
    EXPECT_EQ(error, quoted.refusal());
    EXPECT_FALSE(b.exists("main/Q.BAT"));

    // The index folder blank: the daily run's DEL would have named the root.
    SysPaths.fdx = QStringLiteral("  ");
    EXPECT_TRUE(b.jobs->DoDailyMaintenance());
    EXPECT_FALSE(b.exists("main/ZK32DMNT.BAT"));
    const QStringList log = b.errorLogLines();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.back().contains(QStringLiteral("DoDailyMaintenance - ZK32DMNT.BAT: the fdx directory of SYSPATHS.CFG is blank")))
        << log.back().toStdString();
}

}  // namespace
