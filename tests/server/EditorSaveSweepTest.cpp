// Every name an editor's save writes, with a stranger in its place. Each
// save of the editors' tables (tests/server/EditorSaves.h) is run once as a
// process of its own on a fresh board under strace, which lists every name
// it made, opened for writing, truncated or renamed onto; then, for each
// such name and each kind of stranger (a link to a file outside the board,
// a second name of that file, a link to nothing, a channel, a folder), the
// save runs again on a fresh board with the stranger laid there. The file
// outside is left as it was (a sysop's data file placed by a link gets what
// the board's file would get, through the link, as the README allows), the
// save finishes or is refused in one box naming the file, nothing is made
// where a link to nothing points, and no save hangs (a save still running
// at its limit is a fault; it must then end at SIGTERM within 5 s).
//
// The suite runs every name with the strangers taken in turn; with
// ZELK_WRITE_TABLE=all every name meets every stranger.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <csignal>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/posix/AtomicFile.h"
#include "shared/ui/Ui.h"
#include "tests/common/BoardPaths.h"
#include "tests/common/EnvScope.h"
#include "tests/common/Sanitizers.h"
#include "tests/common/ServerGlobalsGuard.h"
#include "tests/common/WrittenNames.h"
#include "tests/server/EditorSaves.h"

namespace {

// One save: what the board holds before it, and the save itself (run in
// the process the sweep starts, with the board as its own).
struct Save {
    QString name;
    std::function<void(TempBoard&)> prepare;
    std::function<void()> save;
};

const std::vector<Save>& saves() {
    static const std::vector<Save> all = [] {
        std::vector<Save> out;
        for (const editorsaves::SaveWindow& w : editorsaves::kWindows)
            out.push_back({QStringLiteral("window %1").arg(QLatin1String(w.name)), w.prepare, [&w] {
                               std::unique_ptr<QDialog> d = w.make();
                               d->show();
                               // A window that could not read its file closes
                               // as it is shown: nothing to press then.
                               QCoreApplication::processEvents();
                               if (!d->isVisible()) return;
                               if (auto* ok = d->findChild<QPushButton*>(QLatin1String(w.ok))) ok->click();
                           }});
        for (const editorsaves::Case& c : editorsaves::replacements()) {
            const std::map<QString, QByteArray> files = c.files;
            out.push_back({QStringLiteral("replace %1").arg(QLatin1String(c.name)),
                           [files](TempBoard& b) {
                               for (const auto& [rel, bytes] : files) b.write(rel, bytes);
                           },
                           c.act});
        }
        return out;
    }();
    return all;
}

const char* kBoardVariable = "ZELK_EDITOR_SAVE_BOARD";
const char* kSaveVariable = "ZELK_EDITOR_SAVE";
const QStringList kFolders = {"main", "script", "dat", "spare", "txt", "control", "temp", "db", "sysop", "fdx", "windows"};

// The save the sweep runs as a process: the board its variable names (laid
// out as a test board, its root drive C:, SYSPATHS.CFG naming its folders
// there as a board names them) taken as the board, the save named by the other run on it; each box it asked is said
// on a line of its own ("box: ..."). Skipped when no board is named.
TEST(EditorSaveOnABoard, TheNamedSave) {
    const QString root = qEnvironmentVariable(kBoardVariable);
    if (root.isEmpty()) GTEST_SKIP() << "run by EditorSaveSweep with a board named in " << kBoardVariable;
    const QString which = qEnvironmentVariable(kSaveVariable);
    const Save* save = nullptr;
    for (const Save& s : saves())
        if (s.name == which) save = &s;
    ASSERT_NE(save, nullptr) << "no save named " << which.toStdString();
    ServerGlobalsGuard globals;
    ProgramVersion = QStringLiteral("3.0.060711");
    // The windows are opened as their own tests open them: no box of the
    // channels' own on automatic node configuration.
    ServerConfig = defaultZelk32Cfg();
    if (which.startsWith(QLatin1String("window "))) ServerConfig.autoconfig = 0;
    EnvScope windir{"ZELK_WINDIR"}, drive{"ZELK_DRIVE_C"};
    windir.set(QFile::encodeName(root + QStringLiteral("/windows")));
    drive.set(QFile::encodeName(root));
    SysPaths = boardSysPaths(QStringLiteral("C:\\"));
    MainConfig = MainCfg{};
    ASSERT_TRUE(QDir::setCurrent(root + QStringLiteral("/main")));
    plat::Clock::setFixed(testNow());
    ui::Script script;
    save->save();
    for (const ui::Asked& a : script.asked)
        std::printf("box: %s\n", qPrintable(QString(a.text).replace(QLatin1Char('\n'), QLatin1String(" / "))));
    std::fflush(stdout);
}

using Files = QMap<QString, QByteArray>;

QString hostOf(const QString& root, const QString& rel) { return root + QLatin1Char('/') + rel; }

// A fresh board at `root` holding `files`, SYSPATHS.CFG naming its folders
// on drive C: (the board's root).
bool makeBoard(const QString& root, const Files& files) {
    for (const QString& f : kFolders)
        if (!QDir().mkpath(hostOf(root, f))) return false;
    Files all = files;
    all.insert(QStringLiteral("main/SYSPATHS.CFG"), rec::encodeRecord(boardSysPaths(QStringLiteral("C:\\"))));
    for (auto it = all.begin(); it != all.end(); ++it) {
        QDir().mkpath(QFileInfo(hostOf(root, it.key())).path());
        QFile f(hostOf(root, it.key()));
        if (!f.open(QIODevice::WriteOnly) || f.write(it.value()) != it.value().size() || !f.flush()) return false;
    }
    return true;
}

faults::Job saveJob(const QString& root, const QString& save) {
    faults::Job job;
    job.program = QCoreApplication::applicationFilePath();
    job.args = {QStringLiteral("--gtest_filter=EditorSaveOnABoard.TheNamedSave")};
    job.workDir = root;
    job.env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    job.env.insert(QLatin1String(kBoardVariable), root);
    job.env.insert(QLatin1String(kSaveVariable), save);
    job.timeoutMs = 20000 * sanitizers::kSlowdown;
    return job;
}

struct Ran {
    bool ended = false;     // of itself, within the limit
    bool termed = false;    // still running at the limit, it ended at SIGTERM within 5 s
    QStringList boxes;
    QByteArray output;
};

// The save run as a process with its time limit.
Ran runSave(const faults::Job& job) {
    QProcess p;
    p.setProcessEnvironment(job.env);
    p.setWorkingDirectory(job.workDir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(job.program, job.args);
    Ran ran;
    if (!p.waitForStarted(job.timeoutMs)) return ran;
    ran.ended = p.waitForFinished(job.timeoutMs);
    if (!ran.ended) {
        ::kill(pid_t(p.processId()), SIGTERM);
        ran.termed = p.waitForFinished(5000);
        if (!ran.termed) {
            p.kill();
            p.waitForFinished(5000);
        }
    }
    ran.output = p.readAll();
    for (const QByteArray& line : ran.output.split('\n'))
        if (line.startsWith("box: ")) ran.boxes << QString::fromUtf8(line.mid(5));
    return ran;
}

// A name of the programs' own: a temporary, a swap file, a kept copy.
bool ownName(const QString& rel) { return rel.contains(QLatin1String(".~zk32~"), Qt::CaseInsensitive); }

struct Row {
    const Save* save = nullptr;
    QString rel;  // the name, below the board's root
    written::Stand stand = written::Stand::Symlink;
};

struct Traced {
    Files before;      // the board before the save
    Files after;       // the board after a plain save
    QStringList names; // every name the save wrote, below the board's root
    QStringList fresh; // of those, the fresh temporaries (a new unique name each run)
    QString fault;     // why it could not be traced, or the plain save failed
};

class EditorSaveSweep : public ::testing::Test {
protected:
    // Runs `work(i)` for i in [0, n), a few at a time.
    template <class F>
    static void inTurn(int n, F work) {
        std::atomic<int> next{0};
        const int threads = std::max(2, std::min(6, int(std::thread::hardware_concurrency()) / 2));
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                for (int i = next++; i < n; i = next++) work(i);
            });
        for (std::thread& t : pool) t.join();
    }

    // Short: a board's folders must fit the fields of its SYSPATHS.CFG.
    QTemporaryDir scratch_{QDir::tempPath() + QStringLiteral("/es-XXXXXX")};
};

TEST_F(EditorSaveSweep, EveryNameASaveWritesWithAStrangerInItsPlace) {
    if (const QString why = faults::unavailable(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(scratch_.isValid());
    const bool whole = qEnvironmentVariable("ZELK_WRITE_TABLE") == QLatin1String("all");
    QElapsedTimer took;
    took.start();

    // Each save's board, as its tables lay it out.
    const std::vector<Save>& all = saves();
    std::vector<Traced> traced(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        TempBoard b;
        QDir(b.root()).mkdir(QStringLiteral("windows"));
        all[i].prepare(b);
        traced[i].before = faults::snapshot(b.root(), {QStringLiteral("main/SYSPATHS\\.CFG")});
    }

    // Each save once plainly (what it leaves) and once under the trace (the
    // names it writes).
    inTurn(int(all.size()), [&](int i) {
        Traced& t = traced[size_t(i)];
        const QString plain = scratch_.filePath(QStringLiteral("p%1").arg(i));
        const QString trace = scratch_.filePath(QStringLiteral("t%1").arg(i));
        if (!makeBoard(plain, t.before) || !makeBoard(trace, t.before)) {
            t.fault = QStringLiteral("cannot lay out the board");
            return;
        }
        const Ran ran = runSave(saveJob(plain, all[size_t(i)].name));
        t.after = faults::snapshot(plain, {QStringLiteral("main/SYSPATHS\\.CFG")});
        if (!ran.ended || !ran.boxes.isEmpty()) {
            t.fault = QStringLiteral("the plain save did not end well: %1").arg(QString::fromUtf8(ran.output.right(2000)));
            return;
        }
        QString why;
        const QList<written::Name> names = written::namesWritten(saveJob(trace, all[size_t(i)].name), trace, &why);
        if (names.isEmpty() && !why.startsWith(QLatin1String("the job wrote no name")))
            t.fault = QStringLiteral("no names traced: %1; the plain save said: %2")
                          .arg(why, QString::fromUtf8(ran.output.right(1500)));
        for (const written::Name& n : names) {
            if (n.folder || n.path == trace) continue;
            const QString rel = n.path.mid(trace.size() + 1);
            if (rel == QLatin1String("main/SYSPATHS.CFG")) continue;
            if (plat::posix::isReplacementTemporary(QFile::encodeName(QFileInfo(rel).fileName()).toStdString()))
                t.fresh << rel;
            else if (!t.names.contains(rel))
                t.names << rel;
        }
    });

    std::vector<Row> rows;
    int names = 0, fresh = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_TRUE(traced[i].fault.isEmpty()) << all[i].name.toStdString() << ": " << traced[i].fault.toStdString();
        fresh += int(traced[i].fresh.size());
        for (const QString& rel : traced[i].names) {
            const int k = names++;
            const int count = int(std::size(written::kStands));
            for (int s = 0; s < count; ++s)
                if (whole || s == k % count) rows.push_back({&all[i], rel, written::kStands[s]});
        }
    }
    ASSERT_FALSE(rows.empty());

    std::vector<QString> failures(rows.size());
    inTurn(int(rows.size()), [&](int r) {
        const Row& row = rows[size_t(r)];
        const Traced& t = traced[size_t(row.save - all.data())];
        const QString root = scratch_.filePath(QStringLiteral("r%1").arg(r));
        const QString outsideDir = scratch_.filePath(QStringLiteral("o%1").arg(r));
        const QString outside = outsideDir + QStringLiteral("/OUTSIDE");
        const QByteArray outsideWas = t.before.value(row.rel, QByteArrayLiteral("a file outside the board\r\n"));
        QString why;
        QDir().mkpath(outsideDir);
        QFile o(outside);
        if (!makeBoard(root, t.before) || !o.open(QIODevice::WriteOnly) || o.write(outsideWas) != outsideWas.size() ||
            !o.flush()) {
            failures[size_t(r)] = QStringLiteral("cannot lay out the board");
            return;
        }
        o.close();
        if (!written::lay(row.stand, hostOf(root, row.rel), outside, &why)) {
            failures[size_t(r)] = why;
            return;
        }
        const Ran ran = runSave(saveJob(root, row.save->name));
        QStringList wrong;
        if (!ran.ended)
            wrong << (ran.termed ? QStringLiteral("it hung (it ended at SIGTERM)")
                                 : QStringLiteral("it hung, and SIGTERM did not end it within 5 s"));
        QFile now(outside);
        const QByteArray outsideNow = QFileInfo(outside).isFile() && now.open(QIODevice::ReadOnly) ? now.readAll() : QByteArray("(gone)");
        const QStringList outsideLeft = QDir(outsideDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        if (outsideLeft != QStringList{QStringLiteral("OUTSIDE")})
            wrong << QStringLiteral("outside the board now: %1").arg(outsideLeft.join(QLatin1Char(' ')));
        for (const QString& box : ran.boxes)
            if (box.contains(root)) wrong << QStringLiteral("a box names a host path: %1").arg(box);
        const QString file = QFileInfo(row.rel).fileName();
        const QString board = hostOf(root, row.rel);
        // Refused in one line naming the file: the box of each step the
        // sysop took that names it, or, where the window says no more than
        // the step it gives up, the error log's line.
        QStringList logged;
        if (const QString log = hostOf(root, QStringLiteral("main/Z32ERROR.LOG")); QFileInfo(log).isFile()) {
            QFile f(log);
            if (f.open(QIODevice::ReadOnly))
                logged = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        }
        const auto names = [&file](const QString& line) { return line.contains(file, Qt::CaseInsensitive); };
        const bool named = !ran.boxes.isEmpty() && (std::all_of(ran.boxes.begin(), ran.boxes.end(), names) ||
                                                    (ran.boxes.size() == 1 && std::any_of(logged.begin(), logged.end(), names)));
        const bool kept = t.after.contains(row.rel);  // the plain save leaves a file at the name
        const QByteArray saved = t.after.value(row.rel);
        const bool linked = row.stand == written::Stand::Symlink || row.stand == written::Stand::SecondName;
        QFile atName(board);
        const QByteArray boardNow = QFileInfo(board).isFile() && atName.open(QIODevice::ReadOnly) ? atName.readAll()
                                                                                             : QByteArray("(none)");
        const bool made = !t.before.contains(row.rel);
        const bool keeps = ran.boxes.size() == 1 && ran.boxes[0].contains(QLatin1String("Cannot keep")) && names(ran.boxes[0]);  // the save makes it where none is
        if (ownName(row.rel) || !kept) {
            // Ours, or a name the save takes away: whatever stands there
            // goes as itself, or the save is refused.
            if (outsideNow != outsideWas) wrong << QStringLiteral("the file outside changed");
            if (ran.boxes.size() > 1) wrong << QStringLiteral("%1 boxes: %2").arg(ran.boxes.size()).arg(ran.boxes.join(" | "));
        } else if (row.rel.endsWith(QLatin1String(".LOG"), Qt::CaseInsensitive)) {
            // A log kept elsewhere by a link is added to through it; one
            // that cannot be written is said once, never a box.
            const QByteArray was = t.before.value(row.rel);
            const QByteArray added = saved.startsWith(was) ? saved.mid(was.size()) : saved;
            if (outsideNow != (linked ? outsideWas + added : outsideWas))
                wrong << QStringLiteral("the file outside is not the log as the save leaves it");
            if (!ran.boxes.isEmpty()) wrong << QStringLiteral("a box for the log: %1").arg(ran.boxes.join(" | "));
        } else if (linked && !keeps) {
            // The sysop's data file: a link stays and the file it leads to
            // is saved; a second name is saved at the board's name, the
            // other name sharing the file written in place or keeping the
            // file it had where the save replaces it whole.
            // A file the save makes only where none is stays as it is.
            if (row.stand == written::Stand::Symlink && outsideNow != saved && !(made && outsideNow == outsideWas))
                wrong << QStringLiteral("the file the link leads to was not saved through it");
            if (row.stand == written::Stand::Symlink && !QFileInfo(board).isSymLink())
                wrong << QStringLiteral("the link did not stay");
            if (row.stand == written::Stand::SecondName &&
                ((boardNow != saved && !(made && boardNow == outsideWas)) || (outsideNow != outsideWas && outsideNow != saved)))
                wrong << QStringLiteral("the board's file was not saved, or the other name holds neither file");
            if (!ran.boxes.isEmpty()) wrong << QStringLiteral("refused: %1").arg(ran.boxes.join(" | "));
        } else if (linked) {
            // A step of a list that keeps its files by a second name
            // refuses a link at one of them: nothing is changed.
            if (outsideNow != outsideWas) wrong << QStringLiteral("the file outside changed");
            if (!keeps) wrong << QStringLiteral("not refused in one box naming %1 (%2)").arg(file, ran.boxes.join(" | "));
        } else {
            // A link to nothing, a channel or a folder at the sysop's file:
            // refused in one box naming it.
            if (outsideNow != outsideWas) wrong << QStringLiteral("the file outside changed");
            if (!named && !(ran.boxes.isEmpty() && std::any_of(logged.begin(), logged.end(), names)))
                wrong << QStringLiteral("not refused in one line naming %1 (%2)").arg(file, ran.boxes.join(" | "));
        }
        if (row.stand == written::Stand::Folder && !QFileInfo(board).isDir()) wrong << QStringLiteral("the folder went");
        if (!wrong.isEmpty())
            failures[size_t(r)] = wrong.join(QStringLiteral("; ")) + QStringLiteral("\n    said: ") +
                                  QString::fromUtf8(ran.output.right(600)).simplified();
        QDir(root).removeRecursively();
        QDir(outsideDir).removeRecursively();
    });

    int failed = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (failures[r].isEmpty()) continue;
        ++failed;
        ADD_FAILURE() << rows[r].save->name.toStdString() << ", " << rows[r].rel.toStdString() << " holding "
                      << written::standName(rows[r].stand) << ": " << failures[r].toStdString();
    }
    std::printf("editor saves: %zu saves, %d names (%d fresh temporaries besides), %zu rows, %d failed, %.1f s\n",
                all.size(), names, fresh, rows.size(), failed, double(took.elapsed()) / 1000.0);
}

}  // namespace
