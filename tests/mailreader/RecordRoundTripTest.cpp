// What each job's writer writes, from any state it can meet, its reader
// takes: every kind of job record written at the limits of its values (day
// numbers of the least, -1, 0 and the largest, empty lists, the largest
// counters and lengths, names at their longest) and read back by the very
// finisher that meets it after a stop. None may be refused (set aside as
// "<record>.~zk32~BAD"): a record refused is a job not finished, or, for
// the day, a day not known closed.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <functional>
#include <limits>

#include "cleaner/DailyMaint.h"
#include "msgbase/BaseStore.h"
#include "msgbase/MessageBase.h"
#include "msgbase/MessageHeader.h"
#include "msgbase/SendAllJob.h"
#include "msgbase/SendJob.h"
#include "server/databases/DatabaseJobs.h"
#include "server/forms/RecordJob.h"
#include "server/users/UserJob.h"
#include "server/users/UserListEditor.h"
#include "shared/DayEnd.h"
#include "shared/JobRecord.h"
#include "shared/RecordsDatabase.h"
#include "shared/RecordsStatus.h"
#include "tests/common/ServerGlobalsGuard.h"
#include "tests/common/TempBoard.h"

namespace {

constexpr qint32 kLeast = std::numeric_limits<qint32>::min();
constexpr qint32 kMost = std::numeric_limits<qint32>::max();
constexpr qint64 kFar = std::numeric_limits<qint64>::max() / 2;

QByteArray header(char fill) { return QByteArray(mb::kHeaderLength, fill); }

// The records set aside below the board: a reader refused its writer's.
QStringList setAside(const TempBoard& b) {
    QStringList out;
    for (const char* dir : {"main", "dat", "db"})
        for (const QString& name : QDir(b.path(QLatin1String(dir))).entryList(QDir::Files))
            if (name.endsWith(QLatin1String(".~zk32~BAD"))) out << QLatin1String(dir) + QLatin1Char('/') + name;
    return out;
}

struct Row {
    QString what;
    // Writes the record (false: the writer refused, which the row reports),
    // then reads it back as its finisher does; what went wrong, or nothing.
    std::function<QString(TempBoard& b)> run;
};

QString failedWrite(const QString& error) { return QStringLiteral("the writer refused: ") + error; }

QList<Row> dayEnds() {
    QList<Row> rows;
    for (const qint32 dayNo : {kLeast, -1, 0, kMost})
        for (const bool rotated : {true, false})
            rows.append({QStringLiteral("MOPPER.END, day number %1%2").arg(dayNo).arg(rotated ? "" : ", settled"),
                         [dayNo, rotated](TempBoard&) -> QString {
                             QString error;
                             if (!dayend::write({QStringLiteral("991231"), dayNo, rotated}, error)) return failedWrite(error);
                             jobrec::Reader r(dayend::place());
                             dayend::Day back;
                             if (dayend::read(r, back, error) != jobrec::Found::Whole) return error;
                             if (back.stamp != QLatin1String("991231") || back.dayNo != dayNo || back.rotated != rotated)
                                 return QStringLiteral("read back as %1 %2 %3").arg(back.stamp).arg(back.dayNo).arg(back.rotated);
                             return {};
                         }});
    return rows;
}

// The day's record of its steps, from the first step to the last, for day
// numbers at their limits (the largest is refused before the record is
// made: its day cannot go on) and a day line with every figure at its
// limit, read back as the next run reads it.
QList<Row> daySteps() {
    QList<Row> rows;
    const QDate days[] = {QDate(2000, 1, 1), QDate(2099, 12, 31)};
    for (const qint32 dayNo : {kLeast, -1, 0, kMost - 1})
        for (const int step : {0, mopper::lastDayStep()})
            rows.append({QStringLiteral("MOPPER.DAY, day number %1, step %2").arg(dayNo).arg(step),
                         [dayNo, step, day = days[step == 0 ? 0 : 1]](TempBoard&) -> QString {
                             StatKorbDat stats;
                             for (qint32& c : stats.c) c = step == 0 ? kLeast : kMost;
                             stats.c[10] = dayNo;
                             mopper::DaySteps steps;
                             steps.asideLength = step == 0 ? 0 : std::numeric_limits<qint64>::max();
                             steps.dayNo = dayNo;
                             steps.line = mopper::dayStatsLine(stats, day);
                             QString error;
                             if (!mopper::writeDaySteps(steps, step, error)) return failedWrite(error);
                             jobrec::Reader r(dayend::journalPlace());
                             mopper::DaySteps back;
                             if (mopper::readDaySteps(r, back, error) != jobrec::Found::Whole) return error;
                             if (back.step != step || back.asideLength != steps.asideLength || back.dayNo != dayNo ||
                                 back.line != steps.line)
                                 return QStringLiteral("read back as step %1, aside %2, day number %3, \"%4\"")
                                     .arg(back.step)
                                     .arg(back.asideLength)
                                     .arg(back.dayNo)
                                     .arg(back.line);
                             return {};
                         }});
    return rows;
}

// A send finished by the next start: refused or not.
QString finishSends() {
    const mb::PendingSend p = mb::finishPendingSend();
    return p.refused ? p.error : QString();
}

QList<Row> sends() {
    QList<Row> rows;
    mb::SendJob network;
    network.sender = kMost;
    network.local = false;
    network.saveCopy = true;
    network.net = {true, kMost, SeqNumAfter(kMost), true, -1};
    network.raise = {mb::CounterRaise::State::Begun, kMost, mb::CounterRaise::State::Begun, kLeast, kMost};
    network.header = header('\xff');
    mb::SendJob local;
    local.sender = kMost;
    local.attachment = QStringLiteral("ABCDEFGH.TXT");
    local.folderMade = true;
    local.net = {true, 0, SeqNumAfter(0), true, kFar};
    local.raise = {mb::CounterRaise::State::Done, 0, mb::CounterRaise::State::Done, 0, 0};
    local.header = header('\0');
    local.text = QByteArray(70000, '\xfe');
    for (const auto& [what, job] : {std::pair{"a network send, its counters begun at their limits", network},
                                    std::pair{"a local send, its longest copy's name and a large text", local}})
        rows.append({QStringLiteral("SENDMAIL.JOB, ") + QLatin1String(what), [job](TempBoard&) -> QString {
                         QString error;
                         if (!mb::writeSendJob(job, error)) return failedWrite(error);
                         return finishSends();
                     }});

    mb::SendAllJob none;
    none.sender = 1;
    none.header = header('\0');
    mb::SendAllJob raising;
    raising.sender = 1;
    raising.attachment = QStringLiteral("~1234567.!#$");
    raising.folderMade = true;
    raising.stored = true;
    raising.recipients = {kMost, 2, 0};
    raising.netHeaders = {header('\x01')};
    raising.raising = true;
    raising.batchEnd = 3;
    raising.batchIn = 2;
    raising.batchFailed = 1;
    raising.batchAt = kFar;
    raising.batchId = -1;
    raising.baseAt = kFar;
    raising.baseId = std::numeric_limits<qint64>::min();
    raising.raise = {mb::CounterRaise::State::Begun, kLeast, mb::CounterRaise::State::Begun, kMost, kLeast};
    raising.header = header('\x7f');
    mb::SendAllJob network2 = raising;
    network2.raising = false;
    network2.raise = {};
    network2.done = 1;
    network2.sent = 1;
    network2.netAt = 2;
    network2.net = {true, kMost, SeqNumAfter(kMost), true, -1};
    for (const auto& [what, job] : {std::pair{"no recipient", none}, std::pair{"a batch's raise begun at the limits", raising},
                                    std::pair{"a network message under way", network2}})
        rows.append({QStringLiteral("SENDALL.JOB, ") + QLatin1String(what), [job](TempBoard&) -> QString {
                         QString error;
                         if (!mb::writeSendAll(job, error)) return failedWrite(error);
                         return finishSends();
                     }});
    return rows;
}

QList<Row> appends() {
    QList<Row> rows;
    // What an append writes: where the base's header file ends (a header's
    // place), the text's place and length its header gives, the number it
    // took. The largest lie far out in a sparse header file.
    const auto mark = [](qint64 dat, qint32 bin, qint32 length, char fill) {
        QByteArray h = header(fill);
        qToLittleEndian<qint32>(bin + 1, h.data() + mb::kOffMsgPos);
        qToLittleEndian<qint32>(length, h.data() + mb::kOffMsgLength);
        return mb::AppendMark{dat, bin, length, 0, 0, h};
    };
    const qint64 farDat = (qint64(1) << 33) / mb::kHeaderLength * mb::kHeaderLength;
    const mb::AppendMark marks[] = {mark(0, 0, 0, '\0'), mark(farDat, kMost - 70001, 70000, '\xff')};
    for (const mb::AppendMark& m : marks)
        rows.append({QStringLiteral("EMAIL.~zk32~PKA, lengths %1").arg(m.dat), [m](TempBoard& b) -> QString {
                         const mb::BaseFiles f = mb::baseFiles(QStringLiteral("EMAIL"));
                         if (m.dat > 0) {
                             QFile dat(f.dat);
                             if (!dat.open(QIODevice::ReadWrite) || !dat.resize(m.dat)) return QStringLiteral("no sparse header file");
                         }
                         QString error;
                         if (!mb::markAppend(f, m, error)) return failedWrite(error);
                         mb::settleAppend(f, error);
                         return b.exists(QStringLiteral("db/EMAIL.~zk32~PKA.~zk32~BAD")) ? error : QString();
                     }});
    return rows;
}

QList<Row> databaseJobs() {
    QList<Row> rows;
    for (const int number : {1, 32767})
        rows.append({QStringLiteral("DATABASE.JOB, record %1, the longest name").arg(number), [number](TempBoard& b) -> QString {
                         DatabaseCfg r = rec::freshRecord<DatabaseCfg>();
                         r.DbFilename = QStringLiteral("ABCDEFGH");
                         r.DbDesc = QStringLiteral("The base");
                         r.DbGroupId = QStringLiteral("A");
                         r.DbKind = QStringLiteral("M");
                         for (const char* f : {"db/ABCDEFGH.DAT", "db/ABCDEFGH.BIN", "db/ABCDEFGH.QSC", "db/ABCDEFGH.~zk32~PKD"})
                             b.write(QLatin1String(f), "bytes");
                         // The database's record is gone from the list (the
                         // deletion's point of return); another stays.
                         DatabaseCfg other = r;
                         other.DbFilename = QStringLiteral("OTHER");
                         b.write(QStringLiteral("main/DATABASE.CFG"), rec::encodeRecord(other));
                         DbGroupCfg g = rec::freshRecord<DbGroupCfg>();
                         g.DbKind = QStringLiteral("M");
                         g.DbTopic = QStringLiteral("A");
                         g.DbFirstDb = g.DbLastDb = 1;
                         b.write(QStringLiteral("main/DBGROUP.CFG"), rec::encodeRecord(g));
                         QString error, refused;
                         if (!databases::writeDeletionRecord(QStringLiteral("ABCDEFGH"), number, rec::encodeRecord(r), error))
                             return failedWrite(error);
                         databases::finishDatabaseJobs(error, &refused);
                         if (!refused.isEmpty()) return refused;
                         if (b.exists(QStringLiteral("main/DATABASE.JOB")) || b.exists(QStringLiteral("db/ABCDEFGH.DAT")))
                             return QStringLiteral("the deletion was not finished: ") + error;
                         return {};
                     }});
    return rows;
}

QList<Row> recordJobs() {
    QList<Row> rows;
    // Changed in place from its start, from its end (no bytes kept), and
    // replaced; with a partner that is there and one that is not.
    // And each once its step went through: marked as standing, its kept
    // names still there.
    for (const bool stands : {false, true})
        for (const qint64 from : {qint64(0), qint64(1092), qint64(-1)})
            rows.append({QStringLiteral("VOTE.CFG.~zk32~JOB, in place from %1%2").arg(from).arg(stands ? ", standing" : ""), [from, stands](TempBoard& b) -> QString {
                         b.write(QStringLiteral("main/VOTE.CFG"), QByteArray(1092, 'v'));
                         b.write(QStringLiteral("dat/VOTE1.DAT"), "answers");
                         const QString record = b.path(QStringLiteral("main"), QStringLiteral("VOTE.CFG"));
                         const QStringList others{b.path(QStringLiteral("dat"), QStringLiteral("VOTE1.DAT")),
                                                  b.path(QStringLiteral("dat"), QStringLiteral("VOTE32767.DAT"))};
                         forms::RecordJob job;
                         QString error;
                         if (!job.begin(record, from, others, error)) return failedWrite(error);
                         if (stands && !forms::RecordJob::markStands(record, error)) return failedWrite(error);
                         bool had = false;
                         if (!forms::finishRecordJob(record, {others, {}, {}}, had, error, false) || !had) return error;
                         return {};
                     }});
    return rows;
}

// A user file of `count` slots (sparse beyond the first), and its index.
bool userFiles(const TempBoard& b, qint64 count) {
    for (const auto& [file, length] : {std::pair{"USERFILE.DAT", qint64(User::kLength)}, std::pair{"USERFILE.IDX", qint64(UserIdx::kLength)}}) {
        b.write(QStringLiteral("dat/") + QLatin1String(file), QByteArray());
        QFile f(b.path(QStringLiteral("dat"), QLatin1String(file)));
        if (!f.open(QIODevice::ReadWrite) || !f.resize(count * length)) return false;
    }
    return true;
}

QList<Row> userJobs() {
    QList<Row> rows;
    users::BaseStart far;
    far.recorded = true;
    far.datThere = far.binThere = true;
    far.datDev = far.datIno = far.binDev = far.binIno = std::numeric_limits<quint64>::max();
    far.binSize = std::numeric_limits<qint64>::max();
    users::BaseStart none;
    none.recorded = true;
    const struct {
        const char* what;
        qint64 users;  // slots of the user file when the record is written
        users::JobRecord job;
    } states[] = {
        {"the first user deleted, no base begun", 1, {users::JobKind::Delete, 1, 0, {}}},
        {"the last slot the list holds deleted, its last base begun at the limits", 32767,
         {users::JobKind::Delete, 32767, 2, far}},
        {"the first slot inserted into no user file", 0, {users::JobKind::Insert, 1, 0, {}}},
        {"the last slot the list takes inserted, its first base missing", users::kMaxSlots - 1,
         {users::JobKind::Insert, users::kMaxSlots, 0, none}},
        {"a slot inserted and written, a base begun", 5, {users::JobKind::Insert, 5, 1, far}},
    };
    for (const auto& state : states)
        rows.append({QStringLiteral("USERFILE.JOB, ") + QLatin1String(state.what), [state](TempBoard& b) -> QString {
                         if (state.users > 0 && !userFiles(b, state.users)) return QStringLiteral("no user file");
                         QString error;
                         if (!users::writeJobRecord(state.job, error)) return failedWrite(error);
                         const users::JobOutcome out = users::finishPendingJob();
                         if (out.setAside || !out.ok) return out.error;
                         if (b.exists(QStringLiteral("dat/USERFILE.JOB"))) return QStringLiteral("the job was not finished");
                         return {};
                     }});
    return rows;
}

}  // namespace

TEST(RecordRoundTrip, EveryRecordItsWriterWritesAtItsLimitsItsReaderTakes) {
    QList<Row> rows = dayEnds() + daySteps() + sends() + appends() + databaseJobs() + recordJobs() + userJobs();
    QStringList failures;
    for (const Row& row : rows) {
        ServerGlobalsGuard guard;
        TempBoard b;
        const QString wrong = row.run(b);
        const QStringList aside = setAside(b);
        if (!wrong.isEmpty() || !aside.isEmpty())
            failures << row.what + QStringLiteral(": ") + wrong + (aside.isEmpty() ? QString() : QStringLiteral(" [set aside: ") + aside.join(QLatin1Char(' ')) + QLatin1Char(']'));
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " of " << rows.size() << " records:\n"
                                    << failures.join(QLatin1Char('\n')).toStdString();
}

// A user's deletion or insertion is never begun for a slot its finisher
// refuses (a deletion past the file's end, an insertion past the next
// slot), nor over a user (an insertion at a slot that is taken: another
// program, a node's new user, took the next slot since it was counted):
// refused before its record, nothing changed.
TEST(RecordRoundTrip, AUserJobIsNeverBegunForASlotItsFinisherRefuses) {
    ServerGlobalsGuard guard;
    TempBoard b;
    ASSERT_TRUE(userFiles(b, 4));
    QByteArray users = b.read(QStringLiteral("dat/USERFILE.DAT"));
    for (int i = 0; i < 4; ++i) users[qsizetype(i) * User::kLength] = char('A' + i);
    b.write(QStringLiteral("dat/USERFILE.DAT"), users);
    const QByteArray index = b.read(QStringLiteral("dat/USERFILE.IDX"));
    const struct {
        const char* what;
        std::function<users::JobOutcome()> run;
    } cases[] = {
        {"a deletion past the end", [] { return users::deleteUser(5); }},
        {"an insertion past the next slot", [] { return users::insertUser(6); }},
        {"an insertion over user 2", [] { return users::insertUser(2); }},
        {"an insertion over the last user", [] { return users::insertUser(4); }},
    };
    for (const auto& c : cases) {
        const users::JobOutcome out = c.run();
        EXPECT_TRUE(!out.ok && out.refused) << c.what;
        EXPECT_FALSE(b.exists(QStringLiteral("dat/USERFILE.JOB"))) << c.what;
        EXPECT_EQ(b.read(QStringLiteral("dat/USERFILE.DAT")), users) << c.what;
        EXPECT_EQ(b.read(QStringLiteral("dat/USERFILE.IDX")), index) << c.what;
        EXPECT_TRUE(setAside(b).isEmpty()) << c.what;
    }
    // The next slot is taken.
    EXPECT_TRUE(users::insertUser(5).ok);
    EXPECT_EQ(b.read(QStringLiteral("dat/USERFILE.DAT")).size(), 5 * User::kLength);
}
