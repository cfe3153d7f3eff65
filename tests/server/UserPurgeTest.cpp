#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <iostream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "msgbase/BasePack.h"
#include "server/users/UserPurge.h"
#include "server/core/ServerGlobals.h"
#include "tests/common/HeldFile.h"
#include "tests/common/LoopPulse.h"
#include "tests/common/ServerGlobalsGuard.h"
#include "tests/common/TempBoard.h"
#include "tests/common/BaseFixture.h"

using fixture::Msg;

namespace {

struct Files {
    QByteArray dat, bin, qsc;
    bool operator==(const Files&) const = default;
};

Files files(const TempBoard& b, const QString& name) {
    return {b.read("db/" + name + ".DAT"), b.read("db/" + name + ".BIN"), b.read("db/" + name + ".QSC")};
}

ino_t inode(const QString& host) {
    struct stat st {};
    ::stat(QFile::encodeName(host).constData(), &st);
    return st.st_ino;
}

// Everything in the board's folders, name to bytes.
QMap<QString, QByteArray> everything(const TempBoard& b) {
    QMap<QString, QByteArray> out;
    for (const char* folder : {"main", "dat", "db", "temp"})
        for (const QFileInfo& fi : QDir(b.path(folder)).entryInfoList(QDir::Files))
            if (fi.fileName() != "Z32ERROR.LOG" && !fi.fileName().endsWith(".LCK"))
                out[QString::fromLatin1(folder) + '/' + fi.fileName()] = b.read(QString::fromLatin1(folder) + '/' + fi.fileName());
    return out;
}

struct LockWait {
    explicit LockWait(int ms) { users::setBaseLockWait(ms); }
    ~LockWait() { users::setBaseLockWait(5000); }
};

}  // namespace

// Texts of 10, 4 and 6 characters; the middle one is the user's.
TEST(PurgeUserMessages, CutsTheUsersTextAndMovesTheOthersUp) {
    TempBoard b;
    fixture::writeBase(b, "EMAIL", {Msg("0123456789", 0, 2, 3), Msg("ABCD", 0, 2, 5), Msg("uvwxyz", 1, 4, 3)});
    b.write("db/EMAIL.QSC", fixture::pointers({11, 12, 13, 14, 15, 16}));
    const QByteArray before = b.read("db/EMAIL.DAT");

    QString error;
    ASSERT_TRUE(PurgeUserMessages(5, "EMAIL", false, error)) << error.toStdString();

    const QByteArray dat = b.read("db/EMAIL.DAT");
    ASSERT_EQ(dat.size(), 2 * mb::kHeaderLength);
    EXPECT_EQ(dat.left(mb::kHeaderLength), before.left(mb::kHeaderLength));
    QByteArray third = before.mid(2 * mb::kHeaderLength);
    qToLittleEndian<qint32>(11, third.data() + mb::kOffMsgPos);
    EXPECT_EQ(dat.mid(mb::kHeaderLength), third) << "only MsgPos of the kept header changes";
    EXPECT_EQ(b.read("db/EMAIL.BIN"), QByteArray("0123456789uvwxyz\r\n"));
    EXPECT_EQ(fixture::pointerValues(b.read("db/EMAIL.QSC")), QList<qint32>({11, 12, 13, 14, 0, 16}));
    EXPECT_FALSE(b.exists("db/EMAIL.~zk32~PKD") || b.exists("db/EMAIL.~zk32~PKB") || b.exists("db/EMAIL.~zk32~PKQ"));
    EXPECT_TRUE(b.errorLogLines().isEmpty());
}

TEST(PurgeUserMessages, WithoutAMessageOfTheUserTheBaseOnlyGainsItsLineEnd) {
    TempBoard b;
    fixture::writeBase(b, "EMAIL", {Msg("one", 0, 2, 3), Msg("two", 0, 5, 4)});
    const Files before = files(b, "EMAIL");
    const ino_t datInode = inode(b.path("db", "EMAIL.DAT"));

    QString error;
    ASSERT_TRUE(PurgeUserMessages(5, "EMAIL", false, error));
    EXPECT_EQ(b.read("db/EMAIL.DAT"), before.dat);
    EXPECT_EQ(inode(b.path("db", "EMAIL.DAT")), datInode) << "the header file is not rewritten";
    EXPECT_EQ(b.read("db/EMAIL.BIN"), before.bin + "\r\n");
    EXPECT_FALSE(b.exists("db/EMAIL.QSC"));
}

TEST(PurgeUserMessages, ABaseOfOnlyTheUsersMailEndsEmpty) {
    TempBoard b;
    fixture::writeBase(b, "ONELINE", {Msg("\r\n", 0, 2, 8), Msg("\r\n", 0, 3, 8)});
    QString error;
    ASSERT_TRUE(PurgeUserMessages(8, "ONELINE", false, error));
    EXPECT_EQ(b.read("db/ONELINE.DAT").size(), 0);
    EXPECT_EQ(b.read("db/ONELINE.BIN"), QByteArray("\r\n"));
}

// One message from user 5 to user 7 in each base: which purge removes it.
TEST(PurgeUserFiles, EachBaseIsKeyedOnItsOwnSide) {
    const struct {
        qint32 user;
        bool email, sntemail, oneline;  // kept?
    } cases[] = {{5, true, false, true}, {7, false, true, false}, {6, true, true, true}};
    for (const auto& c : cases) {
        TempBoard b;
        for (const char* base : {"EMAIL", "SNTEMAIL", "ONELINE"}) fixture::writeBase(b, base, {Msg("hello", 0, 5, 7)});
        ASSERT_TRUE(PurgeUserFiles(c.user));
        EXPECT_EQ(b.read("db/EMAIL.DAT").size() > 0, c.email) << c.user;
        EXPECT_EQ(b.read("db/SNTEMAIL.DAT").size() > 0, c.sntemail) << c.user;
        EXPECT_EQ(b.read("db/ONELINE.DAT").size() > 0, c.oneline) << c.user;
    }
}

TEST(PurgeUserFiles, DropsTheUsersAddressLinesByNumber) {
    const QByteArray uip =
        "system-daemon,SYSTEM-DAEMON,1:1/1,1\r\n"
        "alpha,1,a@x\r\n"
        "ten,10,b@x\r\n"
        "eleven,11,c@x\r\n"
        "hundred,100,d@x\r\n"
        "twelve,12abc,e@x\r\n"
        "lonely\r\n"
        "\r\n"
        "last,1";
    const struct {
        qint32 user;
        QByteArray expected;
    } cases[] = {
        {1, "system-daemon,SYSTEM-DAEMON,1:1/1,1\r\nten,10,b@x\r\neleven,11,c@x\r\nhundred,100,d@x\r\n"
            "twelve,12abc,e@x\r\nlonely\r\n\r\n"},
        {12, "system-daemon,SYSTEM-DAEMON,1:1/1,1\r\nalpha,1,a@x\r\nten,10,b@x\r\neleven,11,c@x\r\n"
             "hundred,100,d@x\r\nlonely\r\n\r\nlast,1\r\n"},
        {99, uip},  // nobody's line: the file is left as it is
    };
    // The sysop's files of the names a temporary once had stay as they are;
    // ours, with our mark, is gone.
    const QStringList sysops = {"main/HANDLES.TMP", "temp/HANDLES.TMP", "main/HANDLES.UIP.bak"};
    for (const auto& c : cases) {
        TempBoard b;
        b.write("main/HANDLES.UIP", uip);
        for (const QString& f : sysops) b.write(f, "the sysop's");
        EXPECT_TRUE(PurgeUserFiles(c.user));
        EXPECT_EQ(b.read("main/HANDLES.UIP"), c.expected) << c.user;
        for (const QString& f : sysops) EXPECT_EQ(b.read(f), "the sysop's") << f.toStdString();
        EXPECT_FALSE(b.exists("main/HANDLES.UIP.~zk32~TMP"));
    }
}

TEST(PurgeUserFiles, EveryLineEndEndsAnAddressLine) {
    // A lone CR ends a line as CR LF and LF do: the line after it is a line
    // of its own, kept or dropped by its own number.
    const struct {
        const char* name;
        QByteArray uip;
        qint32 user;
        QByteArray expected;
    } cases[] = {
        {"lone CR, first dropped", "one,1,a@x\rtwo,2,b@x\r\n", 1, "two,2,b@x\r\n"},
        {"lone CR, second dropped", "one,1,a@x\rtwo,2,b@x\r\n", 2, "one,1,a@x\r\n"},
        {"lone LF", "one,1,a@x\ntwo,2,b@x", 2, "one,1,a@x\r\n"},
        {"CR at the end", "one,1,a@x\r\ntwo,2,b@x\r", 1, "two,2,b@x\r\n"},
        {"empty line between CRs", "one,1,a@x\r\rtwo,2,b@x\r\n", 2, "one,1,a@x\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempBoard b;
        b.write("main/HANDLES.UIP", c.uip);
        EXPECT_TRUE(PurgeUserFiles(c.user));
        EXPECT_EQ(b.read("main/HANDLES.UIP"), c.expected);
    }
}

TEST(PurgeUserFiles, VotesAndOwnFilesStopAtTheFirstGap) {
    TempBoard b;
    for (int n : {1, 2, 4}) b.write(QStringLiteral("dat/VOTE%1.DAT").arg(n), QByteArray(40, '\x07'));
    for (int n : {1, 2, 4}) b.write(QStringLiteral("dat/MM5.%1").arg(n), "mm");
    b.write("dat/AB5.DAT", "book");
    b.write("dat/IRC5.DAT", "chat");
    b.write("dat/AB6.DAT", "someone else's");

    ASSERT_TRUE(PurgeUserFiles(5));
    QByteArray voted(40, '\x07');
    voted[16] = 0;
    voted[17] = 0;  // user 5: the first half of record 9
    EXPECT_EQ(b.read("dat/VOTE1.DAT"), voted);
    EXPECT_EQ(b.read("dat/VOTE2.DAT"), voted);
    EXPECT_EQ(b.read("dat/VOTE4.DAT"), QByteArray(40, '\x07'));
    EXPECT_FALSE(b.exists("dat/MM5.1"));
    EXPECT_FALSE(b.exists("dat/MM5.2"));
    EXPECT_TRUE(b.exists("dat/MM5.4"));
    EXPECT_FALSE(b.exists("dat/AB5.DAT"));
    EXPECT_FALSE(b.exists("dat/IRC5.DAT"));
    EXPECT_TRUE(b.exists("dat/AB6.DAT"));
}

TEST(PurgeUserFiles, RefusesUserNumbersBelowOne) {
    TempBoard b;
    fixture::writeBase(b, "EMAIL", {Msg("to nobody", 0, 2, 0)});
    b.write("main/HANDLES.UIP", "system-daemon,SYSTEM-DAEMON,1:1/1,1\r\n");
    b.write("dat/VOTE1.DAT", QByteArray(8, '\x01'));
    const auto before = everything(b);
    for (qint32 user : {0, -1}) {
        EXPECT_FALSE(PurgeUserFiles(user));
        QString error;
        EXPECT_FALSE(PurgeUserMessages(user, "EMAIL", false, error));
    }
    EXPECT_EQ(everything(b), before);
}

// A base that is not sound, or that cannot be had, is left byte for byte.
TEST(PurgeUserMessages, AnUnsoundOrBusyBaseIsLeftAsItWas) {
    LockWait wait(300);
    enum Fault { Held, Nul, PastText, NewTextBlocked, DiesHalfWay };
    const struct {
        Fault fault;
        const char* name;
    } cases[] = {{Held, "held"}, {Nul, "NUL"}, {PastText, "past text"}, {NewTextBlocked, "write fails"},
                 {DiesHalfWay, "interrupted"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempBoard b;
        fixture::writeBase(b, "EMAIL", {Msg("keep me", 0, 2, 3), Msg("mine", 0, 2, 5), Msg("and me", 0, 2, 4)});
        b.write("db/EMAIL.QSC", fixture::pointers({1, 2, 3, 4, 5}));
        QProcess holder;
        switch (c.fault) {
        case Held:
            holder.start("flock", {b.path("db", "EMAIL.LCK"), "sleep", "30"});
            ASSERT_TRUE(holder.waitForStarted());
            ASSERT_TRUE(heldElsewhere(b.path("db", "EMAIL.LCK")));
            break;
        case Nul:
            b.patch("db/EMAIL.BIN", 12, QByteArray(2, '\0'));
            break;
        case PastText:
            b.patch("db/EMAIL.DAT", 2 * mb::kHeaderLength + mb::kOffMsgLength, fixture::pointers({7000}));
            break;
        case NewTextBlocked:
            QDir().mkpath(b.path("db", "EMAIL.~zk32~PKB/x"));
            break;
        case DiesHalfWay:
            mb::setPackInterruption([](mb::PackPhase p) { return p != mb::PackPhase::Built; });
            break;
        }
        const Files before = files(b, "EMAIL");
        QString error;
        EXPECT_FALSE(PurgeUserMessages(5, "EMAIL", false, error));
        mb::setPackInterruption({});
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(files(b, "EMAIL"), before);
        if (c.fault == Held) {
            holder.kill();
            holder.waitForFinished();
        }
    }
}

// The whole purge goes on past a base it has to leave, and says so.
TEST(PurgeUserFiles, GoesOnPastABaseItLeavesAndLogsIt) {
    TempBoard b;
    fixture::writeBase(b, "EMAIL", {Msg("mine", 0, 2, 5)});
    b.patch("db/EMAIL.DAT", mb::kOffMsgPos, fixture::pointers({50}));
    fixture::writeBase(b, "ONELINE", {Msg("\r\n", 0, 2, 5)});
    b.write("dat/AB5.DAT", "book");
    const QByteArray email = b.read("db/EMAIL.DAT");
    EXPECT_FALSE(PurgeUserFiles(5));
    EXPECT_EQ(b.read("db/EMAIL.DAT"), email);
    EXPECT_EQ(b.read("db/ONELINE.DAT").size(), 0);
    EXPECT_FALSE(b.exists("dat/AB5.DAT"));
    const QStringList log = b.errorLogLines();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains("PurgeUserMessages")) << log[0].toStdString();
    EXPECT_TRUE(log[0].contains("EMAIL: message 1 points outside")) << log[0].toStdString();
}

// The purge runs on the window's thread: callers, timers and the console go
// on meanwhile. A timer beside a purge of three bases that each hold mail of
// the user gets its turns all through, also when a node is on line and the
// packs wait for and watch the board's appends.
TEST(PurgeUserFiles, LetsEventsRunThroughout) {
    ServerGlobalsGuard guard;
    const struct {
        const char* name;
        bool nodeOnLine;
    } cases[] = {{"no node on line", false}, {"a node on line", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempBoard b;
        for (const char* base : {"EMAIL", "SNTEMAIL", "ONELINE"}) {
            QList<Msg> msgs;
            for (int i = 0; i < 4000; ++i)
                msgs << Msg(QByteArray(200 + (i * 613) % 1400, char('a' + i % 26)), 0, i % 9 == 0 ? 5 : 2, i % 7 == 0 ? 5 : 3);
            fixture::writeBase(b, QLatin1String(base), msgs);
        }
        ConnectingNode = c.nodeOnLine ? 1 : 0;

        QElapsedTimer whole;
        whole.start();
        LoopPulse pulse(0);
        EXPECT_TRUE(PurgeUserFiles(5));
        pulse.stop();
        ConnectingNode = 0;

        std::cout << "[ figures  ] purge of three bases of 4,000 messages, " << c.name << ": " << whole.elapsed()
                  << " ms, longest pause of the event loop " << pulse.longest() << " ms\n";
        // The loop turns all through the purge. The pause is a figure (a few
        // milliseconds on a quiet machine); time spent waiting for a processor
        // is not counted in it, and only a wait as long as the old
        // quarter-second watch of every base fails.
        EXPECT_GE(pulse.turns(), 10);
        EXPECT_LT(pulse.longest(), 250);
        for (const char* base : {"EMAIL", "SNTEMAIL", "ONELINE"})
            EXPECT_LT(b.read(QStringLiteral("db/%1.DAT").arg(QLatin1String(base))).size(), 4000 * mb::kHeaderLength) << base;
        EXPECT_TRUE(b.errorLogLines().isEmpty());
    }
}
