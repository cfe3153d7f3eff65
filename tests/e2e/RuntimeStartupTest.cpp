// The startup programs at start-up, with real processes: record order, the
// records that name no file, and the programs that are not started twice.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/Windows.h"
#include "server/console/StartupRun.h"
#include "tests/common/ToolsSupport.h"

namespace {

using startup::Result;

QByteArray startupRecord(const QByteArray& command, const QByteArray& parameters, qint16 runminimized,
                         qint16 detectinstance) {
    return ByteImage(354).text(0, 250, command).text(250, 80, parameters).i16(330, runminimized).i16(332, detectinstance);
}

TEST(RuntimeStartup, ProgramsStartInRecordOrderAndRunningOnesAreNotStartedTwice) {
    toolstest::ToolBoard board;
    board.hold();  // every stand-in stays alive until the board releases it
    const QString toolA = board.installTool(QStringLiteral("SETMOOR.EXE"), QStringLiteral("main/TOOLA.EXE"));
    // A name of this run's own: a program looked for by name is sought among
    // all the machine's processes, and another run may have a ToolB.exe.
    const QString toolBName = QStringLiteral("ToolB%1.exe").arg(QCoreApplication::applicationPid());
    const QString toolB = board.installTool(QStringLiteral("QRX.EXE"), QStringLiteral("main/My Tools/") + toolBName);
    const QString chirp = board.installTool(QStringLiteral("PLUVO.EXE"), QStringLiteral("spare/CHIRP32.EXE"));
    ASSERT_FALSE(toolA.isEmpty() || toolB.isEmpty() || chirp.isEmpty());
    // The chat server already runs from another folder.
    plat::StartOptions o;
    o.commandLine = QLatin1Char('"') + chirp + QLatin1Char('"');
    o.title = QStringLiteral("CHIRP32.EXE");
    o.console = plat::ConsoleMode::New;
    const plat::StartedProcess running = plat::startProcess(o);
    ASSERT_TRUE(running.ok()) << qPrintable(running.error);
    board.track(running.pid);
    ASSERT_TRUE(board.waitForCalls(1));
    ASSERT_FALSE(board.installTool(QStringLiteral("PLUVO.EXE"), QStringLiteral("main/chirp32.exe")).isEmpty());

    board.write(QStringLiteral("main/ZELK32ST.DAT"),
                startupRecord("", "", 0, 1) +                                    // blank: skipped
                    startupRecord("MISSING.EXE", "", 0, 0) +                     // no such file: skipped
                    startupRecord("TOOLA.EXE", "one two", 0, 0) +                // started, normal window
                    startupRecord("chirp32.exe", "", 0, 0) +                     // never twice, whatever the record says
                    startupRecord(QFile::encodeName(toolB), "\"a b\" c", 1, 1) + // started minimised
                    startupRecord("TOOLA.EXE", "again", 0, 1) +                  // TOOLA.EXE runs: not again
                    startupRecord("toola.exe", "third", 2, 0) +                  // not asked to look: started
                    startupRecord(QFile::encodeName(board.path(QStringLiteral("dat"))), "", 0, 0));  // a folder
    const QList<Result> results = RunStartupPrograms();
    EXPECT_EQ(results, (QList<Result>{Result::Skipped, Result::Skipped, Result::Started, Result::Running,
                                      Result::Started, Result::Running, Result::Started, Result::Skipped}));

    ASSERT_TRUE(board.waitForCalls(4));
    // Windows are listed in the order they were made: the start order.
    QStringList titles;
    for (const plat::WindowInfo& w : plat::windowList()) titles << w.title;
    EXPECT_EQ(titles, (QStringList{QStringLiteral("CHIRP32.EXE"), QStringLiteral("TOOLA.EXE"), toolBName,
                                   QStringLiteral("TOOLA.EXE")}));
    QStringList seen;
    for (const toolstest::Call& c : board.calls())
        seen << c.program + QLatin1Char(' ') + c.window + QLatin1Char(' ') + c.args.join(QLatin1Char('|'));
    seen.sort();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("CHIRP32.EXE normal "), QStringLiteral("TOOLA.EXE minimized third"),
                                 QStringLiteral("TOOLA.EXE normal one|two"), toolBName + QStringLiteral(" minimized a b|c")}));
    for (const toolstest::Call& c : board.calls()) EXPECT_EQ(c.cwd, board.path(QStringLiteral("main")));
}

TEST(RuntimeStartup, NoListStartsNothing) {
    toolstest::ToolBoard board;
    EXPECT_TRUE(RunStartupPrograms().isEmpty());
    EXPECT_TRUE(plat::windowList().isEmpty());
}

}  // namespace
