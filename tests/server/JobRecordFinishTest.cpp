// The records ZELK32's start finishes are input. Run through what its
// start runs (CheckInterruptedPacks, which finishes a send of Ferro's, and
// users::finishPendingJob, its FinishUserChanges, which the user editor's
// opening runs too), a record that names what its job never makes, or that
// is not whole, changes nothing on or beside the board: it is named in one
// error line (in the user editor, one box) and set aside.
#include <gtest/gtest.h>

#include <QDir>

#include "server/core/PackCheck.h"
#include "server/users/UserJob.h"
#include "server/users/UserListEditor.h"
#include "shared/ui/Ui.h"
#include "tests/common/BaseFixture.h"
#include "tests/common/CraftedRecords.h"
#include "tests/common/FaultSweep.h"
#include "tests/common/SpoiledFiles.h"

namespace {

// A board with four users, each with mail, and the bait a crafted record
// reaches for.
void fill(const TempBoard& b) {
    QByteArray users;
    for (int i = 1; i <= 4; ++i)
        users += ByteImage(1048, 7).text(0, 40, "User" + QByteArray::number(i)).i16(373, qint16(10 * i)).bytes();
    b.write("dat/USERFILE.DAT", users);
    QByteArray idx;
    for (int i = 1; i <= 4; ++i) idx += ByteImage(82).text(0, 40, "Real").text(40, 40, "User").i16(80, qint16(i)).bytes();
    b.write("dat/USERFILE.IDX", idx);
    fixture::writeBase(b, "EMAIL", {fixture::Msg("to one", 0, 2, 1), fixture::Msg("to three", 0, 1, 3)});
    fixture::writeBase(b, "SNTEMAIL", {fixture::Msg("sent by three", 0, 3, 1)});
    b.write("main/MAIN.CFG", QByteArray(372, ' '));
    b.write("dat/MM3.1", "three's own file");
    crafted::layBait(b);
}

void expectRefused(const TempBoard& b, const QMap<QString, QByteArray>& before, const QString& record,
                   const QByteArray& bytes, const char* reason) {
    QMap<QString, QByteArray> after = spoiled::boardFiles(b.root());
    EXPECT_EQ(after.take(record + QStringLiteral(".~zk32~BAD")), bytes);
    QMap<QString, QByteArray> want = before;
    want.remove(record);
    EXPECT_EQ(after, want) << faults::differences(want, after).toStdString();
    const QStringList log = b.errorLogLines();
    ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
    EXPECT_TRUE(log[0].contains(QFileInfo(record).fileName())) << log[0].toStdString();
    EXPECT_TRUE(log[0].contains(QLatin1String(reason))) << log[0].toStdString();
    EXPECT_TRUE(log[0].contains(QStringLiteral("set aside"))) << log[0].toStdString();
}

TEST(JobRecordFinish, ZelksStartRefusesACraftedSendRecordAndChangesNothing) {
    for (const crafted::Case& c : crafted::sendRecords(QStringLiteral("<root>"))) {
        SCOPED_TRACE(c.what);
        TempBoard b;
        fill(b);
        QByteArray record = c.bytes;
        for (const crafted::Case& real : crafted::sendRecords(b.root()))
            if (QByteArray(real.what) == c.what) record = real.bytes;
        b.write("db/SENDMAIL.JOB", record);
        const QMap<QString, QByteArray> before = spoiled::boardFiles(b.root());
        CheckInterruptedPacks(QStringLiteral("Form_Load"));
        expectRefused(b, before, QStringLiteral("db/SENDMAIL.JOB"), record, c.reason);
    }
}

enum class UserFinisher { ZelksStart, EditorOpening };

TEST(JobRecordFinish, ACraftedUserChangeRecordIsRefusedByEveryFinisherAndChangesNothing) {
    for (const UserFinisher f : {UserFinisher::ZelksStart, UserFinisher::EditorOpening}) {
        SCOPED_TRACE(f == UserFinisher::ZelksStart ? "ZELK32's start" : "the user editor's opening");
        for (const crafted::Case& c : crafted::userRecords(4)) {
            SCOPED_TRACE(c.what);
            TempBoard b;
            fill(b);
            b.write("dat/USERFILE.JOB", c.bytes);
            const QMap<QString, QByteArray> before = spoiled::boardFiles(b.root());
            if (f == UserFinisher::ZelksStart) {
                const users::JobOutcome out = users::finishPendingJob();
                EXPECT_TRUE(out.setAside);
            } else {
                ui::Script script;
                zelkusereditor editor;  // its opening finishes a job left
                ASSERT_EQ(script.asked.size(), 1u);
                EXPECT_TRUE(b.errorLogLines().value(0).contains(script.asked.front().text));
            }
            expectRefused(b, before, QStringLiteral("dat/USERFILE.JOB"), c.bytes, c.reason);
        }
    }
}

// A whole record of the editor's own still finishes its job.
TEST(JobRecordFinish, AUserChangeRecordOfTheEditorsOwnFinishesItsJob) {
    TempBoard b;
    fill(b);
    b.write("dat/USERFILE.JOB", crafted::signedRecord("ZK32JOB USER\r\nACTION DELETE\r\nUSER 3\r\n"));
    const users::JobOutcome out = users::finishPendingJob();
    EXPECT_TRUE(out.ok) << out.error.toStdString();
    EXPECT_FALSE(b.exists("dat/USERFILE.JOB"));
    EXPECT_FALSE(b.exists("dat/MM3.1"));
    EXPECT_EQ(b.read("dat/USERFILE.DAT").mid(2 * 1048 + 373, 2), QByteArray(2, '\0'));
}

}  // namespace
