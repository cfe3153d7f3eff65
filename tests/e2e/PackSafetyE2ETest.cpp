// The message bases against the DOS board, which knows nothing of our lock,
// with the real programs: a cleaner killed at each of its renames leaves
// nothing half replaced that a node could open, and mail appended without
// the lock during forced cleans is all kept, each text whole.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <memory>
#include <vector>
#include <iostream>
#include <random>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "msgbase/MessageHeader.h"
#include "tests/common/BaseFixture.h"
#include "tests/common/CleanerFixture.h"
#include "tests/common/ServerBoard.h"
#include "tests/e2e/ServerProcess.h"

namespace {

using fixture::Msg;

const char* const kBase = "GENERAL";

struct Files {
    QByteArray dat, bin, qsc;
    bool operator==(const Files&) const = default;
};

Files filesOf(const TempBoard& b) {
    const QString db = QStringLiteral("db/") + QLatin1String(kBase);
    return {b.read(db + ".DAT"), b.read(db + ".BIN"), b.read(db + ".QSC")};
}

// A forum base of twelve messages, 3, 7 and 11 deleted, with pointers, and
// the users and the base list the cleaner needs.
void writeForum(const TempBoard& b) {
    QList<Msg> msgs;
    for (int i = 1; i <= 12; ++i)
        msgs << Msg(QByteArray("message ") + QByteArray::number(i) + QByteArray(i * 37, char('a' + i)), i % 4 == 3 ? 1 : 0);
    fixture::writeBase(b, QLatin1String(kBase), msgs);
    b.write(QStringLiteral("db/GENERAL.QSC"), fixture::pointers({12, 3, 7, 0, 32700}));
    cleanfix::writeUsers(b, {255, 10, 10, 10, 10});
    cleanfix::writeDatabaseCfg(b, {cleanfix::base(QLatin1String(kBase), QStringLiteral("M"))});
}

// Starts Mopper on the board with a runtime folder of its own; killAt
// names the moment of the pack at which it dies; figures names a file that
// gets a line per pack (base, kept, dropped, carried, saved).
void startMopper(QProcess& p, const TempBoard& b, const QString& runtime, const QStringList& args,
                 const QString& killAt = {}, const QString& figures = {}) {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("ZELK_CLOCK", "2026-12-14T05:48:06");
    e.insert("QT_QPA_PLATFORM", "offscreen");
    e.insert("XDG_RUNTIME_DIR", runtime);
    if (!killAt.isEmpty()) e.insert("ZELK_PACK_KILL", killAt);
    if (!figures.isEmpty()) e.insert("ZELK_PACK_FIGURES", figures);
    p.setProcessEnvironment(e);
    p.setWorkingDirectory(b.path("main"));
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(ServerBoard::binDir() + QStringLiteral("/Mopper"), args);
}

// Mopper's exit code once it has ended; -998 when it was killed, -999 when
// it did not end.
int mopperEnd(QProcess& p) {
    if (!p.waitForFinished(120000)) return -999;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -998;
}

int runMopper(const TempBoard& b, const QStringList& args, const QString& killAt = {}) {
    QTemporaryDir own;
    QProcess p;
    startMopper(p, b, own.path(), args, killAt);
    return mopperEnd(p);
}

class PackSafety : public ::testing::Test {
protected:
    void SetUp() override { cfg = board.prepareForServer(); }
    void TearDown() override {
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished(5000);
        }
    }

    void startServer() {
        QFile::remove(board.path(QStringLiteral("main"), QStringLiteral("ZELK32.LOG")));  // "Loaded" of this start
        ASSERT_TRUE(ServerProcess::startIn(server, board, ServerProcess::environment()))
            << server.readAllStandardError().toStdString();
    }

    int nodesTracked() const {
        return int(QDir(board.path(QStringLiteral("temp"))).entryList({QStringLiteral("ZELK32.?")}, QDir::Files).size());
    }

    // A caller, until the server has started a node for it.
    bool callUntilNodeStarts(QTcpSocket& s) {
        const int before = nodesTracked();
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            s.abort();
            s.connectToHost(QHostAddress::LocalHost, quint16(cfg.telnetport));
            if (!s.waitForConnected(30000)) return false;
            QByteArray got;
            if (!readNegotiation(s, got)) continue;  // not taken this time
            s.write("\xFF\xFD\x01", 3);
            s.flush();
            return pumpUntil([&] { return nodesTracked() > before; });
        }
        return false;
    }

    ServerBoard board;
    Zelk32Cfg cfg;
    QProcess server;
};

// What a whole pack of the forum makes of it, on a board of its own.
Files packedForum() {
    TempBoard other;
    writeForum(other);
    const MainCfg m = rec::freshRecord<MainCfg>();
    other.write(QStringLiteral("main/MAIN.CFG"), rec::encodeRecord(m));
    EXPECT_EQ(runMopper(other, {"/SUPERCLEAN", "/OVERRIDE", "/QUIET"}), 0);
    return filesOf(other);
}

TEST_F(PackSafety, ACleanerKilledAtARenameLeavesTheOldBaseOrTheNewBeforeTheServerOrANodeStarts) {
    board.writeMainCfg();
    writeForum(board);
    const Files before = filesOf(board);
    const Files after = packedForum();
    ASSERT_NE(before, after);
    ASSERT_EQ(after.dat.size(), 9 * mb::kHeaderLength);

    struct Case {
        const char* killAt;
        bool committed;
    } cases[] = {{"Built", false}, {"DatReplaced", true}, {"BinReplaced", true}};
    auto check = [&](const Case& c) {
        const Files seen = filesOf(board);
        EXPECT_TRUE(seen == (c.committed ? after : before)) << "headers " << seen.dat.size() << " texts " << seen.bin.size();
        for (const char* ext : {"PKD", "PKB", "PKQ"})
            EXPECT_FALSE(board.exists(QStringLiteral("db/GENERAL.~zk32~") + QLatin1String(ext))) << ext;
    };
    auto killedClean = [&](const Case& c) {
        writeForum(board);
        ASSERT_EQ(runMopper(board, {"/SUPERCLEAN", "/OVERRIDE", "/QUIET"}, QLatin1String(c.killAt)), -998);
        ASSERT_TRUE(board.exists(QStringLiteral("db/GENERAL.~zk32~PKQ")));  // interrupted indeed
    };

    // Killed before the server starts: its start puts the base right.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.killAt) + " before the server starts");
        killedClean(c);
        startServer();
        check(c);
        server.kill();
        server.waitForFinished(5000);
    }
    // Killed while the server runs: the next node start puts it right first.
    startServer();
    QTcpSocket callers[3];
    for (int i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.killAt) + " while the server runs");
        killedClean(c);
        ASSERT_TRUE(callUntilNodeStarts(callers[i]));
        check(c);
    }
}

// ---- a board that appends without the lock --------------------------------------

// The text of the writer's message k: its number first, its length varying.
QByteArray writerText(int k) {
    QByteArray t = "W-" + QByteArray::number(k) + ':';
    t += QByteArray(40 + (k * 7919) % 3000, char('A' + k % 26));
    return t;
}

// Appends as a DOS node does, by name and without our lock, header first
// or text first. Header first is the board's own: the record number from
// the header file's length while it is open, MsgPos from the text file's
// length, the header written and the file closed, then the text put at the
// end of the text file. Text first: the text at the end of the text file
// first, then the header naming where it went. A random pause of 0-20 ms
// lies between the two. Runs until `stop` is set, then writes the count to
// <board>/<base>.written. <board>/<base>.writes gets a line per message:
// its number, the record it took, the header file's inode, the place its
// header names, where its text went and the text file's inode. It runs on a
// thread of the test, which holds no lock of the base: the cleaner is the
// other process, and one process less to start for each base.
void appendWithoutTheLock(const QString& root, const QString& base, bool headerFirst, const std::atomic<bool>& stop) {
    const QByteArray dat = QFile::encodeName(root + "/db/" + base + ".DAT");
    const QByteArray bin = QFile::encodeName(root + "/db/" + base + ".BIN");
    const QByteArray blank = rec::encodeRecord(fixture::header(Msg("writer", 0, 2, 3)));
    std::mt19937 rng(std::random_device{}());
    auto pause = [&] { QThread::usleep(rng() % 20001); };
    QFile log(root + '/' + base + ".writes");
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    qint64 record = -1, textAt = -1, datIno = 0, binIno = 0;
    auto inodeOf = [](int fd) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? qint64(st.st_ino) : qint64(0);
    };
    auto appendText = [&](const QByteArray& text) {
        const int b = ::open(bin.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        EXPECT_GE(b, 0);
        const off_t at = ::lseek(b, 0, SEEK_END);
        EXPECT_EQ(::pwrite(b, text.constData(), size_t(text.size()), at), ssize_t(text.size()));
        binIno = inodeOf(b);
        ::close(b);
        return qint64(at);
    };
    auto writeHeader = [&](qint64 at, qint64 length, bool measure) {
        const int d = ::open(dat.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        EXPECT_GE(d, 0);
        record = ::lseek(d, 0, SEEK_END) / mb::kHeaderLength;
        if (measure) {
            struct stat st {};
            at = ::stat(bin.constData(), &st) == 0 ? qint64(st.st_size) : 0;
        }
        QByteArray h = blank;
        qToLittleEndian<qint32>(qint32(at + 1), h.data() + mb::kOffMsgPos);
        qToLittleEndian<qint32>(qint32(length), h.data() + mb::kOffMsgLength);
        EXPECT_EQ(::pwrite(d, h.constData(), size_t(h.size()), record * mb::kHeaderLength), ssize_t(h.size()));
        datIno = inodeOf(d);
        ::close(d);
        return at;
    };
    int k = 0;
    while (!stop && !::testing::Test::HasFailure()) {
        const QByteArray text = writerText(k);
        qint64 named = -1;
        if (headerFirst) {
            named = writeHeader(0, text.size(), true);
            pause();
            textAt = appendText(text);
        } else {
            textAt = appendText(text);
            pause();
            named = writeHeader(textAt, text.size(), false);
        }
        log.write(QByteArray::number(k) + ' ' + QByteArray::number(record) + ' ' + QByteArray::number(datIno) + ' ' +
                  QByteArray::number(named) + ' ' + QByteArray::number(textAt) + ' ' + QByteArray::number(binIno) + '\n');
        ++k;
        QThread::usleep(500);
    }
    QFile out(root + '/' + base + ".written");
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray::number(k));
}

// The texts of a base in the board's format, from its two files.
QList<QByteArray> textsIn(const QByteArray& dat, const QByteArray& bin) {
    QList<QByteArray> out;
    for (qsizetype off = 0; off + mb::kHeaderLength <= dat.size(); off += mb::kHeaderLength) {
        const qint32 pos = qFromLittleEndian<qint32>(dat.constData() + off + mb::kOffMsgPos);
        const qint32 len = qFromLittleEndian<qint32>(dat.constData() + off + mb::kOffMsgLength);
        out << bin.mid(pos - 1, len);
    }
    return out;
}

// Forced cleans (nodes busy, /OVERRIDE) of forums of a few thousand
// messages while a writer outside our lock keeps appending to each, in a
// given order, so that some of its messages fall into every moment of a
// pack: before the last look, between the renames (one part in an old file,
// the other in a new one), and after them. Every message it wrote is in the
// base once and whole, nothing is set aside, and the header file stays a
// whole number of records.
class Forum {
public:
    // A forum of 3000 messages on the board, named after the order its
    // writer keeps ("HEADER" or "TEXT").
    Forum(const ServerBoard& board, const char* order)
        : order(order), base(QString::fromLatin1(order).toUpper()), board_(board) {
        QList<Msg> msgs;
        for (int i = 1; i <= 3000; ++i) msgs << Msg(QByteArray("old ") + QByteArray::number(i) + QByteArray(400, 'o'));
        fixture::writeBase(board_, base, msgs);
    }
    ~Forum() { stopWriter(); }

    void startWriter() {
        writer_ = std::thread(appendWithoutTheLock, board_.root(), base, QByteArrayView(order) != "text", std::cref(stop_));
    }
    void stopWriter() {
        stop_ = true;
        if (writer_.joinable()) writer_.join();
    }

    // The writer is under way.
    bool writing() const { return board_.read(file(".DAT")).size() > 3005 * mb::kHeaderLength; }

    // One old message more to drop each round, so that every clean packs.
    void markDeleted(int round) const {
        QFile dat(board_.root() + '/' + file(".DAT"));
        ASSERT_TRUE(dat.open(QIODevice::ReadWrite));
        ASSERT_TRUE(dat.seek(qint64(round % 3000) * mb::kHeaderLength + mb::kOffDeleted));
        dat.write(QByteArray("\x01\x00", 2));
    }

    // What became of the writer's mail after the given number of cleans;
    // keep names the folder that gets the forum's files should anything be
    // amiss (none: they go with the board).
    void check(int rounds, const QString& keep) const {
        ASSERT_TRUE(board_.exists(base + ".written"));
        const int written = board_.read(base + ".written").toInt();
        QMap<int, int> found;  // message number -> times found whole
        int cut = 0, saved = 0;
        QStringList faults;
        auto take = [&](const QList<QByteArray>& texts, bool fromSaved) {
            for (qsizetype i = 0; i < texts.size(); ++i) {
                const QByteArray& t = texts[i];
                if (fromSaved) ++saved;
                if (!t.startsWith("W-")) continue;
                const int k = t.mid(2, t.indexOf(':') - 2).toInt();
                if (t == writerText(k)) {
                    ++found[k];
                } else {
                    ++cut;
                    faults << QStringLiteral("record %1 holds a cut text of message %2 (%3 bytes)").arg(i).arg(k).arg(t.size());
                }
            }
        };
        take(fixture::texts(board_, base), false);
        take(textsIn(board_.read(file(".ADD")), board_.read(file(".ADB"))), true);
        int missing = 0, twice = 0;
        const QList<QByteArray> writes = board_.read(base + ".writes").split('\n');
        for (int k = 0; k < written; ++k) {
            if (found.value(k) == 0) ++missing;
            if (found.value(k) > 1) ++twice;
            if (found.value(k) != 1)
                faults << QStringLiteral("message %1 found %2 time(s); written as: %3")
                              .arg(k)
                              .arg(found.value(k))
                              .arg(QString::fromLatin1(writes.value(k)));
        }
        for (const QString& f : faults) std::cout << "[ fault    ] " << f.toStdString() << '\n';
        if (!keep.isEmpty() && !faults.isEmpty()) {
            QDir().mkpath(keep);
            for (const QString& rel : {file(".DAT"), file(".BIN"), file(".ADD"), file(".ADB"), base + ".writes",
                                       QStringLiteral("figures")})
                if (board_.exists(rel)) QFile::copy(board_.root() + '/' + rel, keep + '/' + QFileInfo(rel).fileName());
        }
        int packs = 0, carried = 0, savedByPacks = 0;
        for (const QByteArray& line : board_.read(QStringLiteral("figures")).split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() != 5 || f[0] != base.toLatin1()) continue;
            ++packs;
            carried += f[3].toInt();
            savedByPacks += f[4].toInt();
        }
        const int oldKept = int(fixture::readHeaders(board_, base).size()) - (written - saved);
        const bool whole = board_.read(file(".DAT")).size() % mb::kHeaderLength == 0;
        std::cout << "[ figures  ] " << order << " first: " << written << " messages appended during " << packs
                  << " forced cleans; " << carried << " carried after the renames, " << saved << " set aside; " << missing
                  << " missing, " << cut << " cut, " << twice << " twice\n";
        EXPECT_EQ(packs, rounds);
        EXPECT_TRUE(whole);  // records in step
        EXPECT_EQ(saved, savedByPacks);
        EXPECT_GT(written, 100);
        EXPECT_EQ(missing, 0);
        EXPECT_EQ(cut, 0);
        EXPECT_EQ(twice, 0);
        EXPECT_EQ(saved, 0);
        EXPECT_FALSE(board_.exists(file(".ADD")));
        // The old messages that were not dropped are all there.
        EXPECT_EQ(oldKept, 3000 - std::min(rounds, 3000));
    }

    const char* const order;
    const QString base;

private:
    QString file(const char* ext) const { return QStringLiteral("db/") + base + QLatin1String(ext); }

    const ServerBoard& board_;
    std::atomic<bool> stop_{false};
    std::thread writer_;
};

// A board with a forum for each order, cleaned by one cleaner at a time.
class ForcedBoard {
public:
    explicit ForcedBoard(const std::vector<const char*>& orders) {
        board.writeMainCfg();
        QList<DatabaseCfg> bases;
        for (const char* order : orders) {
            forums.push_back(std::make_unique<Forum>(board, order));
            bases << cleanfix::base(forums.back()->base, QStringLiteral("M"));
        }
        cleanfix::writeUsers(board, {255, 10, 10});
        cleanfix::writeDatabaseCfg(board, bases);
        QDir().mkpath(runtime());
        for (auto& f : forums) f->startWriter();
    }
    ~ForcedBoard() {
        for (auto& f : forums) f->stopWriter();
        if (mopper.state() != QProcess::NotRunning) {
            mopper.kill();
            mopper.waitForFinished(5000);
        }
    }

    bool writing() const {
        return std::all_of(forums.begin(), forums.end(), [](auto& f) { return f->writing(); });
    }

    // One old message more to drop in each forum, and the forced clean
    // started.
    void startClean(int round) {
        for (auto& f : forums) f->markDeleted(round);
        startMopper(mopper, board, runtime(), {"/SUPERCLEAN", "/OVERRIDE", "/QUIET"}, {}, board.path("figures"));
    }
    int cleanEnd() { return mopperEnd(mopper); }

    void stopWriters() {
        for (auto& f : forums) f->stopWriter();
    }

    ServerBoard board;
    std::vector<std::unique_ptr<Forum>> forums;

private:
    QString runtime() const { return board.root() + QStringLiteral("/run"); }

    QProcess mopper;
};

// Five boards, each with a forum of each order, two boards a core at once:
// the cleans are mostly waiting for the writers to fall quiet, so the
// boards share that time, and a writer is never kept from the processor
// long enough to pass for a node that stalls. One cleaner cleans both
// forums of a board, so the forced cleans of a forum take half the
// cleaner's starts. The figures script runs one board of one order many
// times over: ZELK_PACK_ORDERS (default "header text"), ZELK_PACK_BOARDS
// (default 5) and ZELK_PACK_ROUNDS (cleans of each board, default 4).
TEST(PackSafetyForced, MailAppendedDuringForcedCleansIsAllKeptWhole) {
    const int rounds = qEnvironmentVariableIsSet("ZELK_PACK_ROUNDS") ? qEnvironmentVariableIntValue("ZELK_PACK_ROUNDS") : 4;
    const int planned = qEnvironmentVariableIsSet("ZELK_PACK_BOARDS") ? qEnvironmentVariableIntValue("ZELK_PACK_BOARDS") : 5;
    const QByteArray orderList = qEnvironmentVariableIsSet("ZELK_PACK_ORDERS") ? qgetenv("ZELK_PACK_ORDERS") : "header text";
    std::vector<const char*> orders;
    for (const QByteArray& order : orderList.split(' '))
        if (!order.isEmpty()) orders.push_back(order == "text" ? "text" : "header");
    ASSERT_FALSE(orders.empty());
    const int atOnce = std::max(2, 2 * QThread::idealThreadCount());
    for (int first = 0; first < planned; first += atOnce) {
        std::vector<std::unique_ptr<ForcedBoard>> boards;
        // Each board moved the current folder into itself: the last made goes first.
        const auto inTurn = qScopeGuard([&] {
            while (!boards.empty()) boards.pop_back();
        });
        for (int i = first; i < std::min(planned, first + atOnce); ++i) boards.push_back(std::make_unique<ForcedBoard>(orders));
        ASSERT_TRUE(pumpUntil([&] { return std::all_of(boards.begin(), boards.end(), [](auto& b) { return b->writing(); }); },
                              20000));
        for (int round = 0; round < rounds; ++round) {
            for (auto& b : boards) b->startClean(round);
            for (auto& b : boards)
                ASSERT_EQ(b->cleanEnd(), 0) << "round " << round << "; the error log:\n"
                                            << b->board.read(QStringLiteral("main/Z32ERROR.LOG")).toStdString();
        }
        for (auto& b : boards) b->stopWriters();
        for (size_t i = 0; i < boards.size(); ++i)
            for (auto& f : boards[i]->forums) {
                const int n = first + int(i) + 1;
                SCOPED_TRACE(std::string(f->order) + " first, board " + std::to_string(n));
                // To look into a fault: ZELK_PACK_KEEP names a folder that gets
                // the forum, or a folder of each forum's when there are several.
                QString keep = qEnvironmentVariable("ZELK_PACK_KEEP");
                if (!keep.isEmpty() && (planned > 1 || orders.size() > 1))
                    keep += QStringLiteral("/%1-%2").arg(QLatin1String(f->order)).arg(n);
                f->check(rounds, keep);
            }
    }
}

}  // namespace
