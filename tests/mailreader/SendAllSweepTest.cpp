// Ferro's send to all users, with an attachment, as a process, with a kill,
// a full disk or a failed write at its calls on the board's files; then each
// next holder in a run of its own on the board the fault left: Ferro's start,
// Ferro's next single send, Mopper's start and ZELK32's start. Once the
// holder has run, every matching user has the message exactly once (or,
// when the send failed before its first message and said so, nobody has
// it), the sender's e-mails and the statistics' e-mail counters are raised
// once per message, nothing of the job is left, and every other file is as
// an uninterrupted send leaves it. No run leaves some users with the message
// and others without.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "cleaner/Startup.h"
#include "mailreader/FerroStartup.h"
#include "mailreader/SendMail.h"
#include "msgbase/MessageHeader.h"
#include "msgbase/SendJob.h"
#include "platform/Clock.h"
#include "server/core/PackCheck.h"
#include "shared/RecordsCore.h"
#include "shared/ui/Ui.h"
#include "tests/common/CleanerFixture.h"
#include "tests/common/FaultSweep.h"
#include "tests/mailreader/SendMailBoard.h"

using fixture::Msg;

namespace {

// Lock files are empty and every holder may make them; the on-line notice
// is not part of the job (a send cut short may not have given it).
const QStringList kAside = {"main/Z32ERROR\\.LOG", "main/SYSPATHS\\.CFG", ".*\\.LCK", "control/IN[0-9]+\\.QUE"};

const QStringList kCalls = {"write",  "pwrite64", "rename",   "renameat2", "unlink", "unlinkat",
                            "rmdir",  "mkdir",    "mkdirat",  "fsync",     "fdatasync", "ftruncate"};

const char* const kExpression = "all users > 20";
const QString kSubject = QStringLiteral("To all of you");

// Whose mail box gets the message: user 5's goes to 9; user 6's goes over
// FidoNet, as one entry of SPOOL.NET.
const QList<qint32> kRecipients = {1, 4, 9, 8, 10, 12};
constexpr qint32 kOverTheNetwork = 6;

QString messageText() {
    QString text;
    for (int i = 0; text.size() < 2000; ++i) text += QStringLiteral("line %1 of the notice to all\r\n").arg(i);
    return text;
}

enum class Holder { FerroStart, NextSend, MopperStart, ServerStart };
const Holder kHolders[] = {Holder::FerroStart, Holder::NextSend, Holder::MopperStart, Holder::ServerStart};

const char* nameOf(Holder h) {
    switch (h) {
        case Holder::FerroStart: return "Ferro's start";
        case Holder::NextSend: return "Ferro's next send";
        case Holder::MopperStart: return "Mopper's start";
        case Holder::ServerStart: return "ZELK32's start";
    }
    return "";
}

struct Case {
    const char* name;
    QList<faults::Fault> faults;
    // Another node raises the sender's totalemails and the statistics'
    // e-mail counters between the fault and the finish.
    bool othersRaise = false;
    // The most calls swept (each with every fault and every holder).
    int calls = 0;
};

void fillBoard(const TempBoard& b) { sendfix::fillSendAllBoard(b); }

// Another node's raise of the counters the send raises: the sender's
// totalemails (user 1) and STATKORB.DAT's two e-mail counters.
void raiseAsAnotherNode(const QString& root) {
    const auto bump = [&](const QString& rel, qint64 at) {
        QFile f(root + QLatin1Char('/') + rel);
        if (!f.open(QIODevice::ReadWrite) || f.size() < at + 4 || !f.seek(at)) return;
        QByteArray n = f.read(4);
        qToLittleEndian<qint32>(qFromLittleEndian<qint32>(n.constData()) + 1, n.data());
        f.seek(at);
        f.write(n);
    };
    bump(QStringLiteral("dat/USERFILE.DAT"), 842);
    bump(QStringLiteral("dat/STATKORB.DAT"), 68);
    bump(QStringLiteral("dat/STATKORB.DAT"), 72);
}

// Seven recipients go in batches of three, as a large board's send goes in
// many: the record is written between batches, and the last is a short one.
const char* const kBatch = "3";

faults::Job helper(const QString& root, const char* test) {
    faults::Job j;
    j.program = QCoreApplication::applicationFilePath();
    j.args = {"--gtest_also_run_disabled_tests", QStringLiteral("--gtest_filter=SendAllSweepHelper.") + test};
    j.workDir = root + QStringLiteral("/main");
    j.env.insert("ZELK_TEST_BOARD", root);
    j.env.insert("QT_QPA_PLATFORM", "offscreen");
    j.env.insert("TZ", "UTC");
    j.env.insert("ZELK_SEND_BATCH", kBatch);
    return j;
}

// The holder's run on the board; its session folder (Mopper's single-copy
// lock) in `runtime`. Empty when it ended as it should.
QString runHolder(Holder h, const QString& root, const QString& runtime) {
    faults::Job j;
    switch (h) {
        case Holder::FerroStart: j = helper(root, "DISABLED_FerroStart"); break;
        case Holder::NextSend: j = helper(root, "DISABLED_NextSend"); break;
        case Holder::ServerStart: j = helper(root, "DISABLED_ServerStart"); break;
        case Holder::MopperStart:
            // Started plainly with nodes in use: it finishes what was cut
            // short, then ends without cleaning.
            j.program = cleanfix::mopperProgram();
            j.workDir = root + QStringLiteral("/main");
            j.env = cleanfix::mopperEnv(QStringLiteral("2026-12-14T05:48:06"), runtime);
            j.env.insert("ZELK_SEND_BATCH", kBatch);
            break;
    }
    const faults::Result r = faults::run(j);
    const int want = h == Holder::MopperStart ? int(mopper::MopperExit::NodesBusy) : 0;
    if (r.timedOut || r.killed || r.exitCode != want)
        return QStringLiteral("%1 ended with %2: %3")
            .arg(QLatin1String(nameOf(h)))
            .arg(r.timedOut ? QStringLiteral("a timeout") : r.killed ? QStringLiteral("a signal") : QString::number(r.exitCode),
                 QString::fromLocal8Bit(r.output).right(800));
    if (r.output.contains("BOX:"))
        return QString::fromLatin1(nameOf(h)) + QStringLiteral(" showed a box: ") + QString::fromLocal8Bit(r.output).right(800);
    return {};
}

// The board's files, the board's own folder (which the stored attachment's
// path names) written the same for every board, in as many bytes (the
// boards' folders are named alike), so that records stay where they were.
using Files = QMap<QString, QByteArray>;
Files snapshotOf(const QString& root) {
    Files files = faults::snapshot(root, kAside);
    const QByteArray bytes = QFile::encodeName(root);
    QByteArray same = "<board" + QByteArray(std::max<qsizetype>(bytes.size() - 7, 0), '_') + '>';
    for (QByteArray& b : files) b.replace(bytes, same);
    return files;
}

// Everything below a board, folders too, to put back for each holder: a
// file under two names (an attachment's copy and its mark) is put back as
// one file under both, as the fault left it.
struct BoardState {
    QStringList folders;
    Files files;
    QMap<QString, QString> sameAs;  // a second name -> the first name of its file
};

BoardState capture(const QString& root) {
    BoardState s;
    QMap<QPair<quint64, quint64>, QString> seen;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QString rel = p.mid(root.size() + 1);
        if (QFileInfo(p).isDir()) {
            s.folders << rel;
            continue;
        }
        struct stat st {};
        if (::lstat(QFile::encodeName(p).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1) {
            const QPair<quint64, quint64> id{quint64(st.st_dev), quint64(st.st_ino)};
            if (seen.contains(id)) {
                s.sameAs.insert(rel, seen.value(id));
                continue;
            }
            seen.insert(id, rel);
        }
        QFile f(p);
        s.files.insert(rel, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
    }
    return s;
}

// Empty when the board is back; else what could not be put back.
QString restore(const QString& root, const BoardState& s) {
    QDir top(root);
    for (const QFileInfo& e : top.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (e.isDir() && !e.isSymLink())
            QDir(e.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(e.absoluteFilePath());
    }
    for (const QString& f : s.folders) top.mkpath(f);
    for (auto it = s.files.begin(); it != s.files.end(); ++it) {
        QFile f(root + QLatin1Char('/') + it.key());
        if (f.open(QIODevice::WriteOnly)) f.write(it.value());
    }
    for (auto it = s.sameAs.begin(); it != s.sameAs.end(); ++it)
        if (::link(QFile::encodeName(root + QLatin1Char('/') + it.value()).constData(),
                   QFile::encodeName(root + QLatin1Char('/') + it.key()).constData()) != 0)
            return QStringLiteral("%1 could not be put back as a second name of %2").arg(it.key(), it.value());
    return {};
}

// The messages of EMAIL: header images and texts.
struct Mail {
    QList<QByteArray> images;
    QList<MessageHeader> headers;
    QList<QByteArray> texts;
};

Mail mailOf(const Files& files) {
    Mail m;
    const QByteArray dat = files.value(QStringLiteral("db/EMAIL.DAT"));
    const QByteArray bin = files.value(QStringLiteral("db/EMAIL.BIN"));
    for (qsizetype off = 0; off + mb::kHeaderLength <= dat.size(); off += mb::kHeaderLength) {
        m.images << dat.mid(off, mb::kHeaderLength);
        m.headers << rec::decodeRecord<MessageHeader>(m.images.last());
        m.texts << fixture::textOf(bin, m.headers.last());
    }
    return m;
}

// A message as it stands apart from where in the base it lies and the
// number it took: its header without the two, and its text.
QByteArray placeless(const Mail& m, qsizetype i) {
    QByteArray image = m.images[i];
    std::fill_n(image.data() + mb::kOffMsgPos, 4, '\0');
    std::fill_n(image.data() + mb::kOffSysMsgNo, 4, '\0');
    return image + m.texts[i];
}

qint32 at32(const Files& files, const QString& file, qint64 at) {
    const QByteArray bytes = files.value(file);
    return bytes.size() >= at + 4 ? qFromLittleEndian<qint32>(bytes.constData() + at) : -1;
}

// What each holder leaves after an uninterrupted send (sent), and after no
// send at all (before).
struct Ends {
    QMap<Holder, Files> before, sent;
};

Ends ends(const Case& c) {
    Ends e;
    for (const Holder h : kHolders) {
        for (const bool send : {false, true}) {
            TempBoard b;
            fillBoard(b);
            if (send) {
                const faults::Result r = faults::run(helper(b.root(), "DISABLED_Send"));
                EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
                EXPECT_TRUE(r.output.contains("RESULT: SENT")) << r.output.toStdString();
            }
            if (c.othersRaise) raiseAsAnotherNode(b.root());
            QTemporaryDir runtime;
            const QString failed = runHolder(h, b.root(), runtime.path());
            EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
            (send ? e.sent : e.before)[h] = snapshotOf(b.root());
        }
    }
    return e;
}

// What is wrong with the board the holder left (empty: nothing). `killed`
// and `saidSent`: how the send with the fault ended; `raiseUnderWay`: its
// record said a raise of the counters was under way; `takenAsLanded` gets
// each counter whose raise the rule below took as made.
QString judge(const Files& now, const Ends& e, Holder h, bool killed, bool saidSent, bool raiseUnderWay,
              const Case& c, QStringList& takenAsLanded) {
    const Mail mail = mailOf(now);
    QMap<qint32, int> got;
    int written = 0;
    for (const MessageHeader& m : mail.headers) {
        if (m.Subject.trimmed() != kSubject) continue;
        ++got[m.ToUserNo];
        ++written;
    }
    // The network message: entries of SPOOL.NET (a header and its text).
    const QByteArray spool = now.value(QStringLiteral("dat/SPOOL.NET"));
    for (qsizetype off = 0; off + mb::kHeaderLength <= spool.size();) {
        const MessageHeader m = rec::decodeRecord<MessageHeader>(spool.mid(off, mb::kHeaderLength));
        if (m.Subject.trimmed() == kSubject) {
            ++got[kOverTheNetwork];
            ++written;
        }
        off += mb::kHeaderLength + std::max(m.MsgLength, 0);
    }
    QStringList wrong;
    QList<qint32> with, without;
    for (const qint32 r : kRecipients + QList<qint32>{kOverTheNetwork}) {
        (got.value(r) ? with : without) << r;
        if (got.value(r) > 1) wrong << QStringLiteral("user %1 has the message %2 times").arg(r).arg(got.value(r));
    }
    for (auto it = got.begin(); it != got.end(); ++it)
        if (!kRecipients.contains(it.key()) && it.key() != kOverTheNetwork) wrong << QStringLiteral("user %1, not chosen, has the message").arg(it.key());
    const auto list = [](const QList<qint32>& users) {
        QStringList s;
        for (const qint32 u : users) s << QString::number(u);
        return s.join(QLatin1Char(','));
    };
    if (!with.isEmpty() && !without.isEmpty())
        wrong << QStringLiteral("users %1 have the message, users %2 not").arg(list(with), list(without));
    if (!wrong.isEmpty()) return wrong.join(QStringLiteral("; "));

    const bool none = with.isEmpty();
    const Files& want = none ? e.before[h] : e.sent[h];
    if (none && !killed && saidSent) wrong << QStringLiteral("nobody has the message, yet the send said it was sent");

    // Nothing of the job left.
    for (auto it = now.begin(); it != now.end(); ++it) {
        const QString& name = it.key();
        if (name.contains(QLatin1String(".~zk32~")) || name == QLatin1String("db/SENDALL.JOB") ||
            name == QLatin1String("db/SENDMAIL.JOB"))
            wrong << QStringLiteral("%1 is left").arg(name);
    }
    // The attachment's copy stays with the messages that name it, and goes
    // with its mark when no message does.
    const QString copy = QStringLiteral("sysop/1/ATT~1.TXT");
    if (none && now.contains(copy)) wrong << QStringLiteral("the attachment's copy stays, named by no message");
    if (!none && now.value(copy) != sendfix::sendAllAttachment())
        wrong << (now.contains(copy) ? QStringLiteral("the attachment's copy does not hold the attachment")
                                     : QStringLiteral("the attachment's copy the messages name is gone"));
    for (const QString& own : sendfix::kSendAllSysopsOwn)
        if (now.value(own) != "the sysop's own file: " + own.toLatin1())
            wrong << QStringLiteral("the sysop's %1 is %2").arg(own, now.contains(own) ? "changed" : "gone");

    // The counters raised once for each message written.
    const struct {
        const char* what;
        QString file;
        qint64 at;
    } counters[] = {{"the sender's totalemails", QStringLiteral("dat/USERFILE.DAT"), 842},
                    {"the e-mails in total (STATKORB.DAT)", QStringLiteral("dat/STATKORB.DAT"), 68},
                    {"the e-mails of today (STATKORB.DAT)", QStringLiteral("dat/STATKORB.DAT"), 72}};
    for (const auto& k : counters) {
        const qint32 raised = at32(now, k.file, k.at) - at32(e.before[h], k.file, k.at);
        if (raised == written) continue;
        // What no finish can tell: cut short while the record said a raise
        // was under way, with another node's raise since, a counter has
        // moved from the value the record kept whether or not the send's
        // raise landed; it is taken as landed, and the other node's raise
        // stands.
        if (c.othersRaise && raiseUnderWay && raised >= 0 && raised < written) {
            takenAsLanded << QStringLiteral("%1 raised by %2 for %3 messages").arg(QLatin1String(k.what)).arg(raised).arg(written);
            continue;
        }
        wrong << QStringLiteral("%1 raised by %2 for %3 messages").arg(QLatin1String(k.what)).arg(raised).arg(written);
    }

    // EMAIL: what was there stays first as it was; then the messages an
    // uninterrupted send writes, each once, the base no longer.
    const Mail wanted = mailOf(want);
    const int earlier = 3;
    for (int i = 0; i < earlier; ++i)
        if (i >= mail.images.size() || mail.images[i] != wanted.images.value(i) || mail.texts[i] != wanted.texts.value(i))
            wrong << QStringLiteral("EMAIL's message %1 from before the send is changed").arg(i + 1);
    QList<QByteArray> have, should;
    for (qsizetype i = 0; i < mail.images.size(); ++i) have << placeless(mail, i);
    for (qsizetype i = 0; i < wanted.images.size(); ++i) should << placeless(wanted, i);
    std::sort(have.begin(), have.end());
    std::sort(should.begin(), should.end());
    if (have != should) wrong << QStringLiteral("EMAIL's messages are not those of an uninterrupted send");
    for (const QString& f : {QStringLiteral("db/EMAIL.DAT"), QStringLiteral("db/EMAIL.BIN")})
        if (now.value(f).size() != want.value(f).size())
            wrong << QStringLiteral("%1 holds %2 bytes, an uninterrupted send leaves %3")
                         .arg(f)
                         .arg(now.value(f).size())
                         .arg(want.value(f).size());

    // Every other file as the uninterrupted send (or none) leaves it.
    Files rest = now, restWanted = want;
    for (const QString& f : {QStringLiteral("db/EMAIL.DAT"), QStringLiteral("db/EMAIL.BIN")})
        rest.remove(f), restWanted.remove(f);
    // The counters are judged above; their files' other bytes here.
    for (const auto& k : counters) {
        QByteArray& bytes = rest[k.file];
        const QByteArray& there = restWanted.value(k.file);
        if (bytes.size() >= k.at + 4 && there.size() >= k.at + 4) bytes.replace(k.at, 4, there.mid(k.at, 4));
    }
    if (rest != restWanted)
        wrong << QStringLiteral("against an uninterrupted %1:\n").arg(none ? "run with no send" : "send") +
                     faults::differences(restWanted, rest);
    return wrong.join(QStringLiteral("; "));
}

faults::Check stepCheck(const Case& c, const faults::Step& step, const Ends& e, const QString& traced) {
    auto board = std::make_shared<TempBoard>();
    fillBoard(*board);
    return [board, step, e, c, traced]() -> QString {
        const QString root = board->root();
        const faults::Result r = faults::runWith(helper(root, "DISABLED_Send"), step);
        if (r.timedOut) return QStringLiteral("the send with the fault did not end");
        const bool saidSent = r.output.contains("RESULT: SENT");
        const BoardState left = capture(root);
        const bool raiseUnderWay = left.files.value(QStringLiteral("db/SENDALL.JOB")).contains("\r\nRAISE ");
        QStringList wrong;
        QTemporaryDir runtime;
        for (const Holder h : kHolders) {
            if (const QString back = restore(root, left); !back.isEmpty()) return back;
            if (c.othersRaise) raiseAsAnotherNode(root);
            QString found = runHolder(h, root, runtime.path());
            // Mopper's start with nodes in use takes no base: the mark of an
            // append whose removal failed is its pack's to settle, or the
            // next start's of ZELK32 (or Ferro's); that one then leaves the
            // board as it should be.
            const bool marked = snapshotOf(root).contains(QStringLiteral("db/EMAIL.~zk32~PKA"));
            if (found.isEmpty() && h == Holder::MopperStart && marked)
                found = runHolder(Holder::ServerStart, root, runtime.path());
            QStringList taken;
            if (found.isEmpty()) found = judge(snapshotOf(root), e, h, r.killed, saidSent, raiseUnderWay, c, taken);
            for (const QString& t : taken)
                std::printf("taken as raised, %s [%s]: %s\n", qPrintable(step.describe(traced)), nameOf(h), qPrintable(t));
            if (!found.isEmpty()) wrong << QStringLiteral("[%1] ").arg(QLatin1String(nameOf(h))) + found;
        }
        return wrong.join(QLatin1Char('\n'));
    };
}

// A rename or sync of the job's record (or of the folder it lies in).
bool ofTheRecord(const faults::Step& s) {
    const bool renameOrSync = s.call.startsWith(QLatin1String("rename")) || s.call == QLatin1String("fsync") ||
                              s.call == QLatin1String("fdatasync");
    const QString leaf = QFileInfo(s.target).fileName();
    return renameOrSync && (leaf.startsWith(QLatin1String("SENDALL.JOB")) || leaf == QLatin1String("db"));
}

// A call on the counters' files.
bool ofTheCounters(const faults::Step& s) {
    return s.target.endsWith(QLatin1String("/USERFILE.DAT")) || s.target.endsWith(QLatin1String("/STATKORB.DAT"));
}

// The calls to sweep: all of them when they are few; else an even spread
// that holds the first and the last call and every rename and sync of the
// job's record, and with `counters` every call on the counters' files.
QList<faults::Step> chosen(const QList<faults::Step>& all, int most, bool counters) {
    if (all.size() <= most) return all;
    const auto forced = [counters](const faults::Step& s) { return ofTheRecord(s) || (counters && ofTheCounters(s)); };
    QList<bool> take(all.size(), false);
    take.first() = take.last() = true;
    int taken = 2;
    for (qsizetype i = 1; i + 1 < all.size(); ++i)
        if (forced(all[i]) && !take[i]) take[i] = true, ++taken;
    const int spread = std::max(most - taken, 0);
    for (int k = 1; k <= spread; ++k) {
        qsizetype i = qsizetype((double(k) / (spread + 1)) * double(all.size() - 1));
        while (i < all.size() && take[i]) ++i;
        if (i < all.size()) take[i] = true;
    }
    QList<faults::Step> out;
    for (qsizetype i = 0; i < all.size(); ++i)
        if (take[i]) out << all[i];
    return out;
}

void loadBoard() {
    ASSERT_TRUE(fixture::useHelperBoard());
    plat::Clock::setFixed(testNow());
}

void sayBoxes(const ui::Script& script) {
    for (const ui::Asked& a : script.asked) std::printf("BOX: %s\n", a.text.toLocal8Bit().constData());
    std::fflush(stdout);
}

void sweepCase(const Case& c) {
    SCOPED_TRACE(c.name);
    const Ends e = ends(c);
    for (const Holder h : kHolders) ASSERT_NE(e.before[h], e.sent[h]) << nameOf(h);
    QString why, traced;
    QList<faults::Step> found;
    {
        TempBoard b;
        fillBoard(b);
        traced = b.root();
        found = faults::tracedSteps(helper(traced, "DISABLED_Send"), kCalls, traced, &why);
    }
    ASSERT_FALSE(found.isEmpty()) << why.toStdString();
    const QList<faults::Step> swept = chosen(found, c.calls, c.othersRaise);
    const QList<faults::Step> all = faults::withFaults(swept, c.faults);
    const QStringList failures =
        faults::sweep(all, 3, [&](const faults::Step& s) { return stepCheck(c, s, e, traced); }, traced);
    std::printf("[%s] %lld calls (%lld renames and syncs of the record), %lld swept, %lld runs of the send, %lld of a holder, %lld failed\n",
                c.name, qint64(found.size()), qint64(std::count_if(found.begin(), found.end(), ofTheRecord)),
                qint64(swept.size()), qint64(all.size()), qint64(all.size()) * 4,
                qint64(failures.size()));
    std::fflush(stdout);
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " of " << all.size() << " runs:\n"
                                    << failures.join("\n").toStdString();
}

}  // namespace

// Run by the sweep in its own processes: the composer's send to all users
// with its attachment, the boxes it shows said on the output.
TEST(SendAllSweepHelper, DISABLED_Send) {
    loadBoard();
    ui::Script script;
    ASSERT_TRUE(ferro::LoadCfg());
    bool ok = false;
    const QString attachment = qEnvironmentVariable("ZELK_TEST_BOARD") + QStringLiteral("/outside/ATT.TXT");
    ferro::outmail::SendAllUsers(1, 255, QString::fromLatin1(kExpression), kSubject, messageText(), attachment, ok);
    sayBoxes(script);
    std::printf("RESULT: %s\n", ok ? "SENT" : "NOT SENT");
    std::fflush(stdout);
}

// What Ferro runs at its start before its window.
TEST(SendAllSweepHelper, DISABLED_FerroStart) {
    loadBoard();
    ui::Script script;
    ASSERT_TRUE(ferro::LoadCfg());
    ferro::StampVersion();
    ferro::CheckDbFolder();
    if (const mb::PendingSend left = mb::finishPendingSend(); left.refused)
        ui::message(nullptr, QStringLiteral("Ferro Error"), left.error, ui::Icon::Critical);
    mb::settleSendMarks();
    sayBoxes(script);
}

// Ferro's next send: one e-mail of another message, which finishes what
// was cut short first.
TEST(SendAllSweepHelper, DISABLED_NextSend) {
    loadBoard();
    ui::Script script;
    ASSERT_TRUE(ferro::LoadCfg());
    bool ok = false;
    ferro::outmail::SendEmail("1", "Bob@0*0", "The next one", "the next send\r\n", {}, true, ok);
    sayBoxes(script);
    EXPECT_TRUE(ok);
}

// ZELK32's start: its look for jobs cut short.
TEST(SendAllSweepHelper, DISABLED_ServerStart) {
    loadBoard();
    CheckInterruptedPacks(QStringLiteral("Form_Load"));
}

// Every call with a kill, a full disk and a failed write, each finished by
// every next holder.
TEST(SendAllSweep, EveryUserGetsTheMessageOnceOrNobodyAfterAFaultAndAnyNextHolder) {
    const QString none = faults::unavailable();
    if (!none.isEmpty()) GTEST_SKIP() << none.toStdString();
    sweepCase({"withAttachment", {faults::Fault::Kill, faults::Fault::NoSpace, faults::Fault::IoError}, false, 100});
}

// Another node raises the counters between the fault and the finish: its
// raise and the send's are both kept.
TEST(SendAllSweep, AnotherNodesRaiseBeforeTheFinishIsKept) {
    const QString none = faults::unavailable();
    if (!none.isEmpty()) GTEST_SKIP() << none.toStdString();
    sweepCase({"othersRaise", {faults::Fault::Kill, faults::Fault::IoError}, true, 30});
}

// The batches a send goes in are the setting's however slowly it runs: the
// record written as often in a run whose every write of a message's bytes
// is held 40 ms (longer than a batch's time) as in a quick one, so that a
// counted call is the same call in a slow run (a sanitized build, a loaded
// machine) as in the run that counted it.
TEST(SendAllSweep, ASlowRunGoesInTheSameBatches) {
    const QString none = faults::unavailable();
    if (!none.isEmpty()) GTEST_SKIP() << none.toStdString();
    const auto records = [](const QMap<QString, int>& slowed, QString& why) {
        TempBoard b;
        fillBoard(b);
        int n = 0;
        for (const faults::Step& s :
             faults::tracedSteps(helper(b.root(), "DISABLED_Send"), {"write", "pwrite64"}, b.root(), &why, slowed))
            if (s.call == QLatin1String("write") && s.target.endsWith(QLatin1String("/db/SENDALL.JOB.~zk32~job"))) ++n;
        return n;
    };
    QString why;
    const int quick = records({}, why);
    ASSERT_GT(quick, 2) << why.toStdString();
    EXPECT_EQ(records({{QStringLiteral("pwrite64"), 40000}}, why), quick) << why.toStdString();
}

namespace {

// The messages of the send in a board's EMAIL (deleted ones too) and
// SPOOL.NET, as recipient and number, in order.
QList<QPair<qint32, qint32>> sendsIn(const Files& files) {
    QList<QPair<qint32, qint32>> out;
    const Mail mail = mailOf(files);
    for (const MessageHeader& m : mail.headers)
        if (m.Subject.trimmed() == kSubject) out.append({m.ToUserNo, m.SysMsgNo});
    const QByteArray spool = files.value(QStringLiteral("dat/SPOOL.NET"));
    for (qsizetype off = 0; off + mb::kHeaderLength <= spool.size();) {
        const MessageHeader m = rec::decodeRecord<MessageHeader>(spool.mid(off, mb::kHeaderLength));
        if (m.Subject.trimmed() == kSubject) out.append({kOverTheNetwork, m.SysMsgNo});
        off += mb::kHeaderLength + std::max(m.MsgLength, 0);
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// A send to all users cut short in its first batch, a message of that batch
// deleted by its reader, then Mopper's clean whose finish of the send fails
// (a full disk at the record's writing): the send stands, so EMAIL is left
// as it is (not marked, not packed) and the run says so; the next holder then
// finishes the send, and every recipient has the message once, with the
// numbers and the counters of an uninterrupted send.
TEST(SendAllSweep, ACleanThatCannotFinishTheSendLeavesItsBaseAlone) {
    const QString none = faults::unavailable();
    if (!none.isEmpty()) GTEST_SKIP() << none.toStdString();
    // The uninterrupted send, finished by Ferro's start.
    TempBoard whole;
    fillBoard(whole);
    const Files before = snapshotOf(whole.root());
    ASSERT_TRUE(faults::run(helper(whole.root(), "DISABLED_Send")).output.contains("RESULT: SENT"));
    const Files sent = snapshotOf(whole.root());
    const QList<QPair<qint32, qint32>> wanted = sendsIn(sent);
    ASSERT_EQ(wanted.size(), kRecipients.size() + 1);

    // Cut short at the second message's header in EMAIL.
    TempBoard b;
    fillBoard(b);
    const QString root = b.root();
    QString why;
    QList<faults::Step> headers;
    {
        TempBoard t;
        fillBoard(t);
        for (const faults::Step& s : faults::tracedSteps(helper(t.root(), "DISABLED_Send"), {"write", "pwrite64"}, t.root(), &why))
            if (s.target.endsWith(QLatin1String("/db/EMAIL.DAT"))) headers << s;
    }
    ASSERT_GE(headers.size(), 2) << why.toStdString();
    ASSERT_TRUE(faults::runWith(helper(root, "DISABLED_Send"), headers[1]).killed);
    ASSERT_TRUE(QFileInfo::exists(root + QStringLiteral("/db/SENDALL.JOB")));
    // Its reader deletes the first message of the batch.
    {
        QFile dat(root + QStringLiteral("/db/EMAIL.DAT"));
        ASSERT_TRUE(dat.open(QIODevice::ReadWrite));
        const QByteArray all = dat.readAll();
        qint64 at = -1;
        for (qint64 off = 0; off + mb::kHeaderLength <= all.size() && at < 0; off += mb::kHeaderLength)
            if (rec::decodeRecord<MessageHeader>(all.mid(off, mb::kHeaderLength)).Subject.trimmed() == kSubject) at = off;
        ASSERT_GE(at, 0);
        QByteArray one(2, '\0');
        qToLittleEndian<qint16>(1, one.data());
        ASSERT_TRUE(dat.seek(at + mb::kOffDeleted));
        ASSERT_EQ(dat.write(one), 2);
    }
    const BoardState cut = capture(root);

    // Mopper's clean, its finish of the send failing at the record's first
    // writing.
    faults::Job clean;
    clean.program = cleanfix::mopperProgram();
    clean.args = {QStringLiteral("/SUPERCLEAN"), QStringLiteral("/OVERRIDE")};
    clean.workDir = root + QStringLiteral("/main");
    QTemporaryDir runtime;
    clean.env = cleanfix::mopperEnv(QStringLiteral("2026-12-14T05:48:06"), runtime.path());
    clean.env.insert("ZELK_SEND_BATCH", kBatch);
    faults::Step full;
    for (const faults::Step& s : faults::tracedSteps(clean, {"write"}, root, &why))
        if (s.target.endsWith(QLatin1String("/db/SENDALL.JOB.~zk32~job"))) {
            full = s;
            break;
        }
    ASSERT_GT(full.nth, 0) << why.toStdString();
    full.fault = faults::Fault::NoSpace;
    ASSERT_EQ(restore(root, cut), QString());
    const Files held = snapshotOf(root);
    const faults::Result r = faults::runWith(clean, full);
    EXPECT_EQ(r.exitCode, int(mopper::MopperExit::Failed)) << r.output.toStdString();
    const Files after = snapshotOf(root);
    // Not packed: every header as it was, the deleted one too. (The text of
    // a message whose header was not yet in is the append's to take back,
    // which its next holder does.)
    for (const QString& f : {QStringLiteral("db/EMAIL.DAT"), QStringLiteral("db/SENDALL.JOB")})
        EXPECT_EQ(after.value(f), held.value(f)) << f.toStdString();
    QFile log(root + QStringLiteral("/main/Z32ERROR.LOG"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray said = log.readAll();
    EXPECT_TRUE(said.contains("EMAIL not cleaned: a send cut short could not be finished")) << said.toStdString();

    // The next holder finishes it: each recipient once, the numbers and the
    // counters as the uninterrupted send's.
    const faults::Result next = faults::run(helper(root, "DISABLED_FerroStart"));
    EXPECT_EQ(next.exitCode, 0) << next.output.toStdString();
    const Files done = snapshotOf(root);
    EXPECT_FALSE(done.contains(QStringLiteral("db/SENDALL.JOB")));
    EXPECT_EQ(sendsIn(done), wanted);
    EXPECT_EQ(done.value(QStringLiteral("dat/DBSEQ.DAT")), sent.value(QStringLiteral("dat/DBSEQ.DAT")));
    for (const auto& [file, at] : {std::pair{QStringLiteral("dat/USERFILE.DAT"), 842}, std::pair{QStringLiteral("dat/STATKORB.DAT"), 68},
                                   std::pair{QStringLiteral("dat/STATKORB.DAT"), 72}})
        EXPECT_EQ(at32(done, file, at) - at32(before, file, at), qint32(wanted.size())) << file.toStdString() << " at " << at;
}
