#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <QtEndian>

#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "msgbase/BaseStore.h"
#include "msgbase/MessageBase.h"
#include "platform/SingleInstance.h"
#include "shared/RecordFile.h"
#include "tests/common/BaseFixture.h"
#include "tests/common/TempBoard.h"

using fixture::Msg;

namespace {

// A header image put together byte by byte, independently of the codec.
QByteArray handBuiltHeader() {
    QByteArray img(582, '\0');
    auto i32 = [&](int off, qint32 v) { qToLittleEndian<qint32>(v, img.data() + off); };
    auto i16 = [&](int off, qint16 v) { qToLittleEndian<qint16>(v, img.data() + off); };
    auto text = [&](int off, int width, const QByteArray& v) {
        img.replace(off, width, v.leftJustified(width, ' ', true));
    };
    i32(0, 12);
    i32(4, -7);
    text(8, 40, "Sysop");
    text(48, 40, "J\xe9r\xf4me");  // Windows-1252 letters
    text(88, 80, "1:234/5");
    text(168, 80, "0");
    i16(248, 1);
    i16(250, 3);
    i32(252, 1781416086);
    i32(256, 3999999);
    i32(260, 11);
    i32(264, 22);
    text(268, 64, "Subject \x03" "1coloured");
    i16(332, -1);
    text(334, 40, "Mon Dec 14, 2026 05:48:06 +0100");
    i32(374, 1);
    i32(378, 123456);
    text(382, 12, "FILE.ZIP");
    text(394, 64, "C:\\BBS\\ATTACH\\FILE.ZIP");
    i32(458, 0x4000);
    i32(462, 5);
    i32(466, 6);
    text(470, 8, "SNTEMAIL");
    i32(478, 2147483647);
    i32(482, 65536);
    i16(486, 7);
    i16(488, 8);
    i32(490, 9);
    text(494, 24, "r2");
    text(518, 64, "r3");
    return img;
}

}  // namespace

TEST(MessageHeader, HandBuiltImageRoundTripsByteForByte) {
    const QByteArray img = handBuiltHeader();
    const MessageHeader h = rec::decodeRecord<MessageHeader>(img);
    EXPECT_EQ(h.FromUserNo, 12);
    EXPECT_EQ(h.ToUserNo, -7);
    EXPECT_EQ(h.ToHandle, QString::fromUtf8("J\u00e9r\u00f4me"));
    EXPECT_EQ(h.FromNetId, 1);
    EXPECT_EQ(h.ToNetId, 3);
    EXPECT_EQ(h.TimeStamp, 1781416086);
    EXPECT_EQ(h.SysMsgNo, 3999999);
    EXPECT_EQ(h.Subject, QStringLiteral("Subject \x03" "1coloured"));
    EXPECT_EQ(h.Deleted, -1);
    EXPECT_EQ(h.Offline, 1);
    EXPECT_EQ(h.AttFilePath, QStringLiteral("C:\\BBS\\ATTACH\\FILE.ZIP"));
    EXPECT_EQ(h.MsgFlags, 0x4000);
    EXPECT_EQ(h.Filename, QStringLiteral("SNTEMAIL"));
    EXPECT_EQ(h.MsgPos, 2147483647);
    EXPECT_EQ(h.MsgLength, 65536);
    EXPECT_EQ(h.OriginNode, 9);
    EXPECT_EQ(h.Reserved3, QStringLiteral("r3"));
    EXPECT_EQ(rec::encodeRecord(h), img);

    // The same values set on a new record give the same bytes.
    MessageHeader n = rec::freshRecord<MessageHeader>();
    n.FromUserNo = 12, n.ToUserNo = -7, n.FromHandle = "Sysop", n.ToHandle = h.ToHandle;
    n.FromNetNode = "1:234/5", n.ToNetNode = "0", n.FromNetId = 1, n.ToNetId = 3;
    n.TimeStamp = 1781416086, n.SysMsgNo = 3999999, n.ThreadBk = 11, n.ThreadBkN = 22, n.Subject = h.Subject;
    n.Deleted = -1, n.Creation = "Mon Dec 14, 2026 05:48:06 +0100", n.Offline = 1, n.AttFileSize = 123456;
    n.AttFileName = "FILE.ZIP", n.AttFilePath = h.AttFilePath, n.MsgFlags = 0x4000, n.Reserved1 = 5, n.DbId = 6;
    n.Filename = "SNTEMAIL", n.MsgPos = 2147483647, n.MsgLength = 65536, n.OriginNet = 7, n.FidoFlags = 8;
    n.OriginNode = 9, n.Reserved2 = "r2", n.Reserved3 = "r3";
    EXPECT_EQ(rec::encodeRecord(n), img);
}

TEST(MessageBase, AppendFollowsTheFileLengths) {
    TempBoard b;
    // 1,165 bytes: two whole records and one stray byte.
    fixture::writeBase(b, "EMAIL", {{"first"}, {"second"}});
    b.write("db/EMAIL.DAT", b.read("db/EMAIL.DAT") + "x");
    b.write("db/EMAIL.BIN", QByteArray());
    QFile::remove(b.path("db", "EMAIL.BIN"));

    MessageHeader h = fixture::header({"", 0, 1, 5});
    qint16 flag = 7;
    EXPECT_EQ(AppendMessage("email ", h, QByteArray("hello\r\n"), flag), 3);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(b.read("db/EMAIL.DAT").size(), 3 * 582);
    EXPECT_EQ(h.MsgPos, 1);  // no text file yet
    EXPECT_EQ(h.MsgLength, 7);

    MessageHeader h2 = fixture::header({"", 0, 1, 6});
    EXPECT_EQ(AppendMessage("EMAIL", h2, QStringLiteral("caf\u00e9"), flag), 4);
    EXPECT_EQ(h2.MsgPos, 8);
    EXPECT_EQ(b.read("db/EMAIL.BIN"), QByteArray("hello\r\ncaf\xe9"));  // appended unchanged, nothing added

    const MessageHeader back = GetMessageInfo("EMAIL", 3, flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(back.ToUserNo, 5);
    EXPECT_EQ(back.MsgPos, 1);
    EXPECT_EQ(back.Reserved3, QStringLiteral("kept as written"));
    EXPECT_TRUE(b.errorLogLines().isEmpty());
}

// The board appends without our lock, its header first and then its text.
// An append of ours while such a text is still on its way waits for it, so
// that the board's header keeps its own text; a text that never comes (a
// damaged base) holds it up only a moment.
TEST(MessageBase, AppendWaitsForTheTextOfAMessageUnderWay) {
    const struct {
        const char* name;
        int arrivesAfterMs;  // -1: never
    } cases[] = {{"arrives", 30}, {"never arrives", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempBoard b;
        fixture::writeBase(b, "EMAIL", {{"first"}, {"second"}});
        const QByteArray board = "the board's text, header first";
        MessageHeader theirs = fixture::header({"", 0, 1, 5});
        theirs.MsgPos = qint32(b.read("db/EMAIL.BIN").size() + 1);
        theirs.MsgLength = qint32(board.size());
        b.write("db/EMAIL.DAT", b.read("db/EMAIL.DAT") + rec::encodeRecord(theirs));
        std::thread writer;
        if (c.arrivesAfterMs >= 0)
            writer = std::thread([&] {
                QThread::msleep(ulong(c.arrivesAfterMs));
                QFile bin(b.path("db", "EMAIL.BIN"));
                if (bin.open(QIODevice::Append)) bin.write(board);
            });
        MessageHeader ours = fixture::header({"", 0, 1, 6});
        qint16 flag = 0;
        QElapsedTimer took;
        took.start();
        EXPECT_EQ(AppendMessage("EMAIL", ours, QByteArray("our text"), flag), 4);
        const qint64 ms = took.elapsed();
        if (writer.joinable()) writer.join();
        EXPECT_EQ(flag, 0);
        const QList<QByteArray> texts = fixture::texts(b, "EMAIL");
        ASSERT_EQ(texts.size(), 4);
        EXPECT_EQ(texts[3], QByteArray("our text"));
        if (c.arrivesAfterMs >= 0) {
            EXPECT_EQ(texts[2], board);
            EXPECT_TRUE(fixture::laidEndToEnd(b, "EMAIL"));
        } else {
            EXPECT_LT(ms, 5000);
        }
    }
}

// The system moves a file's length a page of its cache at a time: written
// in one piece, a header across a page boundary would show the board, which
// takes the length without our lock, a length half way through it (its
// record would then go out of step), and a long text a length inside it.
// Each file's length moves once per append.
TEST(MessageBase, AppendMovesEachFileLengthOnce) {
    TempBoard b;
    fixture::writeBase(b, "EMAIL", {});
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<qint64> textLengths;
    std::mutex seenLock;
    std::thread watcher([&] {
        const int dat = ::open(QFile::encodeName(b.path("db", "EMAIL.DAT")).constData(), O_RDONLY);
        const int bin = ::open(QFile::encodeName(b.path("db", "EMAIL.BIN")).constData(), O_RDONLY | O_CREAT, 0666);
        struct stat st {};
        qint64 last = -1;
        while (!stop) {
            if (::fstat(dat, &st) == 0 && st.st_size % mb::kHeaderLength != 0) ++torn;
            if (::fstat(bin, &st) == 0 && st.st_size != last) {
                last = st.st_size;
                std::lock_guard<std::mutex> g(seenLock);
                textLengths.push_back(last);
            }
        }
        ::close(dat);
        ::close(bin);
    });
    qint16 flag = 0;
    for (int i = 0; i < 1500; ++i) {
        MessageHeader h = fixture::header({"", 0, 1, 5});
        ASSERT_GT(AppendMessage("EMAIL", h, QByteArray(100 + (i * 977) % 9000, char('a' + i % 26)), flag), 0);
    }
    stop = true;
    watcher.join();
    EXPECT_EQ(torn, 0);
    QSet<qint64> ends{0};
    for (const auto& [pos, length] : fixture::textPlaces(b, "EMAIL")) ends.insert(qint64(pos) - 1 + length);
    int inside = 0;
    for (qint64 seen : textLengths)
        if (!ends.contains(seen)) ++inside;
    EXPECT_EQ(inside, 0) << "text file lengths seen inside a text";
}

TEST(MessageBase, GetMessageCleansUnlessRaw) {
    TempBoard b;
    b.write("db/EMAIL.BIN", QByteArray("a\rb\nc\r\n\r\n") + "x\x03" "4y  \r\n");
    struct Case {
        qint32 pos, len;
        bool strip, raw;
        QString want;
    } cases[] = {
        {1, 9, false, false, QStringLiteral("a\r\nb\r\nc")},
        {1, 9, false, true, QStringLiteral("a\rb\nc\r\n\r\n")},
        {10, 8, false, false, QStringLiteral("x\x03" "4y")},
        {10, 8, true, false, QStringLiteral("xy")},
        {10, 8, true, true, QStringLiteral("xy  \r\n")},
        {1, 0, false, false, QString()},
    };
    for (const Case& c : cases) {
        qint16 flag = 7;
        EXPECT_EQ(GetMessage("EMAIL", c.pos, c.len, c.strip, c.raw, flag), c.want) << c.pos << " " << c.len;
        EXPECT_EQ(flag, 0);
    }
    qint16 flag = 0;
    EXPECT_EQ(GetMessage("SNTEMAIL", 1, 5, false, false, flag), QString());
    EXPECT_EQ(flag, -1);
    EXPECT_TRUE(b.errorLogLines().isEmpty());  // a missing text file is not logged
}

TEST(MessageBase, GetMessageInfoFailures) {
    TempBoard b;
    qint16 flag = 0;
    // Missing header file: zero header, not logged.
    MessageHeader h = GetMessageInfo("EMAIL", 1, flag);
    EXPECT_EQ(flag, -1);
    EXPECT_EQ(h.MsgLength, 0);
    EXPECT_EQ(rec::encodeRecord(h), QByteArray(582, '\0'));
    // Beyond the last record.
    fixture::writeBase(b, "EMAIL", {{"one"}});
    h = GetMessageInfo("EMAIL", 2, flag);
    EXPECT_EQ(flag, -1);
    EXPECT_TRUE(b.errorLogLines().isEmpty());
    // A record number below 1 is an error of the call, and logged.
    GetMessageInfo("EMAIL", 0, flag);
    EXPECT_EQ(flag, -1);
    PutMessageInfo("EMAIL", 0, h, flag);
    EXPECT_EQ(flag, -1);
    const QStringList log = b.errorLogLines();
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].endsWith("modZELK GetMessageInfo - Bad record number")) << log[0].toStdString();
    EXPECT_TRUE(log[1].endsWith("modZELK PutMessageInfo - Bad record number")) << log[1].toStdString();
}

TEST(MessageBase, PutMessageInfoRewritesOneRecord) {
    TempBoard b;
    fixture::writeBase(b, "SNTEMAIL", {{"one"}, {"two"}, {"three"}});
    const QByteArray before = b.read("db/SNTEMAIL.DAT");
    qint16 flag = 0;
    MessageHeader h = GetMessageInfo("SNTEMAIL", 2, flag);
    h.Offline = 1;
    PutMessageInfo("SNTEMAIL", 2, h, flag);
    EXPECT_EQ(flag, 0);
    const QByteArray after = b.read("db/SNTEMAIL.DAT");
    EXPECT_EQ(after.left(582 + 374), before.left(582 + 374));
    EXPECT_EQ(qFromLittleEndian<qint32>(after.constData() + 582 + 374), 1);
    EXPECT_EQ(after.mid(582 + 378), before.mid(582 + 378));
}

namespace {
MessageRef refTo(const QString& base, qint32 n) {
    qint16 flag = 0;
    return {n, MessageKey::of(GetMessageInfo(base, n, flag))};
}
}  // namespace

TEST(MessageBase, DeleteMessageTogglesTheMark) {
    TempBoard b;
    struct Case {
        qint16 folder;
        const char* base;
        qint16 before, after;
    } cases[] = {{1, "EMAIL", 0, 1}, {1, "EMAIL", 1, 0}, {2, "SNTEMAIL", 5, 0}, {2, "SNTEMAIL", -1, 0}};
    for (const Case& c : cases) {
        fixture::writeBase(b, c.base, {{"keep", 0}, {"this", c.before}});
        CurrentFolder = c.folder;
        const QByteArray before = b.read(QStringLiteral("db/%1.DAT").arg(c.base));
        EXPECT_EQ(DeleteMessage({refTo(c.base, 2)}), MarkResult::Written);
        qint16 flag = 0;
        EXPECT_EQ(GetMessageInfo(c.base, 2, flag).Deleted, c.after) << c.base << " " << c.before;
        // Only the mark's two bytes were written.
        QByteArray expected = before;
        qToLittleEndian<qint16>(c.after, expected.data() + 582 + mb::kOffDeleted);
        EXPECT_EQ(b.read(QStringLiteral("db/%1.DAT").arg(c.base)), expected);
    }
    // No header file: the messages are gone with it; nothing is created.
    QFile::remove(b.path("db", "EMAIL.DAT"));
    CurrentFolder = 1;
    EXPECT_EQ(DeleteMessage({{1, {}}}), MarkResult::BaseChanged);
    EXPECT_FALSE(b.exists("db/EMAIL.DAT"));
    EXPECT_TRUE(b.errorLogLines().isEmpty());
    CurrentFolder = 1;
}

// A record named by its number is changed only while it holds the message
// it held when it was read; a command naming several changes all or none.
TEST(MessageBase, ChangesReachOnlyTheMessagesThatWereRead) {
    TempBoard b;
    CurrentFolder = 1;
    fixture::writeBase(b, "EMAIL", {{"one", 0}, {"two", 0}, {"three", 0}});
    const MessageRef one = refTo("EMAIL", 1), two = refTo("EMAIL", 2), three = refTo("EMAIL", 3);
    auto with = [](MessageRef r, auto change) {
        change(r.key);
        return r;
    };
    struct Case {
        const char* what;
        QList<MessageRef> named;
    };
    const std::vector<Case> changed = {
        {"another system number", {with(two, [](MessageKey& k) { ++k.sysMsgNo; })}},
        {"another text position", {with(two, [](MessageKey& k) { k.msgPos += 4; })}},
        {"another time stamp", {with(two, [](MessageKey& k) { --k.timeStamp; })}},
        {"beyond the end", {MessageRef{4, three.key}}},
        {"one of several moved", {one, three, MessageRef{2, three.key}}},
        {"record 0", {MessageRef{0, one.key}}},
    };
    // Keys differ between the records to begin with.
    ASSERT_FALSE(one.key == two.key);
    ASSERT_FALSE(two.key == three.key);
    const QByteArray before = b.read("db/EMAIL.DAT");
    for (const Case& c : changed) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DeleteMessage(c.named), MarkResult::BaseChanged);
        EXPECT_EQ(b.read("db/EMAIL.DAT"), before);
    }
    EXPECT_TRUE(b.errorLogLines().isEmpty());  // not a failure: the base moved on
    EXPECT_EQ(DeleteMessage({one, three}), MarkResult::Written);
    const QList<MessageHeader> after = fixture::readHeaders(b, "EMAIL");
    EXPECT_EQ(after[0].Deleted, 1);
    EXPECT_EQ(after[1].Deleted, 0);
    EXPECT_EQ(after[2].Deleted, 1);
}

// A message named by its identity is found in its record while that holds
// it, else again by its system number and time wherever a pack moved it (its
// text position changes with the pack); one that no record, or more than
// one, could be is gone.
TEST(MessageBase, FindMessageFollowsAMessageThroughAPack) {
    TempBoard b;
    const QList<fixture::Msg> before = {{"one", 0, 0, 0, 10}, {"two", 0, 0, 0, 20}, {"three", 0, 0, 0, 30}};
    struct Case {
        const char* what;
        QList<fixture::Msg> now;  // the base when the message is looked for
        Found found;
        qint32 record;            // where it is found
    };
    const std::vector<Case> cases = {
        {"in its record", before, Found::Here, 3},
        {"in its record, another with its number and time after it", {before[0], before[1], before[2], {"copy", 0, 0, 0, 30}},
         Found::Here, 3},
        {"packed into record 1", {before[2]}, Found::Here, 1},
        {"packed into record 2", {before[1], before[2]}, Found::Here, 2},
        {"packed away", {before[0], before[1]}, Found::Gone, 0},
        {"packed, two with its number and time", {{"three", 0, 0, 0, 30}, {"other", 0, 0, 0, 30}}, Found::Gone, 0},
        {"no header file", {}, Found::Gone, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::writeBase(b, "EMAIL", before);
        const MessageRef seen = refTo("EMAIL", 3);
        if (c.now.isEmpty()) {
            QFile::remove(b.path("db", "EMAIL.DAT"));
            QFile::remove(b.path("db", "EMAIL.LCK"));
        } else {
            fixture::writeBase(b, "EMAIL", c.now);
        }
        MessageRef message = seen;
        MessageHeader header;
        QString text;
        EXPECT_EQ(FindMessage("EMAIL", message, header, &text), c.found);
        if (c.found == Found::Here) {
            EXPECT_EQ(header.Subject, "three");
            EXPECT_EQ(text, "three");
            EXPECT_EQ(message.record, c.record);
            EXPECT_EQ(message.key, refTo("EMAIL", c.record).key);  // as it stands now, for the marks to check
        } else {
            EXPECT_EQ(message.record, seen.record);
            EXPECT_EQ(message.key, seen.key);
        }
    }
    EXPECT_FALSE(b.exists("db/EMAIL.LCK"));  // a base without headers is not locked into being
    EXPECT_TRUE(b.errorLogLines().isEmpty());
}

TEST(MessageBase, SequenceNumbers) {
    TempBoard b;
    struct Case {
        const char* stored;  // nullptr: no file
        int size;
        qint32 want;
    } cases[] = {
        {nullptr, 0, 2},
        {"", 0, 2},
        {"\x01\x00\x00\x00", 4, 2},
        {"\xfe\x08\x3d\x00", 4, 3999999},  // 3,999,998
        {"\xff\x08\x3d\x00", 4, 1},        // 3,999,999
    };
    for (const Case& c : cases) {
        QFile::remove(b.path("dat", "DBSEQ.DAT"));
        if (c.stored) b.write("dat/DBSEQ.DAT", QByteArray(c.stored, c.size));
        qint16 flag = 7;
        EXPECT_EQ(GetSeqNum(flag), c.want);
        EXPECT_EQ(flag, 0);
        EXPECT_EQ(qFromLittleEndian<qint32>(b.read("dat/DBSEQ.DAT").constData()), c.want);
    }
    qint16 flag = 0;
    EXPECT_EQ(GetSeqNum(flag), 2);  // after 1 comes 2
}

// Run by AppendsFromTwoProcessesInterleaveCleanly in its own process.
TEST(MessageBaseHelper, DISABLED_AppendMany) {
    const QString tag = qEnvironmentVariable("ZELK_TEST_TAG");
    ASSERT_TRUE(fixture::useHelperBoard());
    qint16 flag = 0;
    for (int i = 0; i < 200; ++i) {
        // Texts of varied length, each saying whose and which it is.
        const QByteArray text = (tag + "-" + QString::number(i) + ":").toLatin1() + QByteArray(1 + (i * 37) % 300, tag[0].toLatin1());
        MessageHeader h = fixture::header({text, 0, 1, 2, 0, 0, tag + "-" + QString::number(i)});
        ASSERT_GT(AppendMessage("EMAIL", h, text, flag), 0);
    }
}

TEST(MessageBase, AppendsFromTwoProcessesInterleaveCleanly) {
    TempBoard b;
    // Both writers start while the base is locked, so they really run at once.
    plat::LockFile gate;
    ASSERT_TRUE(gate.lock(b.path("db", "EMAIL.LCK"), plat::LockFile::Mode::Exclusive, true));
    QProcess a, c;
    fixture::startHelper(a, "MessageBaseHelper.DISABLED_AppendMany", {"ZELK_TEST_BOARD=" + b.root(), "ZELK_TEST_TAG=A"});
    fixture::startHelper(c, "MessageBaseHelper.DISABLED_AppendMany", {"ZELK_TEST_BOARD=" + b.root(), "ZELK_TEST_TAG=B"});
    ASSERT_TRUE(fixture::waitForBlocked(b.path("db", "EMAIL.LCK"), 2));
    gate.unlock();
    ASSERT_TRUE(a.waitForFinished(60000));
    ASSERT_TRUE(c.waitForFinished(60000));
    EXPECT_EQ(a.exitCode(), 0);
    EXPECT_EQ(c.exitCode(), 0);

    const QList<MessageHeader> headers = fixture::readHeaders(b, "EMAIL");
    ASSERT_EQ(headers.size(), 400);
    EXPECT_TRUE(fixture::laidEndToEnd(b, "EMAIL"));  // consecutive, nothing overlaps, nothing lost
    const QByteArray bin = b.read("db/EMAIL.BIN");
    QSet<QString> seen;
    for (const MessageHeader& h : headers) {
        EXPECT_TRUE(fixture::textOf(bin, h).startsWith((h.Subject + ":").toLatin1())) << h.Subject.toStdString();
        seen.insert(h.Subject);
    }
    EXPECT_EQ(seen.size(), 400);
}
