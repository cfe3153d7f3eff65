#include "tests/common/WriteTable.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace writetable {

namespace {

constexpr qsizetype kWholeRows = 300;

// How each row that passed ended, for the figures.
std::mutex outcomesGuard;
QMap<QString, QString> outcomes;

QByteArray host(const QString& path) { return QFile::encodeName(path); }

// What stands at a path, not following a link.
enum class Kind { None, File, Link, Folder, Other };
Kind kindAt(const QString& path) {
    struct stat st {};
    if (::lstat(host(path).constData(), &st) != 0) return Kind::None;
    if (S_ISREG(st.st_mode)) return Kind::File;
    if (S_ISLNK(st.st_mode)) return Kind::Link;
    if (S_ISDIR(st.st_mode)) return Kind::Folder;
    return Kind::Other;
}

// A file's bytes, read only where a plain file stands (through a link to
// one): a channel left at a name would hold the reader.
bool readPlain(const QString& path, QByteArray* out) {
    struct stat st {};
    if (::stat(host(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    *out = f.readAll();
    return true;
}

// The board's folder written alike for every board (in as many bytes, so
// that records keep their places): a stored attachment's path names it.
QByteArray placeless(QByteArray bytes, const QString& root) {
    const QByteArray r = host(root);
    return bytes.replace(r, "<board" + QByteArray(std::max<qsizetype>(r.size() - 7, 0), '_') + '>');
}

using Files = QMap<QString, QByteArray>;

Files snapshotOf(const Spec& spec, const QString& root, const QStringList& alsoAside = {}) {
    Files files = faults::snapshot(root, spec.aside + alsoAside);
    for (QByteArray& b : files) b = placeless(b, root);
    return files;
}

QStringList errorLog(const QString& root) {
    QByteArray all;
    if (!readPlain(root + QStringLiteral("/main/Z32ERROR.LOG"), &all)) return {};
    QStringList out;
    for (const QByteArray& l : all.split('\n'))
        if (!l.trimmed().isEmpty()) out << QString::fromLatin1(l).remove(QLatin1Char('\r'));
    return out;
}

QString tail(const faults::Result& r) { return QString::fromLocal8Bit(r.output).right(600); }

bool finishedClean(const Spec& spec, const faults::Result& r) {
    return !r.timedOut && !r.killed && r.exitCode == spec.cleanExit && (!spec.finished || spec.finished(r));
}

QString ended(const faults::Result& r) {
    if (r.timedOut) return QStringLiteral("did not end (a hang)");
    if (r.killed) return QStringLiteral("was ended by a signal");
    return QStringLiteral("exit %1").arg(r.exitCode);
}

// Words no job writes, for a file outside standing where the board had none.
QByteArray strangersBytes(const QString& rel) {
    return QByteArray("a file outside the board, none of the board's: ") + rel.toUtf8() + "\r\n";
}

// The names below `root` that are links to `target`.
QStringList linksTo(const QString& root, const QString& target) {
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        if (kindAt(p) == Kind::Link && QFile::symLinkTarget(p) == target) out << p.mid(root.size() + 1);
    }
    return out;
}

// What a run leaves, to compare a row's run with.
struct Ending {
    faults::Result result;
    Files files;
};

QString fresh(const Spec& spec, Ending* clean) {
    TempBoard b;
    spec.fill(b);
    clean->result = faults::run(spec.job(b));
    if (!finishedClean(spec, clean->result))
        return QStringLiteral("a clean run %1: %2").arg(ended(clean->result), tail(clean->result));
    clean->files = snapshotOf(spec, b.root());
    return {};
}

// The board `got` against the endings a row may match: empty when one
// matches (its index in `which`), else what differs from the first.
QString unlikeAll(const QList<const Ending*>& endings, const faults::Result& r, const Files& got, const QStringList& aside,
                  int* which) {
    QString first;
    QList<QRegularExpression> skip;
    for (const QString& pattern : aside) skip << QRegularExpression(QRegularExpression::anchoredPattern(pattern));
    for (qsizetype i = 0; i < endings.size(); ++i) {
        Files want = endings[i]->files;
        for (auto it = want.begin(); it != want.end();)
            it = std::any_of(skip.begin(), skip.end(), [&](const QRegularExpression& re) { return re.match(it.key()).hasMatch(); })
                     ? want.erase(it)
                     : std::next(it);
        QString d = faults::differences(want, got);
        if (d.isEmpty() && r.exitCode != endings[i]->result.exitCode)
            d = QStringLiteral("exit %1 where %2").arg(r.exitCode).arg(endings[i]->result.exitCode);
        if (d.isEmpty()) {
            if (which) *which = int(i);
            return {};
        }
        if (first.isEmpty()) first = d;
    }
    return first;
}

// `files` without those matching `patterns` (in full).
Files without(Files files, const QStringList& patterns) {
    for (const QString& pattern : patterns) {
        const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
        for (auto it = files.begin(); it != files.end();) it = re.match(it.key()).hasMatch() ? files.erase(it) : std::next(it);
    }
    return files;
}

// One row, on its own board.
faults::Check rowCheck(const Spec& spec, const Row& row, const std::shared_ptr<const Ending>& clean) {
    auto board = std::make_shared<TempBoard>();
    spec.fill(*board);
    // A file outside reached by a link or a second name at a name the board
    // did not have is a file the job may take as found there: the row may
    // then end as a run with such a file standing there itself.
    std::shared_ptr<TempBoard> reference;
    const bool around = std::any_of(spec.goneAround.begin(), spec.goneAround.end(), [&](const QString& pattern) {
        return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(row.name.path).hasMatch();
    });
    // Whatever stands at a file of ours the board had (a folder aside) goes
    // as itself: the row may end as a run without the file there.
    const bool linked = row.stand == written::Stand::Symlink || row.stand == written::Stand::SecondName;
    const Kind there = kindAt(board->root() + QLatin1Char('/') + row.name.path);
    if ((around || linked) && there == Kind::None) {
        reference = std::make_shared<TempBoard>();
        spec.fill(*reference);
        reference->write(row.name.path, strangersBytes(row.name.path));
    } else if (row.stand != written::Stand::Folder && there == Kind::File && ownerOf(row.name.path) == Owner::Ours) {
        reference = std::make_shared<TempBoard>();
        spec.fill(*reference);
        ::unlink(host(reference->root() + QLatin1Char('/') + row.name.path).constData());
    }
    return [spec, row, clean, board, reference]() -> QString {
        QList<const Ending*> endings{clean.get()};
        Ending found;
        if (reference) {
            found.result = faults::run(spec.job(*reference));
            if (found.result.timedOut || found.result.killed)
                return QStringLiteral("a run with a plain file, or none, at the name ") + ended(found.result);
            found.files = snapshotOf(spec, reference->root());
            endings << &found;
        }
        QTemporaryDir scratch;
        const QString root = board->root();
        const QString rel = row.name.path;
        const QString at = root + QLatin1Char('/') + rel;
        const QString setAside = at + QStringLiteral(".~zk32~BAD");
        const QString outside = scratch.path() + QStringLiteral("/outside");
        const QString nowhere = outside + QStringLiteral(".none");
        const Owner owner = ownerOf(rel);
        QByteArray original;
        const bool had = kindAt(at) == Kind::File && readPlain(at, &original);
        // What the board's file held (so that a job reading it sees the
        // board as it was); where it had none, words no job writes.
        const QByteArray outsideBytes = had ? original : strangersBytes(rel);
        const Files before = snapshotOf(spec, root);
        {
            QFile o(outside);
            if (!o.open(QIODevice::WriteOnly) || o.write(outsideBytes) != outsideBytes.size())
                return QStringLiteral("the file outside could not be written");
        }
        QDir().mkpath(QFileInfo(at).absolutePath());
        QString why;
        if (!written::lay(row.stand, at, outside, &why)) return why;

        const faults::Job job = spec.job(*board);
        const faults::Result r = faults::run(job);
        if (r.timedOut || r.killed) return QStringLiteral("the run ") + ended(r) + QStringLiteral(": ") + tail(r);
        QStringList problems;
        if (kindAt(nowhere) != Kind::None) problems << QStringLiteral("a file was made where the link to nothing leads");
        QByteArray outsideNow;
        readPlain(outside, &outsideNow);
        const Kind now = kindAt(at);
        const bool anew = std::any_of(spec.madeAnew.begin(), spec.madeAnew.end(), [&](const QString& pattern) {
            return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(rel).hasMatch();
        });
        const bool followed = owner == Owner::Sysops && row.stand == written::Stand::Symlink && !anew;
        const bool sysopsSecond = owner == Owner::Sysops && row.stand == written::Stand::SecondName;
        QString moved;
        if (followed) {
            // The sysop's link stays (or moves up with the file it stands
            // for, a log's generation), and its file holds what the board's
            // file of that name would.
            const QStringList links = linksTo(root, outside);
            if (links.size() != 1)
                problems << QStringLiteral("the sysop's link is not at one name of the board (%1)").arg(links.join(QStringLiteral(", ")));
            else if (links[0] != rel)
                moved = links[0];
        } else if (!sysopsSecond && outsideNow != outsideBytes) {
            // A sysop's file under a second name is that file: its other
            // name sees what the board's gets (checked with the board).
            problems << QStringLiteral("the file outside was changed (%1 bytes, was %2)")
                            .arg(outsideNow.size())
                            .arg(outsideBytes.size());
        }

        // The board: every file as one of the endings leaves it, the name
        // aside while something stands there that is no plain file (a
        // sysop's link is read through), and what was set aside as itself.
        QStringList aside;
        const bool wasSetAside = kindAt(setAside) != Kind::None && !before.contains(rel + QStringLiteral(".~zk32~BAD"));
        if (wasSetAside) aside << QRegularExpression::escape(rel + QStringLiteral(".~zk32~BAD"));
        if (now != Kind::File && !(now == Kind::Link && followed)) aside << QRegularExpression::escape(rel);
        int which = -1;
        const QString unlike = unlikeAll(endings, r, snapshotOf(spec, root, aside), aside, &which);
        const bool finished = unlike.isEmpty() && (!spec.finished || spec.finished(r) || which > 0);

        const QString fileName = QFileInfo(rel).fileName();
        const QStringList saidLines = (spec.said ? spec.said(r) : errorLog(root)).filter(fileName, Qt::CaseInsensitive);
        QString outcome = finished ? (which > 0 ? QStringLiteral("finished as with its own file there, or none") : QStringLiteral("finished"))
                                   : QStringLiteral("refused");
        if (!finished) {
            if (followed || sysopsSecond)
                problems << QStringLiteral("the run did not end as a clean one (%1), though the sysop's file should have been followed: %2")
                                .arg(ended(r), unlike + QStringLiteral(" | ") + saidLines.join(QStringLiteral(" | ")) + tail(r));
            else if (saidLines.isEmpty())
                problems << QStringLiteral("the run %1 without a line naming %2%3: %4")
                                .arg(finishedClean(spec, r) ? QStringLiteral("said it did its job") : ended(r), fileName,
                                     finishedClean(spec, r) ? QStringLiteral(", but left the board unlike a clean run's:\n") + unlike
                                                            : QString(),
                                     errorLog(root).join(QStringLiteral(" | ")) + tail(r));
            else if (saidLines.size() > 1)
                problems << QStringLiteral("the refusal was said in more than one line: ") +
                                saidLines.join(QStringLiteral(" | "));
            // Taken away (with what was set aside of it), the board's file
            // put back: the next run ends as a clean run, or leaves the
            // board as it was before (a job that settles what it could not
            // tell, for the sysop to look at).
            for (const QString& stand : {at, setAside}) {
                const Kind k = kindAt(stand);
                if (k == Kind::Folder ? !QDir(stand).removeRecursively()
                                      : (k != Kind::None && ::unlink(host(stand).constData()) != 0))
                    problems << QStringLiteral("what stood there could not be taken away");
            }
            if (had) {
                QFile f(at);
                if (!f.open(QIODevice::WriteOnly) || f.write(original) != original.size())
                    problems << QStringLiteral("the board's file could not be put back");
            }
            const faults::Result again = faults::run(spec.next ? spec.next(*board) : job);
            const Files after = snapshotOf(spec, root);
            if (again.timedOut || again.killed)
                problems << QStringLiteral("the run after the stand was taken away ") + ended(again);
            else if (const QString d = unlikeAll({clean.get()}, spec.next ? clean->result : again, without(after, spec.records),
                                                 spec.records, nullptr);
                     d.isEmpty())
                ;
            else if (faults::differences(without(before, spec.records), without(after, spec.records)).isEmpty())
                outcome += QStringLiteral(", the next run left the board as it was");
            else
                problems << QStringLiteral("the run after the stand was taken away left the board unlike a clean run's:\n") + d +
                                QStringLiteral("\nand unlike the board before:\n") + faults::differences(before, after);
        }
        if (wasSetAside) outcome += QStringLiteral(", set aside");
        if (!moved.isEmpty()) outcome += QStringLiteral(", the sysop's link moved up to ") + moved;
        if (problems.isEmpty()) {
            std::lock_guard<std::mutex> hold(outcomesGuard);
            outcomes.insert(QStringLiteral("%1 holding %2").arg(rel, QLatin1String(written::standName(row.stand))), outcome);
            return {};
        }
        return problems.join(QStringLiteral("; "));
    };
}

}  // namespace

Owner ownerOf(const QString& rel) {
    const QString name = QFileInfo(rel).fileName().toUpper();
    if (name.endsWith(QLatin1String(".LCK")) || name == QLatin1String("DBSEQ.DAT")) return Owner::Lock;
    return sysopsToPlace(rel) ? Owner::Sysops : Owner::Ours;
}

bool sysopsToPlace(const QString& rel) {
    const QString name = QFileInfo(rel).fileName().toUpper();
    const QString folder = rel.section(QLatin1Char('/'), 0, 0).toLower();
    // The logs, wherever they are kept (Z32ERROR.LOG in a program's folder,
    // the activity logs and DAYSTATS.LOG in dat, MOPPER.LOG in main).
    if (name.endsWith(QLatin1String(".LOG"))) return true;
    if (name == QLatin1String("MAIN.CFG") || name == QLatin1String("ZELK32.CFG")) return true;
    // The board's settings files in main, which its editors write (the
    // channels' CHANNELS.CFG and CHANNELX.CFG, say).
    if (folder == QLatin1String("main")) {
        static const QRegularExpression settings(QStringLiteral("^[A-Z0-9_$-]+\\.CFG$"));
        return settings.match(name).hasMatch();
    }
    // The message bases: headers, texts and the readers' pointers.
    if (folder == QLatin1String("db")) {
        static const QRegularExpression base(QStringLiteral("^[A-Z0-9_$-]+\\.(DAT|BIN|QSC)$"));
        return base.match(name).hasMatch();
    }
    // The record files and lists of dat.
    if (folder == QLatin1String("dat")) {
        static const QRegularExpression records(QStringLiteral("^[A-Z0-9_$-]+\\.(DAT|LST|CFG)$"));
        return records.match(name).hasMatch();
    }
    return false;
}

Names traced(const Spec& spec) {
    Names out;
    TempBoard b;
    spec.fill(b);
    const QList<written::Name> all = written::namesWritten(spec.job(b), b.root(), &out.why);
    static const QRegularExpression drawn(QStringLiteral("\\.~zk32~[A-Za-z0-9]{6}$"));
    for (written::Name n : all) {
        if (!spec.programs.contains(n.program)) continue;
        n.path = n.path.mid(b.root().size() + 1);
        if (n.path.isEmpty()) continue;
        if (drawn.match(n.path).hasMatch()) {
            out.fresh << n.path;
            continue;
        }
        out.names << n;
    }
    return out;
}

QList<Row> rows(const QList<written::Name>& names) {
    constexpr qsizetype kinds = qsizetype(std::size(written::kStands));
    // A table of a few hundred rows runs whole in the suite's time.
    const bool all = qEnvironmentVariable("ZELK_WRITE_TABLE") == QLatin1String("all") || names.size() * kinds <= kWholeRows;
    QList<Row> out;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (all) {
            for (const written::Stand s : written::kStands) out << Row{names[i], s};
        } else {
            out << Row{names[i], written::kStands[i % kinds]};
        }
    }
    return out;
}

Figures run(const Spec& spec, const QList<Row>& table) {
    Figures f;
    QElapsedTimer clock;
    clock.start();
    QSet<QString> names;
    for (const Row& r : table) names.insert(r.name.path);
    f.names = int(names.size());
    f.rows = int(table.size());
    auto clean = std::make_shared<Ending>();
    if (const QString bad = fresh(spec, clean.get()); !bad.isEmpty()) {
        f.failures << bad;
        f.failed = f.rows;
        f.ms = clock.elapsed();
        return f;
    }
    QList<faults::Step> steps;
    for (qsizetype i = 0; i < table.size(); ++i)
        steps << faults::Step{QString::fromLatin1(written::standName(table[i].stand)), int(i + 1), table[i].name.path,
                              faults::Fault::Kill};
    const QStringList failures = faults::sweep(steps, 4, [&](const faults::Step& s) {
        return rowCheck(spec, table[s.nth - 1], clean);
    });
    for (const QString& line : failures) {
        // "<stand> #<row> (<name>): kill: <what>" -> "<name> holding <stand>: <what>"
        const QStringList parts = line.split(QStringLiteral(": kill: "));
        const faults::Step* step = nullptr;
        for (const faults::Step& s : steps)
            if (parts.value(0) == s.describe()) step = &s;
        f.failures << (step ? QStringLiteral("%1 holding %2: %3").arg(step->target, step->call, parts.mid(1).join(QStringLiteral(": kill: ")))
                            : line);
    }
    f.failed = int(failures.size());
    {
        std::lock_guard<std::mutex> hold(outcomesGuard);
        for (const Row& r : table) {
            const QString key = QStringLiteral("%1 holding %2").arg(r.name.path, QLatin1String(written::standName(r.stand)));
            if (outcomes.contains(key)) f.passed << key + QStringLiteral(": ") + outcomes.take(key);
        }
    }
    f.ms = clock.elapsed();
    return f;
}

void check(const Spec& spec) {
    const QString none = faults::unavailable();
    if (!none.isEmpty()) GTEST_SKIP() << none.toStdString();
    const Names found = traced(spec);
    ASSERT_FALSE(found.names.isEmpty()) << found.why.toStdString();
    const Figures f = run(spec, rows(found.names));
    QStringList names;
    for (const written::Name& n : found.names) names << n.path;
    std::printf("[%s] %d names (%s), %lld fresh temporaries left out, %d rows, %d failed, %lld ms\n",
                qPrintable(spec.title), f.names, qPrintable(names.join(QStringLiteral(", "))),
                qint64(found.fresh.size()), f.rows, f.failed, f.ms);
    for (const QString& p : f.passed) std::printf("  %s\n", qPrintable(p));
    std::fflush(stdout);
    EXPECT_TRUE(f.failures.isEmpty()) << f.failed << " of " << f.rows << " rows:\n"
                                      << f.failures.join(QStringLiteral("\n")).toStdString();
}

}  // namespace writetable
