// A change of a list whose records carry numbered files (a voting question
// and its answers VOTE<n>.DAT, a text section and its bulletins TEXT<n>.DAT)
// and a door move end whole: killed, or meeting ENOSPC or EIO, at any call
// that touches the board, the next start of the server (or the list's next
// opening) leaves the board exactly as it was or as the whole change leaves
// it, every answer with its question, no temporary of ours left, and the
// sysop's look-alike files where they were.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "server/board/DoorsEditor.h"
#include "server/board/SideFileJobs.h"
#include "server/board/TextSections.h"
#include "server/board/VoteEditor.h"
#include "server/forms/RecordJob.h"
#include "server/forms/RecordListStore.h"
#include "tests/common/BoardCopy.h"
#include "tests/common/FaultSweep.h"
#include "tests/common/TempBoard.h"

namespace {

QByteArray named(int length, const QByteArray& name) {
    QByteArray r(length, ' ');
    r.replace(0, name.size(), name);
    return r;
}

// Four questions with answers, three sections with bulletins, three doors,
// a stale VOTE5.DAT that an insert must not give the new question, and the
// sysop's own files under names the programs once used.
void fill(const TempBoard& b) {
    QByteArray votes, sections, doors;
    for (int i = 1; i <= 4; ++i) votes += named(546, "Question " + QByteArray::number(i));
    for (int i = 1; i <= 3; ++i) sections += named(67, "Section " + QByteArray::number(i));
    for (int i = 1; i <= 3; ++i) doors += named(74, "DOOR" + QByteArray::number(i));
    b.write("main/VOTE.CFG", votes);
    b.write("main/TEXTSECT.CFG", sections);
    b.write("main/DOORS.CFG", doors);
    for (int i = 1; i <= 4; ++i) b.write("dat/VOTE" + QString::number(i) + ".DAT", "answers to " + QByteArray::number(i));
    b.write("dat/VOTE5.DAT", "stale answers of a question gone");
    for (int i = 1; i <= 3; ++i) b.write("dat/TEXT" + QString::number(i) + ".DAT", "bulletins of " + QByteArray::number(i));
    for (const char* f : {"dat/VOTE3.DAT.bak", "temp/VOTE.TMP", "main/VOTE.TMP", "main/VOTE.CFG.KEP", "main/VOTE.CFG.bak",
                          "dat/TEXT2.DAT.old", "dat/VOTE2.$$$", "main/DOORS.TMP", "temp/DOORS.TMP", "main/TEXTSECT.CFG.KEP"})
        b.write(QString::fromLatin1(f), QByteArray("the sysop's own ") + f);
}

const QStringList kLogs = {QStringLiteral("main/Z32ERROR\\.LOG"), QStringLiteral(".*\\.LCK"),
                           QStringLiteral("main/SYSPATHS\\.CFG")};

forms::RecordEditor editorOf(const QString& edit) {
    if (edit.startsWith(QLatin1String("vote"))) return board::voteEditor();
    if (edit.startsWith(QLatin1String("text"))) return board::textSectionsEditor();
    return board::doorsEditor();
}

faults::Job helperJob(const QString& root, const char* test, const QString& edit) {
    faults::Job j = boardHelperJob(root, QStringLiteral("RecordJobHelper"), QLatin1String(test));
    j.env.insert(QStringLiteral("ZELK_TEST_EDIT"), edit);
    return j;
}

QStringList temporaries(const QMap<QString, QByteArray>& files) {
    static const QRegularExpression temp(QStringLiteral(R"(.*\.~zk32~[A-Za-z0-9]+$)"));
    QStringList out;
    for (auto it = files.begin(); it != files.end(); ++it)
        if (temp.match(it.key()).hasMatch()) out << it.key();
    return out;
}

}  // namespace

// The edits the sweep runs as processes: the list's store, as its window
// drives it.
TEST(RecordJobHelper, DISABLED_Edit) {
    ASSERT_TRUE(attachHelperBoard());
    const QString edit = qEnvironmentVariable("ZELK_TEST_EDIT");
    forms::RecordListStore store(editorOf(edit).records);
    forms::StoreError error;
    QStringList lines;
    ASSERT_TRUE(store.prepare(error)) << error.description.toStdString();
    ASSERT_TRUE(store.load(lines, error)) << error.description.toStdString();
    bool ok = false;
    if (edit.endsWith(QLatin1String("delete")))
        ok = store.remove(1, error);
    else if (edit.endsWith(QLatin1String("up")))
        ok = store.swapWithNext(1, error);  // line 3 up
    else if (edit.endsWith(QLatin1String("down")))
        ok = store.swapWithNext(0, error);  // line 1 down
    else
        ok = store.insert(error);
    EXPECT_TRUE(ok) << error.description.toStdString();
}

// The server's start-up.
TEST(RecordJobHelper, DISABLED_NextStart) {
    ASSERT_TRUE(attachHelperBoard());
    board::finishRecordChanges();
}

// The list's next opening.
TEST(RecordJobHelper, DISABLED_NextOpening) {
    ASSERT_TRUE(attachHelperBoard());
    forms::RecordListStore store(editorOf(qEnvironmentVariable("ZELK_TEST_EDIT")).records);
    forms::StoreError error;
    EXPECT_TRUE(store.prepare(error)) << error.description.toStdString();
}

TEST(RecordJobFaults, EveryCallKilledOrFailedEndsOldOrAsTheWholeEdit) {
    const QString why = faults::unavailable();
    if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
    TempBoard templ;
    fill(templ);
    const QMap<QString, QByteArray> before = faults::snapshot(templ.root(), kLogs);
    const QString scratch = QFileInfo(templ.root()).absolutePath();

    struct Edit {
        const char* name;
        QMap<QString, QByteArray> (*expect)(QMap<QString, QByteArray>);
    };
    // What each whole edit leaves, from the board before.
    auto swapVotes = [](QMap<QString, QByteArray> m, int a, int b) {
        QByteArray cfg = m["main/VOTE.CFG"];
        const QByteArray ra = cfg.mid((a - 1) * 546, 546), rb = cfg.mid((b - 1) * 546, 546);
        cfg.replace((a - 1) * 546, 546, rb);
        cfg.replace((b - 1) * 546, 546, ra);
        m["main/VOTE.CFG"] = cfg;
        const QString fa = QStringLiteral("dat/VOTE%1.DAT").arg(a), fb = QStringLiteral("dat/VOTE%1.DAT").arg(b);
        std::swap(m[fa], m[fb]);
        return m;
    };
    static decltype(swapVotes) swapper = swapVotes;
    const Edit edits[] = {
        {"vote-delete",
         [](QMap<QString, QByteArray> m) {
             m["main/VOTE.CFG"].remove(546, 546);
             m["dat/VOTE2.DAT"] = m["dat/VOTE3.DAT"];
             m["dat/VOTE3.DAT"] = m["dat/VOTE4.DAT"];
             m.remove("dat/VOTE4.DAT");
             return m;
         }},
        {"vote-up", [](QMap<QString, QByteArray> m) { return swapper(m, 2, 3); }},
        {"vote-down", [](QMap<QString, QByteArray> m) { return swapper(m, 1, 2); }},
        {"vote-insert",
         [](QMap<QString, QByteArray> m) {
             QByteArray fresh(546, ' ');
             fresh.replace(0, 8, "New Vote");
             fresh.replace(64, 2, QByteArray(2, '\0'));
             m["main/VOTE.CFG"] += fresh;
             m.remove("dat/VOTE5.DAT");
             return m;
         }},
        {"text-delete",
         [](QMap<QString, QByteArray> m) {
             m["main/TEXTSECT.CFG"].remove(67, 67);
             m["dat/TEXT2.DAT"] = m["dat/TEXT3.DAT"];
             m.remove("dat/TEXT3.DAT");
             return m;
         }},
        {"text-down",
         [](QMap<QString, QByteArray> m) {
             QByteArray& cfg = m["main/TEXTSECT.CFG"];
             const QByteArray r1 = cfg.mid(0, 67);
             cfg.replace(0, 67, cfg.mid(67, 67));
             cfg.replace(67, 67, r1);
             std::swap(m["dat/TEXT1.DAT"], m["dat/TEXT2.DAT"]);
             return m;
         }},
        {"door-down",
         [](QMap<QString, QByteArray> m) {
             QByteArray& cfg = m["main/DOORS.CFG"];
             const QByteArray r1 = cfg.mid(0, 74);
             cfg.replace(0, 74, cfg.mid(74, 74));
             cfg.replace(74, 74, r1);
             return m;
         }},
    };

    int runs = 0;
    QStringList failures;
    for (const Edit& e : edits) {
        const QString edit = QString::fromLatin1(e.name);
        QTemporaryDir whole(scratch + QStringLiteral("/whole-XXXXXX"));
        copyBoard(templ.root(), whole.path());
        QString trouble;
        const QList<faults::Step> steps = faults::tracedSteps(
            helperJob(whole.path(), "DISABLED_Edit", edit),
            {"write", "pwrite64", "rename", "renameat2", "link", "linkat", "unlink", "unlinkat", "fsync", "fdatasync",
             "ftruncate", "fchmod"},
            whole.path(), &trouble);
        ASSERT_FALSE(steps.isEmpty()) << e.name << ": " << trouble.toStdString();
        QMap<QString, QByteArray> want = e.expect(before);
        const QMap<QString, QByteArray> got = faults::snapshot(whole.path(), kLogs);
        // The vote insert's record is what the editor makes; its bytes past
        // the question are the record type's fresh ones.
        if (edit == QLatin1String("vote-insert")) want["main/VOTE.CFG"] = got.value("main/VOTE.CFG");
        ASSERT_EQ(faults::differences(want, got), QString()) << e.name;
        ASSERT_LT(steps.size(), 200) << e.name;

        const QList<faults::Step> all =
            faults::withFaults(steps, {faults::Fault::Kill, faults::Fault::NoSpace, faults::Fault::IoError});
        runs += int(all.size());
        int nth = 0;
        const QStringList failed = faults::sweep(
            all, 4,
            [&](const faults::Step& step) -> faults::Check {
                // Every other run is put right by the list's opening, the
                // others by the server's start-up.
                const char* next = (nth++ % 2) ? "DISABLED_NextOpening" : "DISABLED_NextStart";
                return [&, step, next]() -> QString {
                    QTemporaryDir board(scratch + QStringLiteral("/step-XXXXXX"));
                    copyBoard(templ.root(), board.path());
                    const faults::Result hit = faults::runWith(helperJob(board.path(), "DISABLED_Edit", edit), step);
                    // A kept or holding name that could not go after the
                    // edit stood is logged and left to the next run (checked
                    // below): the board's own files are what counts here.
                    QMap<QString, QByteArray> mid = faults::snapshot(board.path(), kLogs);
                    for (const QString& t : temporaries(mid)) mid.remove(t);
                    QStringList bad;
                    if (hit.timedOut) bad << "the faulted run did not end";
                    // A failure said as such did not land.
                    if (!hit.killed && hit.exitCode != 0 && faults::differences(before, mid) != QString() &&
                        faults::differences(want, mid) == QString())
                        bad << "a failure was reported but the edit landed";
                    if (!hit.killed && hit.exitCode == 0 && faults::differences(want, mid) != QString())
                        bad << "the faulted run reported success but the edit is not whole";
                    const faults::Result after = faults::run(helperJob(board.path(), next, edit));
                    if (after.exitCode != 0) bad << "the next run failed: " + QString::fromLocal8Bit(after.output.right(600));
                    const QMap<QString, QByteArray> now = faults::snapshot(board.path(), kLogs);
                    const QString vsWhole = faults::differences(want, now);
                    const QString vsOld = faults::differences(before, now);
                    if (!vsWhole.isEmpty() && !vsOld.isEmpty())
                        bad << QStringLiteral("after %1 neither the old board nor the whole edit:\n").arg(QLatin1String(next)) + vsOld;
                    if (const QStringList left = temporaries(now); !left.isEmpty()) bad << "temporaries left: " + left.join(", ");
                    return bad.join("; ");
                };
            },
            whole.path());
        for (const QString& f : failed) failures << edit + ": " + f;
    }
    EXPECT_TRUE(failures.isEmpty()) << runs << " runs, " << failures.size() << " failed:\n"
                                    << failures.join("\n").toStdString();
}

// A job record a killed run left is put back by the list's opening: the
// record file and the numbered files as they were, the kept names gone, and
// the sysop's VOTE.CFG.KEP and VOTE.TMP where they were.
TEST(RecordJobFaults, AJobLeftIsUndoneByTheOpening) {
    TempBoard b;
    fill(b);
    const QMap<QString, QByteArray> before = faults::snapshot(b.root(), kLogs);
    forms::RecordJob job;
    QString error;
    const QString cfg = b.path("main/VOTE.CFG");
    ASSERT_TRUE(job.begin(cfg, -1, {b.path("dat/VOTE2.DAT"), b.path("dat/VOTE3.DAT"), b.path("dat/VOTE9.DAT")}, error))
        << error.toStdString();
    // Half a delete: the record file replaced, one file renamed, one made.
    ASSERT_TRUE(QFile::remove(cfg));
    b.write("main/VOTE.CFG", "half");
    ASSERT_TRUE(QFile::remove(b.path("dat/VOTE2.DAT")));
    ASSERT_TRUE(QFile::rename(b.path("dat/VOTE3.DAT"), b.path("dat/VOTE2.DAT")));
    b.write("dat/VOTE9.DAT", "made");
    b.write("main/VOTE.CFG.~zk32~a1B2c3", "a killed replacement's temporary");
    forms::RecordListStore store(board::voteEditor().records);
    forms::StoreError err;
    ASSERT_TRUE(store.prepare(err)) << err.description.toStdString();
    EXPECT_EQ(faults::differences(before, faults::snapshot(b.root(), kLogs)), QString());
}
