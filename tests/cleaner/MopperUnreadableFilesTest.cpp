// Mopper's files that decide what a run does: a missing one keeps its
// meaning (no node has run, no list of bases yet, no day's statistics yet);
// one that is there but cannot be read stops what depends on it, by its
// name and the system's reason, and the run changes nothing.
#include <gtest/gtest.h>

#include "cleaner/Cleaning.h"
#include "cleaner/DailyMaint.h"
#include "cleaner/Startup.h"
#include "shared/Globals.h"
#include "shared/Record.h"
#include "shared/RecordsStatus.h"
#include "tests/common/SpoiledFiles.h"
#include "tests/common/TempBoard.h"

namespace {

// Node 0 (the local console) and node 1, waiting.
QByteArray idleNodes() {
    Node waiting = rec::freshRecord<Node>();
    waiting.status = QStringLiteral("Waiting...");
    return rec::encodeRecord(waiting) + rec::encodeRecord(waiting);
}

void oneNode(TempBoard&) { MainConfig.maxchannelno = 1; }

// A day to close: the statistics and today's logs.
void dayToClose(TempBoard& b) {
    StatKorbDat s = rec::freshRecord<StatKorbDat>();
    s.c[0] = 12;
    s.c[10] = 40;
    b.write(QStringLiteral("dat/STATKORB.DAT"), rec::encodeRecord(s));
    b.write(QStringLiteral("dat/BBS.LOG"), "today\r\n");
    b.write(QStringLiteral("dat/BBSLOG.1"), "yesterday\r\n");
}

}  // namespace

TEST(MopperUnreadableFiles, MissingKeepsItsMeaningTheRestStopsTheRunByName) {
    spoiled::runTable({
        // The node status: a missing file says no node has run; one that
        // cannot be read cannot say the nodes are idle, so the clean waits.
        {"node status", QStringLiteral("control/CONTROL.DAT"), idleNodes(), oneNode,
         [](TempBoard&) { return mopper::IsUserOnline(-1) ? QStringLiteral("on line") : QString(); },
         [](TempBoard&, const QString& said) { return said.trimmed().isEmpty(); }},
        // The day's statistics history: a missing one is begun with its
        // header; one that cannot be read stops the day before any log is
        // rotated.
        {"day statistics", QStringLiteral("dat/DAYSTATS.LOG"), "header\r\nday\r\n", dayToClose,
         [](TempBoard&) {
             mopper::RunDailyMaint();
             return QString();
         },
         [](TempBoard& b, const QString& said) {
             return said.trimmed().isEmpty() && b.read(QStringLiteral("dat/DAYSTATS.LOG")).startsWith("Date") &&
                    b.read(QStringLiteral("dat/BBSLOG.1")) == "today\r\n\r\n";
         },
         // The day's record beside it is the first that a shut folder
         // refuses, by its own name.
         true, {spoiled::Spoil::ShutFolder}},
        // The day's lists of callers, emptied late in the day: a folder in
        // the place of one stops the day before the logs move, as mode 000
        // does. (The day does not read them: an I/O error at their read
        // means nothing to it.)
        {"callers list", QStringLiteral("dat/CALLERS.LST"), "Bob\r\n", dayToClose,
         [](TempBoard&) {
             mopper::RunDailyMaint();
             return QString();
         },
         [](TempBoard& b, const QString& said) {
             return said.trimmed().isEmpty() && b.read(QStringLiteral("dat/BBSLOG.1")) == "today\r\n\r\n";
         },
         true, {spoiled::Spoil::ShutFolder, spoiled::Spoil::IoError}},
        {"network callers list", QStringLiteral("dat/NETCALLS.LST"), "Node 1\r\n", dayToClose,
         [](TempBoard&) {
             mopper::RunDailyMaint();
             return QString();
         },
         [](TempBoard& b, const QString& said) {
             return said.trimmed().isEmpty() && b.read(QStringLiteral("dat/BBSLOG.1")) == "today\r\n\r\n";
         },
         true, {spoiled::Spoil::ShutFolder, spoiled::Spoil::IoError}},
        // The list of bases: a missing one is made empty and the built-in
        // bases are cleaned; one that cannot be read is not taken for empty.
        {"list of bases", QStringLiteral("main/DATABASE.CFG"), QByteArray(), {},
         [](TempBoard&) {
             mopper::CleanDatabases();
             return QString();
         },
         [](TempBoard& b, const QString& said) {
             return said.trimmed().isEmpty() && b.exists(QStringLiteral("main/DATABASE.CFG"));
         },
         // An empty list is not read: an I/O error at its read means nothing.
         false, {spoiled::Spoil::IoError}},
    });
}
