#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <future>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "msgbase/BasePack.h"
#include "msgbase/MessageBase.h"
#include "msgbase/PackSafety.h"
#include "tests/common/BaseFixture.h"
#include "tests/common/TempBoard.h"

using fixture::Msg;

namespace {

// The pointer rule the slow way, message by message:
// every pointer at or beyond a dropped message moves down by one.
std::vector<qint32> literalShift(std::vector<qint32> p, const std::vector<bool>& dropped) {
    qint32 newno = 1;
    for (bool d : dropped) {
        if (!d) {
            ++newno;
            continue;
        }
        for (qint32& v : p)
            if (newno <= v && v < 32700) --v;
    }
    return p;
}

std::vector<qint32> fastShift(const std::vector<qint32>& p, const std::vector<bool>& dropped) {
    std::vector<qint32> upTo{0};
    for (bool d : dropped) upTo.push_back(upTo.back() + (d ? 1 : 0));
    std::vector<qint32> out;
    for (qint32 v : p) out.push_back(mb::shiftPointer(v, upTo));
    return out;
}

// Ten messages, 3 and 7 deleted.
QList<Msg> tenWithTwoDeleted() {
    QList<Msg> msgs;
    for (int i = 1; i <= 10; ++i) msgs << Msg(QByteArray("text ") + QByteArray::number(i) + QByteArray(i, '.'), i == 3 || i == 7 ? 1 : 0);
    return msgs;
}

struct Snapshot {
    QByteArray dat, bin, qsc;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const TempBoard& b, const QString& name) {
    return {b.read("db/" + name + ".DAT"), b.read("db/" + name + ".BIN"), b.read("db/" + name + ".QSC")};
}

bool leftovers(const TempBoard& b, const QString& name) {
    return b.exists("db/" + name + ".~zk32~PKD") || b.exists("db/" + name + ".~zk32~PKB") || b.exists("db/" + name + ".~zk32~PKQ");
}

struct HookReset {
    ~HookReset() { mb::setPackInterruption({}); }
};

}  // namespace

TEST(PointerShift, MatchesTheMessageByMessageRuleOnRandomBases) {
    std::mt19937 rng(20261214);
    for (int round = 0; round < 400; ++round) {
        const int n = round == 0 ? 33000 : int(rng() % 300);
        const double share = (rng() % 100) / 100.0;
        std::vector<bool> dropped(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) dropped[size_t(i)] = (rng() % 1000) < share * 1000;
        std::vector<qint32> p = {-3, 0, 1, n, n + 1, n + 50, 32699, 32700, 32767, 40000};
        for (int k = 0; k < 40; ++k) p.push_back(qint32(rng() % (n + 30)) - 2);
        ASSERT_EQ(fastShift(p, dropped), literalShift(p, dropped)) << "round " << round << " n " << n;
    }
}

// Options for a base no writer outside our lock can reach: the pack has no
// one to watch for after its renames.
namespace {
mb::PackOptions unwatched(bool keepPointers, qint32 users) {
    mb::PackOptions o(keepPointers, users);
    o.outsideWriters = [] { return false; };
    return o;
}
}  // namespace

TEST(PackBase, DropsDeletedMessagesAndMovesPointers) {
    TempBoard b;
    fixture::writeBase(b, "GENERAL", tenWithTwoDeleted());
    // Users 1..6; a seventh record belongs to no user and stays as it is.
    b.write("db/GENERAL.QSC", fixture::pointers({8, 3, 2, 0, 32700, 11, 9}));
    const mb::PackResult r = mb::packBase("general", unwatched(true, 6));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.packed);
    EXPECT_EQ(r.kept, 8);
    EXPECT_EQ(r.dropped, 2);

    QList<QByteArray> want;
    for (const Msg& m : tenWithTwoDeleted())
        if (!m.deleted) want << m.text;
    EXPECT_EQ(fixture::texts(b, "GENERAL"), want);
    EXPECT_TRUE(fixture::laidEndToEnd(b, "GENERAL"));
    EXPECT_EQ(fixture::readHeaders(b, "GENERAL")[0].Reserved3, QStringLiteral("kept as written"));
    EXPECT_EQ(fixture::pointerValues(b.read("db/GENERAL.QSC")), QList<qint32>({6, 2, 2, 0, 32700, 9, 9}));
    EXPECT_FALSE(leftovers(b, "GENERAL"));
}

TEST(PackBase, PointerFileGrowsToTheUserCountAndEverythingDeletedEmptiesTheBase) {
    TempBoard b;
    QList<Msg> msgs;
    for (int i = 0; i < 5; ++i) msgs << Msg("gone", i % 2 ? 1 : -1);
    fixture::writeBase(b, "CHAT", msgs);
    QList<qint32> ptrs;
    for (int i = 1; i <= 25; ++i) ptrs << i;
    b.write("db/CHAT.QSC", fixture::pointers(ptrs));
    ASSERT_TRUE(mb::packBase("CHAT", unwatched(true, 40)).ok);
    EXPECT_EQ(b.read("db/CHAT.DAT").size(), 0);
    EXPECT_EQ(b.read("db/CHAT.BIN").size(), 0);
    QList<qint32> want;
    for (int i = 1; i <= 25; ++i) want << std::max(i - 5, 0);
    for (int i = 26; i <= 40; ++i) want << 0;  // new records hold 0
    EXPECT_EQ(fixture::pointerValues(b.read("db/CHAT.QSC")), want);
}

TEST(PackBase, WithoutPointersTheirFileGoesAndAnEmptyBaseIsLeftAlone) {
    TempBoard b;
    fixture::writeBase(b, "FILES", {{"a", 1}, {"b"}});
    b.write("db/FILES.QSC", fixture::pointers({2}));
    ASSERT_TRUE(mb::packBase("FILES", unwatched(false, 0)).ok);
    EXPECT_FALSE(b.exists("db/FILES.QSC"));
    EXPECT_EQ(fixture::texts(b, "FILES"), QList<QByteArray>({"b"}));

    b.write("db/EMPTY.DAT", QByteArray());
    b.write("db/EMPTY.QSC", fixture::pointers({3}));
    const mb::PackResult r = mb::packBase("EMPTY", unwatched(false, 0));
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.packed);
    EXPECT_TRUE(b.exists("db/EMPTY.QSC"));  // nothing at all happens
    EXPECT_FALSE(b.exists("db/EMPTY.BIN"));
}

TEST(PackBase, DamagedTextsAreCutToWhatIsThere) {
    TempBoard b;
    fixture::writeBase(b, "EMAIL", {{"first"}, {"second"}, {"third"}});
    b.write("db/EMAIL.BIN", "firstsecondthi");  // the last text runs past the end
    QByteArray dat = b.read("db/EMAIL.DAT");
    qToLittleEndian<qint32>(0, dat.data() + 582 + mb::kOffMsgPos);  // and one has no position at all
    b.write("db/EMAIL.DAT", dat);
    const mb::PackResult r = mb::packBase("EMAIL", unwatched(false, 0));
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.packed);
    EXPECT_FALSE(r.watched);
    EXPECT_EQ(r.textsCut, 2);
    EXPECT_EQ(fixture::texts(b, "EMAIL"), QList<QByteArray>({"first", "", "thi"}));
    EXPECT_TRUE(fixture::laidEndToEnd(b, "EMAIL"));
}

// Stopped at each moment as if the process had died there, the next access
// finds the old base or the new one, whole: with pointers that move, and
// with pointers that all lie before the first drop (no new pointer file).
TEST(PackBase, AnInterruptedPackLeavesTheOldOrTheNewBaseWhole) {
    HookReset reset;
    const std::pair<QList<qint32>, bool> pointerSets[] = {{{8, 3, 2, 0, 32700, 11}, true}, {{1, 2, 0, 32700, 2, 1}, false}};
    for (const auto& [pointers, moving] : pointerSets) {
        Snapshot packed;
        {
            TempBoard b;
            fixture::writeBase(b, "GENERAL", tenWithTwoDeleted());
            b.write("db/GENERAL.QSC", fixture::pointers(pointers));
            ASSERT_TRUE(mb::packBase("GENERAL", unwatched(true, 6)).ok);
            packed = snapshot(b, "GENERAL");
        }
        struct Case {
            mb::PackPhase at;
            bool committed;
        } cases[] = {{mb::PackPhase::Scanned, false},
                     {mb::PackPhase::Built, false},
                     {mb::PackPhase::DatReplaced, true},
                     {mb::PackPhase::BinReplaced, true}};
        for (const Case& c : cases) {
            TempBoard b;
            fixture::writeBase(b, "GENERAL", tenWithTwoDeleted());
            b.write("db/GENERAL.QSC", fixture::pointers(pointers));
            const Snapshot old = snapshot(b, "GENERAL");
            mb::setPackInterruption([&](mb::PackPhase p) { return p != c.at; });
            EXPECT_FALSE(mb::packBase("GENERAL", unwatched(true, 6)).ok);
            mb::setPackInterruption({});
            // With a new pointer file only, a pack stopped after both its
            // renames leaves something to finish.
            EXPECT_EQ(leftovers(b, "GENERAL"), moving || c.at != mb::PackPhase::BinReplaced) << int(c.at);
            EXPECT_EQ(b.exists("db/GENERAL.~zk32~PKQ"), moving && c.at != mb::PackPhase::Scanned) << int(c.at);

            qint16 flag = 0;
            GetMessageInfo("GENERAL", 1, flag);  // the next reader puts the base right
            EXPECT_EQ(flag, 0);
            EXPECT_FALSE(leftovers(b, "GENERAL")) << int(c.at);
            EXPECT_TRUE(snapshot(b, "GENERAL") == (c.committed ? packed : old)) << int(c.at);
        }
    }
}

// The pointer file is replaced only when a pointer moves or a user has none
// yet; else it stays where it is. A program that keeps the replaced files
// keeps the old pointer file open too, until it lets them go.
TEST(PackBase, ThePointerFileIsReplacedOnlyWhenAPointerMoves) {
    const auto inode = [](const TempBoard& b, const QString& file) {
        struct stat st {};
        return ::stat(QFile::encodeName(b.path("db", file)).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    // The replaced files this process still holds open.
    const auto heldOpen = [] {
        QStringList held;
        for (const QString& fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System)) {
            char buf[4096];
            const ssize_t n = ::readlink(("/proc/self/fd/" + fd.toLatin1()).constData(), buf, sizeof buf);
            const QByteArray link(buf, n > 0 ? qsizetype(n) : 0);
            if (link.contains("/GENERAL.") && link.endsWith(" (deleted)"))
                held << QFileInfo(QString::fromLocal8Bit(link.chopped(10))).fileName();
        }
        held.sort();
        return held;
    };
    struct Case {
        QList<qint32> pointers;
        QList<qint32> after;  // the pointers of users 1..4 after the pack
        bool replaced;
    } cases[] = {
        {{1, 2, 0, 32700}, {1, 2, 0, 32700}, false},
        {{2, 1}, {2, 1, 0, 0}, true},  // grown: the new file holds users 3 and 4
        {{1, 2, 9, 0}, {1, 2, 7, 0}, true},
    };
    for (const Case& c : cases) {
        TempBoard b;
        fixture::writeBase(b, "GENERAL", tenWithTwoDeleted());
        b.write("db/GENERAL.QSC", fixture::pointers(c.pointers));
        const ino_t before = inode(b, "GENERAL.QSC");
        mb::setReplacedFilesKept(true);
        const mb::PackResult r = mb::packBase("GENERAL", unwatched(true, 4));
        const QStringList held = heldOpen();
        mb::releaseReplacedFiles();
        mb::setReplacedFilesKept(false);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_TRUE(r.packed);
        EXPECT_EQ(fixture::pointerValues(b.read("db/GENERAL.QSC")), c.after);
        EXPECT_EQ(inode(b, "GENERAL.QSC") != before, c.replaced) << c.pointers.size();
        EXPECT_FALSE(leftovers(b, "GENERAL"));
        QStringList want = {"GENERAL.BIN", "GENERAL.DAT"};
        if (c.replaced) want << "GENERAL.QSC";
        EXPECT_EQ(held, want);
        EXPECT_TRUE(heldOpen().isEmpty());
    }
}

// A run of many bases holds no more replaced files than a quarter of the
// descriptors it may open: past that they go to the closing process,
// which closes them once ours are closed and leaves none open for long.
TEST(PackBase, ManyReplacedFilesGoAsideBeforeTheyFillTheDescriptors) {
    rlimit was{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &was), 0);
    rlimit low = was;
    low.rlim_cur = std::min<rlim_t>(was.rlim_cur, 64);  // at most 16 held
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    TempBoard b;
    QList<int> held;
    mb::setReplacedFilesKept(true);
    for (int i = 0; i < 12; ++i) {
        const QString name = QStringLiteral("BASE%1").arg(i, 2, 10, QLatin1Char('0'));
        fixture::writeBase(b, name, tenWithTwoDeleted());
        const mb::PackResult r = mb::packBase(name, unwatched(false, 0));
        EXPECT_TRUE(r.ok && r.packed) << r.error.toStdString();
        held << fixture::deletedFilesHeld(b.root(), false);
    }
    mb::releaseReplacedFiles();
    mb::setReplacedFilesKept(false);
    ::setrlimit(RLIMIT_NOFILE, &was);
    // Two a base (no pointer file): 14 held after the seventh, none after
    // the eighth, 8 after the twelfth.
    EXPECT_EQ(held, (QList<int>{2, 4, 6, 8, 10, 12, 14, 0, 2, 4, 6, 8}));
    EXPECT_EQ(fixture::deletedFilesHeld(b.root(), false), 0);
    EXPECT_TRUE(fixture::noDeletedFilesHeldWithin(b.root(), 30000));
}

// Before its commit a pack only reads the pointer file: a pack stopped at
// any moment before its header file is replaced leaves the base's files,
// the pointer file too, byte for byte as they were (a foreign one there, a
// short or a missing one not grown or made); one stopped after it is
// finished by the next reader, the pointers grown and moved, the foreign
// ones gone. The next pack of a base left as it was packs it so.
TEST(PackBase, ThePointerFileChangesOnlyWithTheCommit) {
    HookReset reset;
    struct Files {
        QByteArray dat, bin, qsc;
        bool qscThere = false;
        bool operator==(const Files&) const = default;
    };
    const auto files = [](const TempBoard& b) {
        return Files{b.read("db/GENERAL.DAT"), b.read("db/GENERAL.BIN"), b.read("db/GENERAL.QSC"),
                     b.exists("db/GENERAL.QSC")};
    };
    struct Case {
        const char* what;
        bool keep;
        std::optional<QList<qint32>> pointers;  // none: no pointer file
        std::optional<QList<qint32>> after;     // none: no pointer file after
    } cases[] = {
        {"a foreign pointer file", false, QList<qint32>{9, 3}, std::nullopt},
        {"a short one, nothing moving", true, QList<qint32>{2, 1}, QList<qint32>{2, 1, 0, 0}},
        {"a short one, a pointer moving", true, QList<qint32>{9}, QList<qint32>{7, 0, 0, 0}},
        {"none", true, std::nullopt, QList<qint32>{0, 0, 0, 0}},
    };
    const mb::PackPhase phases[] = {mb::PackPhase::Scanned, mb::PackPhase::Built, mb::PackPhase::DatReplaced,
                                    mb::PackPhase::BinReplaced};
    const char* phaseNames[] = {"its scan", "its new files' sync", "its header file's rename", "its text file's rename"};
    for (const Case& c : cases) {
        const auto fill = [&c](const TempBoard& b) {
            fixture::writeBase(b, "GENERAL", tenWithTwoDeleted());
            if (c.pointers) b.write("db/GENERAL.QSC", fixture::pointers(*c.pointers));
        };
        Files packed;
        {
            TempBoard b;
            fill(b);
            const mb::PackResult r = mb::packBase("GENERAL", unwatched(c.keep, 4));
            ASSERT_TRUE(r.ok && r.packed) << c.what << ": " << r.error.toStdString();
            packed = files(b);
            EXPECT_EQ(packed.qscThere, c.after.has_value()) << c.what;
            EXPECT_EQ(fixture::pointerValues(packed.qsc), c.after.value_or(QList<qint32>())) << c.what;
            EXPECT_FALSE(leftovers(b, "GENERAL")) << c.what;
        }
        for (const mb::PackPhase at : phases) {
            SCOPED_TRACE(std::string(c.what) + ", stopped after " + phaseNames[int(at)]);
            const bool committed = at == mb::PackPhase::DatReplaced || at == mb::PackPhase::BinReplaced;
            TempBoard b;
            fill(b);
            const Files old = files(b);
            mb::setPackInterruption([at](mb::PackPhase p) { return p != at; });
            EXPECT_FALSE(mb::packBase("GENERAL", unwatched(c.keep, 4)).ok);
            mb::setPackInterruption({});
            if (committed) {
                EXPECT_EQ(b.read("db/GENERAL.DAT"), packed.dat);
            } else {
                EXPECT_TRUE(files(b) == old);
            }

            qint16 flag = 0;
            GetMessageInfo("GENERAL", 1, flag);  // the next reader puts the base right
            EXPECT_FALSE(leftovers(b, "GENERAL"));
            EXPECT_FALSE(b.exists("db/GENERAL.~zk32~PKR"));
            EXPECT_TRUE(files(b) == (committed ? packed : old));
            if (!committed) {
                ASSERT_TRUE(mb::packBase("GENERAL", unwatched(c.keep, 4)).ok);
                EXPECT_TRUE(files(b) == packed);
            }
        }
    }
}

TEST(PackBase, AFailureBeforeTheReplacementKeepsTheOldBase) {
    TempBoard b;
    fixture::writeBase(b, "EMAIL", tenWithTwoDeleted());
    const Snapshot old = snapshot(b, "EMAIL");
    ASSERT_TRUE(QDir(b.path("db")).mkdir("EMAIL.~zk32~PKB"));  // the new text file cannot be made
    const mb::PackResult r = mb::packBase("EMAIL", unwatched(false, 0));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("EMAIL.~zk32~PKB"));
    EXPECT_TRUE(snapshot(b, "EMAIL") == old);
    EXPECT_FALSE(b.exists("db/EMAIL.~zk32~PKD"));
}

TEST(PackBase, MessagesAppendedWhileItRunsAreKept) {
    HookReset reset;
    TempBoard b;
    fixture::writeBase(b, "EMAIL", tenWithTwoDeleted());

    // A writer that ignores our lock (a DOS node) appends after the copy
    // has passed the end of the base.
    mb::setPackInterruption([&](mb::PackPhase p) {
        if (p != mb::PackPhase::Scanned) return true;
        MessageHeader h = fixture::header(Msg("late", 0, 1, 2));
        h.MsgPos = qint32(b.read("db/EMAIL.BIN").size() + 1);
        h.MsgLength = 4;
        b.write("db/EMAIL.DAT", b.read("db/EMAIL.DAT") + rec::encodeRecord(h));
        b.write("db/EMAIL.BIN", b.read("db/EMAIL.BIN") + "late");
        return true;
    });
    ASSERT_TRUE(mb::packBase("EMAIL", unwatched(false, 0)).ok);
    QList<QByteArray> texts = fixture::texts(b, "EMAIL");
    ASSERT_EQ(texts.size(), 9);
    EXPECT_EQ(texts.last(), QByteArray("late"));
    EXPECT_TRUE(fixture::laidEndToEnd(b, "EMAIL"));

    // Our own writers wait for the pack and append to the packed base.
    QProcess helper;
    mb::setPackInterruption([&](mb::PackPhase p) {
        if (p == mb::PackPhase::Scanned) {
            fixture::startHelper(helper, "MessageBaseHelper.DISABLED_AppendMany",
                                 {"ZELK_TEST_BOARD=" + b.root(), "ZELK_TEST_TAG=N"});
            EXPECT_TRUE(fixture::waitForBlocked(b.path("db", "EMAIL.LCK"), 1));
        }
        return true;
    });
    QByteArray dat = b.read("db/EMAIL.DAT");
    qToLittleEndian<qint16>(1, dat.data() + mb::kOffDeleted);
    b.write("db/EMAIL.DAT", dat);
    ASSERT_TRUE(mb::packBase("EMAIL", unwatched(false, 0)).ok);
    ASSERT_TRUE(helper.waitForFinished(60000));
    EXPECT_EQ(helper.exitCode(), 0);
    texts = fixture::texts(b, "EMAIL");
    ASSERT_EQ(texts.size(), 8 + 200);
    EXPECT_TRUE(texts[8].startsWith("N-0:"));
    EXPECT_TRUE(texts.last().startsWith("N-199:"));
    EXPECT_TRUE(fixture::laidEndToEnd(b, "EMAIL"));
}

// A node appending without the lock while the new files take the base's
// place: one message wholly before the commit (into the old files), and one
// whose text goes to the old text file while its header lands in the new
// header file. Both end up in the packed base with their texts, the second
// by mending the position of the node's own header.
TEST(PackBase, AMessageAppendedAcrossTheRenamesIsCarried) {
    HookReset reset;
    TempBoard b;
    fixture::writeBase(b, "EMAIL", tenWithTwoDeleted());
    auto append = [&](const QByteArray& text) {
        MessageHeader h = fixture::header(Msg("late", 0, 1, 2));
        h.MsgPos = qint32(b.read("db/EMAIL.BIN").size() + 1);
        h.MsgLength = qint32(text.size());
        b.write("db/EMAIL.BIN", b.read("db/EMAIL.BIN") + text);
        b.write("db/EMAIL.DAT", b.read("db/EMAIL.DAT") + rec::encodeRecord(h));
    };
    mb::setPackInterruption([&](mb::PackPhase p) {
        if (p == mb::PackPhase::Built) append("before the commit");
        if (p == mb::PackPhase::DatReplaced) append("text old, header new");
        return true;
    });
    const mb::PackResult r = mb::packBase("EMAIL", unwatched(false, 0));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.carried, 2);
    EXPECT_EQ(r.saved, 0);
    QList<QByteArray> texts = fixture::texts(b, "EMAIL");
    ASSERT_EQ(texts.size(), 10);
    EXPECT_EQ(texts[8], QByteArray("text old, header new"));
    EXPECT_EQ(texts[9], QByteArray("before the commit"));
    EXPECT_FALSE(b.exists("db/EMAIL.ADD"));
}

namespace {

// A writer outside our lock, as the board appends: the header first, its
// MsgPos from the text file's length, then the text at the end of the text
// file. Each step opens its file by name, as a rename meanwhile would have it.
struct BoardWriter {
    const TempBoard& b;
    QString base;
    MessageHeader header(const QByteArray& text, qint64 textFileLength) const {
        MessageHeader h = fixture::header(Msg(text, 0, 1, 2));
        h.MsgPos = qint32(textFileLength + 1);
        h.MsgLength = qint32(text.size());
        return h;
    }
    void writeHeader(const QByteArray& text, qint16 deleted = 0) const {
        MessageHeader m = header(text, b.read("db/" + base + ".BIN").size());
        m.Deleted = deleted;
        const QByteArray h = rec::encodeRecord(m);
        b.write("db/" + base + ".DAT", b.read("db/" + base + ".DAT") + h);
    }
    void writeText(const QByteArray& text) const {
        QFile bin(b.path("db", base + ".BIN"));
        if (bin.open(QIODevice::Append)) bin.write(text);
    }
};

QList<QByteArray> keptOf(const QList<Msg>& msgs) {
    QList<QByteArray> out;
    for (const Msg& m : msgs)
        if (!m.deleted) out << m.text;
    return out;
}

}  // namespace

// The board writes a header before its text. While a writer outside our
// lock can be running, a header at the end whose text has not arrived yet
// is a message under way: the pack waits for its text instead of cutting
// it, and one whose text never comes is kept beside the base with its
// header whole; a deleted one behind it is dropped, never kept beside the
// base. Where no such writer can run, the same header is damage.
TEST(PackBase, AHeaderWhoseTextIsOnItsWayIsAMessageUnderWay) {
    const struct {
        const char* name;
        int textAfterMs;     // -1: the text never comes
        bool writers;        // a writer outside the lock can be running
        bool deletedBehind;  // a deleted header follows, its text also under way
    } cases[] = {{"text comes", 40, true, false},
                 {"text never comes", -1, true, false},
                 {"text never comes, a deleted header behind it", -1, true, true},
                 {"no writer can run", -1, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempBoard b;
        const QList<Msg> msgs = tenWithTwoDeleted();
        fixture::writeBase(b, "EMAIL", msgs);
        const BoardWriter board{b, "EMAIL"};
        const QByteArray late = "under way, header first";
        board.writeHeader(late);
        if (c.deletedBehind) board.writeHeader("deleted while under way", 1);
        std::thread writer;
        if (c.textAfterMs >= 0)
            writer = std::thread([&] {
                QThread::msleep(ulong(c.textAfterMs));
                board.writeText(late);
            });
        mb::PackOptions options;
        options.outsideWriters = [&] { return c.writers; };
        // A text that never comes is given up after a moment instead of the
        // two seconds a board's slow write may take.
        if (c.textAfterMs < 0) options.lateTextMs = 200;
        QElapsedTimer took;
        took.start();
        const mb::PackResult r = mb::packBase("EMAIL", options);
        const qint64 tookMs = took.elapsed();
        if (writer.joinable()) writer.join();
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.watched, c.writers);
        // The limit asked for is the one kept: the default two seconds would
        // be waited out before the header is saved.
        if (c.textAfterMs < 0 && c.writers) {
            EXPECT_LT(tookMs, 1500);
        }
        QList<QByteArray> want = keptOf(msgs);
        if (c.textAfterMs >= 0) {
            want << late;
            EXPECT_EQ(r.textsCut, 0);
            EXPECT_EQ(r.saved, 0);
            EXPECT_TRUE(fixture::laidEndToEnd(b, "EMAIL"));
        } else if (c.writers) {
            EXPECT_EQ(r.textsCut, 0);
            EXPECT_EQ(r.saved, 1);
            const QByteArray kept = b.read("db/EMAIL.ADD");
            ASSERT_EQ(kept.size(), mb::kHeaderLength);
            MessageHeader h = rec::decodeRecord<MessageHeader>(kept);
            EXPECT_EQ(h.Subject, fixture::header(Msg(late, 0, 1, 2)).Subject);  // the header whole
        } else {
            EXPECT_EQ(r.textsCut, 1);
            want << QByteArray();
        }
        EXPECT_EQ(fixture::texts(b, "EMAIL"), want);
    }
}

// The files a pack keeps late messages in (NAME.ADD headers, NAME.ADB
// texts) are names of ours that grow from pack to pack: a link at either
// (to a file outside the board, to a folder outside, to nothing) is never
// written through; it goes as itself and the message is kept in the
// board's own file. What an earlier pack kept there stays, the new one
// after it.
TEST(PackBase, ALinkAtTheFilesOfSavedMessagesIsNeverWrittenThrough) {
    enum class There { EarlierPack, ToFile, ToFolder, Dangling };
    const struct {
        const char* what;
        const char* name;
        There there;
    } cases[] = {
        {"a message an earlier pack kept", "db/EMAIL.ADD", There::EarlierPack},
        {"the headers' file: a link to a file outside", "db/EMAIL.ADD", There::ToFile},
        {"the headers' file: a link to a folder outside", "db/EMAIL.ADD", There::ToFolder},
        {"the headers' file: a dangling link", "db/EMAIL.ADD", There::Dangling},
        {"the texts' file: a link to a file outside", "db/EMAIL.ADB", There::ToFile},
        {"the texts' file: a link to a folder outside", "db/EMAIL.ADB", There::ToFolder},
        {"the texts' file: a dangling link", "db/EMAIL.ADB", There::Dangling},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempBoard b;
        fixture::writeBase(b, "EMAIL", tenWithTwoDeleted());
        b.write("outside/VICTIM.TXT", "a file outside the board");
        ASSERT_TRUE(QDir().mkpath(b.path("outside/FOLDER")));
        const QByteArray earlier = rec::encodeRecord(fixture::header(Msg("kept before", 0, 1, 2)));
        if (c.there == There::EarlierPack) {
            b.write(c.name, earlier);
        } else {
            const QString target = c.there == There::ToFile     ? b.path("outside/VICTIM.TXT")
                                   : c.there == There::ToFolder ? b.path("outside/FOLDER")
                                                                : b.path("outside/NOTHING");
            ASSERT_TRUE(QFile::link(target, b.path(c.name)));
        }
        const BoardWriter board{b, "EMAIL"};
        const QByteArray late = "under way, header first";
        board.writeHeader(late);
        mb::PackOptions options;
        options.outsideWriters = [] { return true; };
        options.lateTextMs = 200;

        const mb::PackResult r = mb::packBase("EMAIL", options);

        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.saved, 1) << r.notes.join('\n').toStdString();
        EXPECT_EQ(b.read("outside/VICTIM.TXT"), QByteArray("a file outside the board"));
        EXPECT_TRUE(QDir(b.path("outside/FOLDER")).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(b.path("outside/NOTHING")));
        EXPECT_EQ(QDir(b.path("outside")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  (QStringList{"FOLDER", "VICTIM.TXT"}));
        for (const char* kept : {"db/EMAIL.ADD", "db/EMAIL.ADB"}) {
            const QFileInfo file(b.path(kept));
            EXPECT_TRUE(file.isFile() && !file.isSymLink()) << kept;
        }
        const QByteArray kept = b.read("db/EMAIL.ADD");
        const QByteArray before = c.there == There::EarlierPack ? earlier : QByteArray();
        ASSERT_EQ(kept.size(), before.size() + mb::kHeaderLength);
        EXPECT_EQ(kept.left(before.size()), before);
        const MessageHeader h = rec::decodeRecord<MessageHeader>(kept.mid(before.size()));
        EXPECT_EQ(h.Subject, fixture::header(Msg(late, 0, 1, 2)).Subject);
        EXPECT_EQ(fixture::texts(b, "EMAIL"), keptOf(tenWithTwoDeleted()));
    }
}

// A message the board appends header first across the renames of a pack,
// in each way the two halves can fall, ends up in the new base once and
// whole, next to one carried from the old files. Each way is a case of its
// own, so that the cases run side by side.
namespace {
enum Split {
    HeaderOldTextNew,      // header into the old header file, text to the end of the new text file
    HeaderNewInOldNumbers, // header into the new header file, MsgPos from the old text file, text into the new one
    TextAfterOurs,         // header into the new header file, its text late: a carried text takes its place
    TextLateIntoOld,       // header and text into the old files, the text after the renames
    TextFirstInsideOurs,   // text first, at a page boundary within a carried text still being appended, then the header
    HeaderFirstInsideOurs, // header naming the end, then the text at a page boundary within a carried text put there
};

struct SplitCase {
    Split split;
    const char* name;
    bool alongside;  // a whole message in the old files after the last look too
};
}  // namespace

class PackBase : public ::testing::TestWithParam<SplitCase> {};

TEST_P(PackBase, AMessageSplitByTheRenamesIsCarriedWhole) {
    HookReset reset;
    const SplitCase& c = GetParam();
    TempBoard b;
    const QList<Msg> msgs = tenWithTwoDeleted();
    fixture::writeBase(b, "EMAIL", msgs);
    const BoardWriter board{b, "EMAIL"};
    // Carried across a page boundary of the new text file where the
    // writer's text is to start.
    const QByteArray carried = "whole in the old files after the last look" +
                               QByteArray(c.split == TextFirstInsideOurs || c.split == HeaderFirstInsideOurs ? 6000 : 0, '-');
    // Longer than the texts the pack drops, so that where the writer
    // thought its text would go and where it went overlap.
    const QByteArray split = "split by the renames" + QByteArray(60, '.');
    std::thread late;
    int oldBin = -1;
    bool renamed = false;
    mb::PackOptions options{false, 0};
    // The writer takes the end of the new text file while the system
    // moves it through the carry's append a page at a time, and puts
    // its text there before the carry looks at it again.
    options.wait = [&](int ms) {
        const qint64 page = ::sysconf(_SC_PAGESIZE);
        const QByteArray bin = b.read("db/EMAIL.BIN");
        const bool inside = c.split == TextFirstInsideOurs || c.split == HeaderFirstInsideOurs;
        const qint64 at = renamed && inside ? bin.indexOf(carried) : -1;
        if (at >= 0 && (at / page + 1) * page < at + carried.size()) {
            renamed = false;
            const qint64 end = (at / page + 1) * page;
            b.patch("db/EMAIL.BIN", end, split);
            if (c.split == TextFirstInsideOurs)
                b.write("db/EMAIL.DAT", b.read("db/EMAIL.DAT") + rec::encodeRecord(board.header(split, end)));
        }
        if (ms > 0)
            QThread::msleep(ulong(ms));
        else
            QThread::usleep(200);
    };
    mb::setPackInterruption([&](mb::PackPhase p) {
        if (p == mb::PackPhase::Built) {
            if (c.alongside) {
                board.writeHeader(carried);
                board.writeText(carried);
            }
            if (c.split == HeaderOldTextNew || c.split == TextLateIntoOld) board.writeHeader(split);
            if (c.split == TextLateIntoOld) {
                oldBin = ::open(QFile::encodeName(b.path("db", "EMAIL.BIN")).constData(), O_WRONLY | O_APPEND);
                late = std::thread([&] {
                    QThread::msleep(60);
                    EXPECT_EQ(::write(oldBin, split.constData(), size_t(split.size())), split.size());
                });
            }
        }
        if (p == mb::PackPhase::DatReplaced && c.split == HeaderNewInOldNumbers) board.writeHeader(split);
        if (p == mb::PackPhase::BinReplaced) {
            renamed = true;
            if (c.split == HeaderFirstInsideOurs) board.writeHeader(split);
            if (c.split == HeaderOldTextNew || c.split == HeaderNewInOldNumbers) board.writeText(split);
            if (c.split == TextAfterOurs) {
                board.writeHeader(split);
                late = std::thread([&] {
                    QThread::msleep(80);
                    board.writeText(split);
                });
            }
        }
        return true;
    });
    const mb::PackResult r = mb::packBase("EMAIL", options);
    mb::setPackInterruption({});
    if (late.joinable()) late.join();
    if (oldBin >= 0) ::close(oldBin);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.saved, 0);
    EXPECT_FALSE(b.exists("db/EMAIL.ADD"));
    QList<QByteArray> texts = fixture::texts(b, "EMAIL");
    ASSERT_EQ(texts.size(), c.alongside ? 10 : 9);
    EXPECT_EQ(texts.mid(0, 8), keptOf(msgs));
    EXPECT_EQ(QSet<QByteArray>(texts.begin() + 8, texts.end()),
              c.alongside ? QSet<QByteArray>({carried, split}) : QSet<QByteArray>({split}));
    EXPECT_EQ(b.read("db/EMAIL.DAT").size() % mb::kHeaderLength, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Splits, PackBase,
    ::testing::Values(SplitCase{HeaderOldTextNew, "HeaderOldTextNew", true},
                      SplitCase{HeaderOldTextNew, "HeaderOldTextNewAlone", false},
                      SplitCase{HeaderNewInOldNumbers, "HeaderNewInOldNumbersTextNew", true},
                      SplitCase{HeaderNewInOldNumbers, "HeaderNewInOldNumbersTextNewAlone", false},
                      SplitCase{TextAfterOurs, "TextAfterACarriedOne", true},
                      SplitCase{TextLateIntoOld, "TextLateIntoTheOldFile", true},
                      SplitCase{TextFirstInsideOurs, "TextFirstInsideACarriedText", true},
                      SplitCase{HeaderFirstInsideOurs, "HeaderFirstTextInsideACarriedText", true}),
    [](const ::testing::TestParamInfo<SplitCase>& i) { return std::string(i.param.name); });
