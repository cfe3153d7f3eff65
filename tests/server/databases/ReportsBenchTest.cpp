// Speed of the duplicate check, the orphan check (and deleting orphans) and
// the file listing on generated boards (not part of the suite;
// scripts/bench-reports.sh runs it), each output first compared with a
// plain reference on a small board; each figure beside its floor, measured
// in the same run.
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QSet>
#include <cstdio>

#include "platform/DosPath.h"
#include "server/databases/DatabaseReports.h"
#include "server/databases/OrphanFiles.h"
#include "shared/CommonFunctions.h"
#include "shared/ui/Ui.h"
#include "tests/common/BenchFloor.h"
#include "tests/server/databases/ReportFixture.h"

namespace {

using namespace dbtest;

// Elapsed time in seconds; the timer keeps running, so each call measures from the last start or
// restart.
double seconds(QElapsedTimer& t) { return t.nsecsElapsed() / 1e9; }

// Databases in group A; every tenth repeats the name of the one before.
QByteArray dupBoard(int count) {
    QByteArray file;
    for (int i = 0; i < count; ++i) {
        // Index 9 of each ten reuses the name of index 8 (i=9 gives D8), so n records hold n/10
        // duplicate pairs: 6 for 60, 500 for 5000.
        const QByteArray name = "D" + QByteArray::number(i % 10 == 9 ? i - 1 : i);
        file += reportDb(name.constData(), 'A', 'M', QByteArray("d" + QByteArray::number(i)).constData());
    }
    return file;
}

// Every record against every other, as the check is described.
QStringList referencePairs(const QByteArray& file) {
    QList<DatabaseCfg> dbs;
    for (qsizetype i = 0; i < file.size(); i += 131) dbs << rec::decodeRecord<DatabaseCfg>(file.constData() + i);
    QSet<int> reported;
    QStringList out;
    for (int i = 0; i < dbs.size(); ++i)
        for (int j = 0; j < dbs.size(); ++j) {
            if (i == j || dbs[i].DbFilename.trimmed().compare(dbs[j].DbFilename.trimmed(), Qt::CaseInsensitive) != 0)
                continue;
            // Skips a pair whose records were both reported already, so records 8 and 9, both
            // named D8, give the line for (8, 9) but none for (9, 8).
            if (reported.contains(i) && reported.contains(j)) continue;
            // The group letter is written as A because every generated database is in group A; the
            // name is upper-cased and padded to 8.
            out << StrPad(dbs[i].DbFilename.toUpper(), 8) + QStringLiteral(" (A) ") + dbs[i].DbDesc + QStringLiteral(" == (A) ") +
                       dbs[j].DbDesc;
            reported << i << j;
        }
    return out;
}

class ReportsBench : public ReportFixture {};

// The DISABLED_ prefix keeps Google Test from running this unless disabled tests are asked for.
TEST_F(ReportsBench, DISABLED_DuplicateCheck) {
    const QByteArray small = dupBoard(60);
    board_.write(QStringLiteral("main/DATABASE.CFG"), small);
    QString text, error;
    ASSERT_TRUE(reports::duplicatesText(text, error));
    // The reference's six pairs must appear in the same order, one per CR LF line, right before
    // the count.
    EXPECT_TRUE(text.contains(referencePairs(small).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n---6 found.")));

    board_.write(QStringLiteral("main/DATABASE.CFG"), dupBoard(5000));
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(reports::duplicatesText(text, error));
    const double s = seconds(t);
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n500 duplicates found.\r\n")));
    // Only the report is timed; its floor is a bare read of DATABASE.CFG.
    bench::figure("duplicate check: 5000 databases, 500 duplicates", s, "DATABASE.CFG read",
                  bench::bareRead({board_.path(QStringLiteral("main"), QStringLiteral("DATABASE.CFG"))}));
    EXPECT_LT(s, 0.5);
}

TEST_F(ReportsBench, DISABLED_OrphanCheckAndDelete) {
    const QStringList exts = {"DAT", "BIN", "QSC", "NET"};
    auto makeBoard = [&](int files, int dbs) {
        // The db folder is emptied and recreated so each board holds only its own files.
        QDir(board_.path(QStringLiteral("db"))).removeRecursively();
        QDir().mkpath(board_.path(QStringLiteral("db")));
        QByteArray cfg;
        for (int d = 0; d < dbs; ++d) cfg += reportDb(QByteArray("B" + QByteArray::number(d)).constData(), 'A', 'M', "x");
        board_.write(QStringLiteral("main/DATABASE.CFG"), cfg);
        QStringList names;
        for (int f = 0; f < files; ++f) {
            // Half the files belong to configured databases, half to none.
            const int base = f / 4;
            // Each base number f/4 gets four extensions; even bases use B and odd bases use X.
            // With 200 files the bases run from 0 to 49, every B base is below 60 and so
            // configured, and all 100 X files are orphans.
            const QString name = (f % 8 < 4 ? QStringLiteral("B%1.") : QStringLiteral("X%1.")).arg(base) + exts[f % 4];
            QFile out(board_.path(QStringLiteral("db"), name));
            if (out.open(QIODevice::WriteOnly)) out.close();
            names << name;
        }
        return names;
    };
    // Small board against a lookup of every file in the whole configuration.
    const QStringList smallFiles = makeBoard(200, 60);
    QStringList configured;
    for (int d = 0; d < 60; ++d) configured << QStringLiteral("B%1").arg(d);
    QStringList reference;
    for (const QString& f : smallFiles) {
        bool found = false;
        // A file belongs to a database when its name up to the first dot equals the configured
        // name exactly; orphans are expected upper-cased.
        for (const QString& c : configured) found = found || f.section(QLatin1Char('.'), 0, 0) == c;
        if (!found) reference << f.toUpper();
    }
    // Both lists are sorted, so only the set of names is compared, not the order findOrphans
    // returns.
    std::sort(reference.begin(), reference.end());
    QStringList got = findOrphans(smallFiles, configured);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, reference);

    // Bases run from 0 to 4999: the 10000 B files each match one of the 5000 databases, and the
    // 10000 X files are orphans.
    makeBoard(20000, 5000);
    QElapsedTimer t;
    t.start();
    // Building the dialog counts toward the check's time.
    zelkorphanfiles d;
    d.cmdCheck_Click();
    const double check = seconds(t);
    // The selection below reaches row 4995, which the 10000 orphans of this layout cover.
    ASSERT_GT(d.lstOrphans->count(), 1000);
    // The floor: the folder listed and DATABASE.CFG read.
    const double listed = bench::bestOfThree({}, [&] {
        EXPECT_EQ(QDir(board_.path(QStringLiteral("db"))).entryList(QDir::Files).size(), 20000);
    });
    const QByteArray what = "orphan check: 20000 files, 5000 databases, " + QByteArray::number(d.lstOrphans->count()) +
                            " orphans";
    bench::figure(what.constData(), check, "folder listed, DATABASE.CFG read",
                  listed + bench::bareRead({board_.path(QStringLiteral("main"), QStringLiteral("DATABASE.CFG"))}));
    EXPECT_LT(check, 1.0);

    d.mnuSelectNone_Click();
    // Every fifth of the first 5000 rows, which makes 1000 selected orphans.
    for (int i = 0; i < 1000; ++i) d.lstOrphans->item(i * 5)->setSelected(true);
    const int before = d.lstOrphans->count();
    ui::Script script;
    script.answer(ui::Answer::Yes);
    t.restart();
    d.cmdDelete_Click();
    const double del = seconds(t);
    // The floor: 1000 files of a folder of their own removed.
    const QString spare = board_.path(QStringLiteral("spare"));
    QDir().mkpath(spare);
    // The files are made before the timer starts, so only their removal is measured.
    for (int i = 0; i < 1000; ++i) QFile(spare + QStringLiteral("/S%1.DAT").arg(i)).open(QIODevice::WriteOnly);
    QElapsedTimer f;
    f.start();
    for (int i = 0; i < 1000; ++i) QFile::remove(spare + QStringLiteral("/S%1.DAT").arg(i));
    bench::figure("deleting 1000 selected orphans", del, "1000 files removed", seconds(f));
    // The list shrinking by exactly 1000 shows that each selected file was deleted and dropped
    // from it.
    EXPECT_EQ(d.lstOrphans->count(), before - 1000);
    EXPECT_LT(del, 1.0);
}

TEST_F(ReportsBench, DISABLED_FileListing) {
    // Offered files in 100 databases of one file group; every fifth missing.
    auto makeBoard = [&](int dbs, int perDb) {
        QDir(board_.path(QStringLiteral("files"))).removeRecursively();
        QDir().mkpath(board_.path(QStringLiteral("files")));
        QByteArray cfg;
        for (int d = 0; d < dbs; ++d) {
            const QByteArray name = "F" + QByteArray::number(d);
            // Each database offers files from ..\FILES, and its .DAT holds one header naming each
            // file.
            cfg += reportDb(name.constData(), 'F', 'F', "Files", "..\\FILES", 1);
            QByteArray headers;
            for (int f = 0; f < perDb; ++f) {
                const QByteArray file = QByteArray::number(d) + "_" + QByteArray::number(f) + ".ZIP";
                headers += header(0, "About it", file.constData());
                // Files with f%5 == 4 are never created, so every fifth is missing; the rest are
                // 0, 700 or 1400 bytes by f%3.
                if (f % 5 != 4) {
                    QFile out(board_.path(QStringLiteral("files"), QString::fromLatin1(file)));
                    if (out.open(QIODevice::WriteOnly)) out.write(QByteArray(f % 3 * 700, 'x'));
                }
            }
            board_.write(QStringLiteral("db/") + QString::fromLatin1(name) + QStringLiteral(".DAT"), headers);
        }
        board_.write(QStringLiteral("main/DATABASE.CFG"), cfg);
    };
    // 3 databases of 20 files give 60 offered and 12 missing (f = 4, 9, 14 and 19 in each).
    makeBoard(3, 20);
    QString text, error;
    ASSERT_TRUE(reports::fileListText(false, text, error));
    // Each file looked up on its own through the board's paths.
    int missing = 0;
    for (int d = 0; d < 3; ++d)
        for (int f = 0; f < 20; ++f) {
            const QString name = QStringLiteral("%1_%2.ZIP").arg(d).arg(f);
            const QString dos = plat::dosJoin(QStringLiteral("..\\FILES"), name);
            // Each size is looked up on its own through the board's DOS path; a missing file shows
            // as 0 bytes.
            const QString size =
                CheckFileExists(dos) ? reports::sizeText(QFileInfo(plat::hostPath(dos)).size()) : QStringLiteral("0 bytes");
            if (!CheckFileExists(dos)) ++missing;
            // The name padded to 12, a blank, then the bracketed size padded to 12.
            EXPECT_TRUE(text.contains(StrPad(name, 12) + QStringLiteral(" ") + StrPad(QStringLiteral("(") + size + QLatin1Char(')'), 12)))
                << str(name);
        }
    EXPECT_TRUE(text.contains(QStringLiteral("Missing Files: %1\r\nTotal Files..: 60\r\n").arg(missing)));

    // 100000 offered files, 20000 of them missing.
    makeBoard(100, 1000);
    // The floor: find naming every file of the board's tree with its size.
    auto findFloor = [&] {
        QProcess find;
        // The output is discarded, so only the walk of the whole board tree with names and sizes
        // is timed.
        find.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer f;
        f.start();
        find.start(QStringLiteral("find"), {board_.root(), QStringLiteral("-printf"), QStringLiteral("%f %s\n")});
        EXPECT_TRUE(find.waitForFinished(60000));
        return seconds(f);
    };
    findFloor();  // the tree's entries now lie in the caches for both
    // The second run, with warm caches, is the floor.
    const double floor = findFloor();
    QElapsedTimer t;
    t.start();
    // CreateFileList is what is timed here, not fileListText as in the check above.
    ASSERT_TRUE(CreateFileList(false, error)) << str(error);
    const double s = seconds(t);
    bench::figure("file listing: 100000 offered files", s, "find -printf '%f %s'", floor);
    EXPECT_LT(s, 5.0);
}

}  // namespace
