// The server's own readers of the board's files, where taking an unreadable
// file for a missing one would do harm: a default taken for a setting, a file
// written anew over one that is there, a list emptied, a file removed. A
// missing file keeps what it means to the server; a file that is there but
// cannot be read (a folder in its place, mode 000 to the account that runs,
// a folder on the way that may not be entered or listed, an I/O error at its
// read) or may not be changed
// (immutable, where a change follows) is refused by name with the system's
// reason, and the board's files stay as they were.
#include <gtest/gtest.h>

#include <QtEndian>

#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "platform/DosPath.h"
#include "server/console/SettingsMenu.h"
#include "server/console/ToolsMenu.h"
#include "server/console/TriggersRun.h"
#include "server/core/FileOut.h"
#include "server/core/IpCheck.h"
#include "server/core/IpList.h"
#include "server/core/NodeList.h"
#include "server/core/NodeSetup.h"
#include "server/core/NodeTracking.h"
#include "server/core/ServerConfig.h"
#include "server/jobs/TimedJobs.h"
#include "server/settings/AddOnKit.h"
#include "shared/Record.h"
#include "shared/RecordsBoard.h"
#include "tests/common/EnvScope.h"
#include "shared/ui/Ui.h"
#include "tests/common/Accounts.h"
#include "tests/common/ServerBoard.h"
#include "tests/common/ServerGlobalsGuard.h"
#include "tests/common/SpoiledFiles.h"
#include "tests/common/SystemMark.h"

namespace {

using namespace spoiled;

// What an operation made of the board: whether it went through, what it
// told (its error, and the error log's lines).
struct Outcome {
    bool ok = false;
    QString told;
};

class Frame : public WindowFrame {
public:
    QSize screenTwips() const override { return {20480, 15360}; }
    QSize windowTwips() const override { return {10200, 7000}; }
    void setShrunk(bool) override {}
};

struct Row {
    const char* name;
    const char* file;  // relative to the board's root
    QByteArray content;
    std::vector<Spoil> spoils;  // besides Missing
    std::function<Outcome(const ServerBoard&)> run;
    // What a missing file means, checked on the board after the run.
    std::function<bool(const ServerBoard&, const Outcome&)> missingMeant;
};

// The outcome of an operation that reports through the error log alone.
Outcome logged(const ServerBoard& b) {
    const QStringList log = b.errorLogLines();
    return {log.isEmpty(), log.join(QLatin1Char('\n'))};
}

// At most one line for a failure met at every run: more are told as a
// count, which names no file.
Outcome once(const Outcome& o) {
    const qsizetype lines = o.told.count(QLatin1Char('\n')) + (o.told.isEmpty() ? 0 : 1);
    return lines > 1 ? Outcome{o.ok, QStringLiteral("told %1 times").arg(lines)} : o;
}

QByteArray droneCfg() {
    QByteArray cfg(250, 'x');
    qToLittleEndian<qint32>(4711, cfg.data() + 232);
    return cfg;
}

std::vector<Row> rows() {
    return {
        {"the mail server's user number", "main/DRONE32.CFG", droneCfg(),
         {Spoil::Folder, Spoil::NoRights, Spoil::ShutFolder},
         [](const ServerBoard&) {
             qint32 user = 0;
             QString error;
             const bool ok = tools::droneUserNumber(user, error);
             return Outcome{ok, ok ? QString::number(user) : error};
         },
         [](const ServerBoard&, const Outcome& o) { return o.ok && o.told == QLatin1String("1"); }},
        {"the window's place", "main/ZELK32.DAT", QByteArray(12, '\0'),
         {Spoil::Folder, Spoil::NoRights, Spoil::IoError},
         [](const ServerBoard& b) {
             ServerConfig.savewindowpos = 1;
             Frame frame;
             LoadDat(frame);
             return logged(b);
         },
         [](const ServerBoard& b, const Outcome& o) { return o.ok && b.read("main/ZELK32.DAT").size() == 12; }},
        {"the node list", "control/CONTROL.DAT", QByteArray(), {Spoil::Folder, Spoil::ShutFolder},
         [](const ServerBoard& b) {
             PutNodesInList(nullptr);
             return logged(b);
         },
         [](const ServerBoard& b, const Outcome& o) { return o.ok && b.read("control/CONTROL.DAT").size() > 0; }},
        {"the file triggers", "main/ZELK32TR.DAT", QByteArray(), {Spoil::Folder},
         [](const ServerBoard& b) {
             RunTriggers({}, NodeCloser());
             return logged(b);
         },
         [](const ServerBoard&, const Outcome& o) { return o.ok; }},
        {"the newsgroups list", "dat/DBNETCFG.9", QByteArray(), {Spoil::Folder, Spoil::NoRights, Spoil::ShutFolder},
         [](const ServerBoard& b) {
             ui::Script script;
             settings::makeNewsLst(nullptr);
             return logged(b);
         },
         [](const ServerBoard& b, const Outcome& o) { return o.ok && b.read("main/NEWS.LST").isEmpty(); }},
        {"the IP list", "main/ZELK32IP.DAT", QByteArray(50, ' '), {Spoil::Folder, Spoil::NoRights, Spoil::IoError},
         [](const ServerBoard&) {
             QStringList entries;
             QString error;
             const bool ok = ReadIpList(entries, error);
             return Outcome{ok, ok ? entries.join(QLatin1Char(',')) : error};
         },
         [](const ServerBoard&, const Outcome& o) { return o.ok && o.told.isEmpty(); }},
        {"a node's tracking file removed", "temp/ZELK32.3", "1234\r\n",
         {Spoil::Folder, Spoil::ShutFolder, Spoil::Immutable},
         [](const ServerBoard&) {
             QString error;
             const bool ok = deleteIfExists(trackingFile(3), error);
             return Outcome{ok, error};
         },
         [](const ServerBoard&, const Outcome& o) { return o.ok; }},
        {"the pager turned off", "main/PAGER.FLG", "On\r\n", {Spoil::Folder, Spoil::Immutable},
         [](const ServerBoard& b) {
             tools::togglePager(QStringLiteral("Turn &Pager Off"));
             return logged(b);
         },
         [](const ServerBoard&, const Outcome& o) { return o.ok; }},
        // The timed events: no list, no events; one that cannot be read
        // runs none and is told once, however many minutes pass. (Its
        // folder holds the error log too: a shut one is no case here.)
        {"the timed events", "main/EVENTS.CFG", rec::encodeRecord(rec::freshRecord<EventsCfg>()),
         {Spoil::Folder, Spoil::NoRights, Spoil::IoError},
         [](const ServerBoard& b) {
             TimedJobs jobs;
             for (int minute = 0; minute < 3; ++minute) jobs.RunEvents();
             return once(logged(b));
         },
         [](const ServerBoard&, const Outcome& o) { return o.ok; }},
        // The add-on kit's settings: a missing file is begun; one that cannot
        // be read is told in a box, once, and the window stays shut rather
        // than open with every box blank.
        {"the Tarnkit configuration", "windows/KRT-INET.INI", "[TARN]\r\nSMTP=mail.example\r\n",
         {Spoil::Folder, Spoil::NoRights, Spoil::UnlistedFolder, Spoil::IoError},
         [](const ServerBoard& b) {
             ui::Script script;
             bool shown = false;
             {
                 tarnconfig form;
                 shown = form.loaded();
             }
             const QStringList log = b.errorLogLines();
             // The box must say it (the error log alone is not the sysop
             // told), and the log once.
             const QString boxes = script.messages().join(QLatin1Char('\n'));
             if (shown) return Outcome{log.isEmpty() && boxes.isEmpty(), boxes + log.join(QLatin1Char('\n'))};
             return Outcome{false, script.messages().size() == 1 && log.size() == 1
                                       ? boxes
                                       : QStringLiteral("%1 boxes, %2 lines").arg(script.messages().size()).arg(log.size())};
         },
         [](const ServerBoard& b, const Outcome& o) { return o.ok && b.read("windows/KRT-INET.INI") == "[TARN]\r\n"; }},
        // The IP list: a missing one lets every caller in (a block list);
        // one that cannot be read refuses each caller as such, never as a
        // blocked address, and is told once however many call.
        {"the IP list", "main/ZELK32IP.DAT", QByteArray("10.0.0.*       "),
         {Spoil::Folder, Spoil::NoRights, Spoil::IoError},
         [](const ServerBoard& b) {
             ServerConfig.ipmode = 0;
             std::set<IpVerdict> verdicts;
             for (int call = 0; call < 3; ++call) verdicts.insert(CheckUserIp(QStringLiteral("192.0.2.7")));
             const Outcome l = once(logged(b));
             if (verdicts == std::set<IpVerdict>{IpVerdict::Admitted}) return l;
             if (verdicts == std::set<IpVerdict>{IpVerdict::Unreadable}) return Outcome{false, l.told};
             return Outcome{false, QStringLiteral("a caller was taken for blocked, or judged two ways")};
         },
         [](const ServerBoard&, const Outcome& o) { return o.ok; }},
        {"a node's folder", "temp/N3", QByteArray(), {Spoil::ShutFolder},
         [](const ServerBoard& b) {
             const bool ok = CheckNodeDir(3);
             const Outcome l = logged(b);
             return Outcome{ok && l.ok, l.told};
         },
         [](const ServerBoard& b, const Outcome& o) { return o.ok && QFileInfo(b.path("temp", "N3")).isDir(); }},
    };
}

class UnreadableServerFiles : public ::testing::Test {
protected:
    void SetUp() override { ProgramVersion = QStringLiteral("3.0.060711"); }
    ServerGlobalsGuard globals_;
    EnvScope windir_{"ZELK_WINDIR"};
};

TEST_F(UnreadableServerFiles, MissingKeepsItsMeaningTheRestIsRefusedByNameAndChangesNothing) {
    const QStringList logs = {QStringLiteral("main/Z32ERROR.LOG"), QStringLiteral("main/ZELK32.LOG")};
    for (const Row& row : rows()) {
        std::vector<Spoil> spoils = row.spoils;
        spoils.insert(spoils.begin(), Spoil::Missing);
        for (const Spoil spoil : spoils) {
            SCOPED_TRACE(std::string(row.name) + ", " + spoilName(spoil));
            ServerBoard b;
            b.write("main/NEWS.LST", "old.group\r\n");  // what the newsgroups list had
            QDir(b.root()).mkdir(QStringLiteral("windows"));
            windir_.set(QFile::encodeName(b.path(QStringLiteral("windows"))));
            const QString rel = QLatin1String(row.file);
            const QString host = b.root() + QLatin1Char('/') + rel;
            const QString name = QFileInfo(host).fileName();
            if (spoil == Spoil::Missing) {
                const Outcome o = row.run(b);
                EXPECT_TRUE(row.missingMeant(b, o)) << "ok " << o.ok << ": " << o.told.toStdString();
                continue;
            }
            if (spoil == Spoil::Folder)
                ASSERT_TRUE(QDir().mkpath(host));
            else
                b.write(rel, row.content);
            std::optional<SystemMark> mark;
            if (spoil == Spoil::Immutable) {
                mark.emplace(host, SystemMark::Immutable);
                if (!mark->ok()) {
                    std::printf("[ skipped  ] %s, immutable: %s\n", row.name, qPrintable(mark->why()));
                    continue;
                }
            }
            const QMap<QString, QByteArray> before = boardFiles(b.root(), logs);
            openToAll(b.root());
            takeRights(spoil, host);
            // The other account runs in a child and says how it went by its
            // status; the details go to the test's output.
            const QStringList reasons = reasonsOf(spoil);
            const auto judge = [&]() -> int {
                const Outcome o = row.run(b);
                bool reasonTold = false;
                for (const QString& reason : reasons) reasonTold = reasonTold || o.told.contains(reason);
                const bool wanted = !o.ok && o.told.contains(name) && reasonTold;
                if (!wanted) std::fprintf(stderr, "ok %d, told \"%s\"\n", int(o.ok), qPrintable(o.told));
                return wanted ? 0 : 1;
            };
            QString why;
            EXPECT_EQ(actUnder(spoil, host, judge, &why), 0) << why.toStdString();
            giveRightsBack(host);
            mark.reset();
            EXPECT_EQ(boardFiles(b.root(), logs), before) << "the board's files stay as they were";
        }
    }
}

}  // namespace
