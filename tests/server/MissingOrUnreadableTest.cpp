// The jobs and editors that give a missing file a meaning (nothing to do,
// an empty list, a file made anew, the end of a numbered run) keep that
// meaning for a missing file only. A file that is there but cannot be read
// or changed - a folder in its place, mode 000 for the account that runs,
// a folder on the way that may not be entered, the immutable mark - is
// refused by name, with the system's reason, and the board stays as it was.
#include <gtest/gtest.h>

#include <QFile>

#include <cstdio>
#include <functional>
#include <map>
#include <vector>

#include "server/databases/QwkNumbers.h"
#include "server/forms/LineSource.h"
#include "server/forms/NumberedFiles.h"
#include "server/forms/RecordListStore.h"
#include "server/networks/NodelistCompile.h"
#include "server/users/UserJob.h"
#include "server/users/UserPurge.h"
#include "shared/ui/Ui.h"
#include "tests/common/Accounts.h"
#include "tests/common/ServerGlobalsGuard.h"
#include "tests/common/Spoil.h"
#include "tests/common/TempBoard.h"

namespace {

// What a run made of the board: whether it went through, and what it said
// (its error, or the error log's lines where it reports there).
struct Outcome {
    bool ok = false;
    QString said;
};

Outcome withLog(const TempBoard& b, bool ok) { return {ok, b.errorLogLines().join(QLatin1Char('\n'))}; }

struct Row {
    const char* name;
    const char* file;        // the spoiled file, below the board's root
    QByteArray content;      // its bytes where it is there
    std::vector<Spoil> refused;  // the spoils refused by name
    std::function<void(const TempBoard&)> setUp;  // the rest of the board
    std::function<Outcome(const TempBoard&)> run;
    // What a missing file means: checked after the run on a board without it.
    std::function<bool(const TempBoard&, const Outcome&)> missingMeans;
};

QByteArray databaseRecord() {
    QByteArray d(131, ' ');
    d[74] = 'A';
    return d;
}

const QString kRoot = QStringLiteral("<root>");

std::vector<Row> rows() {
    return {
        // A board without DATABASE.CFG has nothing to number; the file is
        // not made for it.
        {"QWK numbering", "main/DATABASE.CFG", databaseRecord(),
         {Spoil::Folder, Spoil::NoRights, Spoil::Immutable},
         nullptr,
         [](const TempBoard& b) {
             ui::Script quiet;
             return withLog(b, ResetQwkNumbers());
         },
         [](const TempBoard& b, const Outcome& o) { return o.ok && !b.exists(QStringLiteral("main/DATABASE.CFG")); }},
        // The user's numbered files run from 1 to the first missing number:
        // MM5.2 past a missing MM5.1 is no file of the run.
        {"user purge", "dat/MM5.1", "one",
         {Spoil::Folder, Spoil::Immutable},
         [](const TempBoard& b) { b.write(QStringLiteral("dat/MM5.2"), "two"); },
         [](const TempBoard& b) {
             QString error;
             const bool ok = users::judgePurge(5, error) && users::purgeUser(5, {});
             Outcome o = withLog(b, ok);
             o.said += error;
             return o;
         },
         [](const TempBoard& b, const Outcome& o) { return o.ok && b.exists(QStringLiteral("dat/MM5.2")); }},
        // No record of a user change left: no job to finish.
        {"unfinished user change", "dat/USERFILE.JOB", "not a job",
         {Spoil::Folder, Spoil::NoRights, Spoil::ShutFolder},
         nullptr,
         [](const TempBoard&) {
             const users::JobOutcome out = users::finishPendingJob();
             return Outcome{out.ok, out.error};
         },
         [](const TempBoard&, const Outcome& o) { return o.ok; }},
        // A list its editor does not make at opening: a missing file is an
        // empty list, and is not made.
        {"record list", "main/TWELVE.DAT", QByteArray(12, 'r'),
         {Spoil::Folder, Spoil::NoRights, Spoil::ShutFolder},
         nullptr,
         [](const TempBoard&) {
             forms::RecordListSetup setup;
             setup.file.dir = BoardDir::Main;
             setup.file.name = QStringLiteral("TWELVE.DAT");
             setup.file.length = 12;
             setup.createOnOpen = false;
             setup.lineText = [](const QByteArray& r) { return QString::fromLatin1(r); };
             forms::RecordListStore store(setup);
             forms::StoreError error;
             QStringList lines;
             const bool ok = store.prepare(error) && store.load(lines, error);
             return Outcome{ok && (lines.isEmpty() || lines == QStringList{QString(12, QLatin1Char('r'))}),
                            error.description};
         },
         [](const TempBoard& b, const Outcome& o) { return o.ok && !b.exists(QStringLiteral("main/TWELVE.DAT")); }},
        // A line list's file is made empty when it is missing.
        {"line list", "main/LINES.LST", "one\r\n",
         {Spoil::Folder, Spoil::ShutFolder},
         nullptr,
         [](const TempBoard&) {
             forms::LineFile file(dataFile(BoardDir::Main, QStringLiteral("LINES.LST")));
             Outcome o;
             o.ok = file.prepare(o.said);
             return o;
         },
         [](const TempBoard& b, const Outcome& o) {
             return o.ok && b.exists(QStringLiteral("main/LINES.LST")) && b.read(QStringLiteral("main/LINES.LST")).isEmpty();
         }},
        // A new record 3 finds no file of its number to discard.
        {"numbered file of a new record", "dat/VOTE3.DAT", "answers",
         {Spoil::Folder, Spoil::ShutFolder, Spoil::Immutable},
         nullptr,
         [](const TempBoard&) {
             forms::NumberedFiles files({BoardDir::Dat, QStringLiteral("VOTE"), QStringLiteral(".DAT"), QStringLiteral("zelkvote")});
             Outcome o;
             o.ok = files.discard(3, o.said, true) && files.discard(3, o.said);
             return o;
         },
         [](const TempBoard&, const Outcome& o) { return o.ok; }},
        // A network without its NET.<n> is not offered for a compile.
        {"nodelist compile list", "dat/NET.1", "netdir=" + kRoot.toLatin1() + "/nl\r\n",
         {Spoil::Folder, Spoil::NoRights, Spoil::ShutFolder},
         [](const TempBoard& b) { b.write(QStringLiteral("nl/BBSLIST.001"), "list"); },
         [](const TempBoard&) {
             QStringList faults;
             const QList<net::CompilableNetwork> found = net::compilableNetworks({"1,1,Net,-,2,BBS,NONE,0"}, &faults);
             return Outcome{faults.isEmpty() && found.size() <= 1, faults.join(QLatin1Char('\n'))};
         },
         [](const TempBoard&, const Outcome& o) { return o.ok; }},
    };
}

QString reasonOf(Spoil s) {
    switch (s) {
    case Spoil::Folder: return QStringLiteral("Is a directory");
    case Spoil::NoRights:
    case Spoil::ShutFolder: return QStringLiteral("Permission denied");
    case Spoil::Immutable: return QStringLiteral("immutable");
    case Spoil::Missing: break;
    }
    return {};
}

// The board's files as the case expects them before its run: what the row
// set up, and the spoiled file (or the folder in its place).
std::map<QString, QByteArray> expectedBoard(const TempBoard& b, const Row& row, const QByteArray& content, Spoil spoil) {
    std::map<QString, QByteArray> files = boardFiles(b.root());
    if (spoil == Spoil::Folder)
        files[QLatin1String(row.file) + QLatin1Char('/')] = QByteArray();
    else
        files[QLatin1String(row.file)] = content;
    return files;
}

TEST(MissingOrUnreadable, MissingKeepsItsMeaningTheRestIsRefusedByNameAndChangesNothing) {
    const bool root = accounts::runningAsRoot();
    for (const Row& row : rows()) {
        std::vector<Spoil> spoils{Spoil::Missing};
        spoils.insert(spoils.end(), row.refused.begin(), row.refused.end());
        for (const Spoil spoil : spoils) {
            SCOPED_TRACE(std::string(row.name) + ", " + spoilName(spoil));
            ServerGlobalsGuard globals;
            TempBoard b;
            QByteArray content = row.content;
            content.replace(kRoot.toLatin1(), QFile::encodeName(b.root()));
            if (row.setUp) row.setUp(b);
            if (spoil == Spoil::Missing) {
                const Outcome o = row.run(b);
                EXPECT_TRUE(row.missingMeans(b, o)) << "ok " << o.ok << ": " << o.said.toStdString();
                continue;
            }
            const std::map<QString, QByteArray> before = expectedBoard(b, row, content, spoil);
            SpoiledFile spoiled(b, QLatin1String(row.file), content, spoil);
            if (!spoiled.ready()) {
                std::printf("[  SKIP    ] %s, %s: %s\n", row.name, spoilName(spoil), qPrintable(spoiled.why()));
                continue;
            }
            const QString name = spoiled.name();
            const QString reason = reasonOf(spoil);
            // The other account runs in a child and says how it went by its
            // status; the details go to the test's output.
            const auto judge = [&]() -> int {
                const Outcome o = row.run(b);
                const bool named = !o.ok && o.said.contains(name) && o.said.contains(reason);
                if (!named) std::fprintf(stderr, "ok %d, said \"%s\"\n", int(o.ok), qPrintable(o.said));
                return named ? 0 : 1;
            };
            if (spoilNeedsAccount(spoil) && root) {
                EXPECT_EQ(accounts::runAs(accounts::unprivileged(), judge), 0);
            } else {
                EXPECT_EQ(judge(), 0);
            }
            spoiled.release();
            EXPECT_EQ(boardFiles(b.root()), before) << "the board stays as it was";
        }
    }
}

}  // namespace
