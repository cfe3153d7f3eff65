// A job's record is input: the reader takes a record only whole and of its
// job's kind, and gives a finisher only names inside that job's scope. A
// damaged or crafted record is refused: one line names it and why, and it
// is set aside, so that it is not read again.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "shared/ErrorLog.h"
#include "shared/JobRecord.h"
#include "shared/RecordsCore.h"
#include "tests/common/BoardCopy.h"
#include "tests/common/SpoiledFiles.h"
#include "tests/common/TempBoard.h"

namespace {

const jobrec::Place kPlace{BoardDir::Db, QStringLiteral("SENDMAIL.JOB"), QStringLiteral("job")};
const ModuleLog kLog{QStringLiteral("modTest")};

// A copy of an attachment as a job of the test makes it: a plain name with
// an extension.
bool attachmentForm(const QString& leaf) { return leaf.contains(QLatin1Char('.')) && !leaf.startsWith(QLatin1Char('.')); }

jobrec::Scope attachmentScope() {
    return jobrec::Scope::file(BoardDir::Sysop, QStringLiteral("1"), attachmentForm, QStringLiteral("an attachment's copy"));
}

// Record bytes with a check that fits them, as a careful forger makes them.
QByteArray signedRecord(const QByteArray& body) {
    return body + "CHECK " + QByteArray::number(jobrec::crc32(body), 16).rightJustified(8, '0') + "\r\n";
}

TEST(JobRecord, TheCheckIsTheCrc32OfZipAndPng) {
    EXPECT_EQ(jobrec::crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(jobrec::crc32(""), 0u);
}

TEST(JobRecord, AWrittenRecordReadsBackWholeWithItsNamesInTheBoardsForm) {
    TempBoard b;
    QDir().mkpath(b.path(QStringLiteral("sysop"), QStringLiteral("1")));
    QString error;
    jobrec::Writer w(QStringLiteral("SEND"));
    w.set(QStringLiteral("SENDER"), qint64(1))
        .set(QStringLiteral("SEQ"), QList<qint64>{7, 8})
        .setBytes(QStringLiteral("TEXT"), QByteArray("Hi\r\n\0there", 10))
        .name(QStringLiteral("ATTACH"), BoardDir::Sysop, QStringLiteral("1\\ATT.TXT"))
        .name(QStringLiteral("FOLDER"), BoardDir::Sysop, QStringLiteral("1"));
    ASSERT_TRUE(w.write(kPlace, error)) << error.toStdString();
    const QByteArray bytes = b.read(QStringLiteral("db/SENDMAIL.JOB"));
    // No host path in the record: its names are the board's.
    EXPECT_FALSE(bytes.contains(b.root().toUtf8()));
    EXPECT_TRUE(bytes.startsWith("ZK32JOB SEND\r\n"));
    EXPECT_TRUE(bytes.contains("ATTACH SYSOP\\1\\ATT.TXT\r\n"));
    EXPECT_FALSE(b.exists(QStringLiteral("db/SENDMAIL.JOB.~zk32~job")));

    jobrec::Reader r(kPlace);
    ASSERT_EQ(r.read(QStringLiteral("SEND")), jobrec::Found::Whole) << r.error().toStdString();
    EXPECT_EQ(r.number(QStringLiteral("SENDER")), 1);
    EXPECT_EQ(r.numbers(QStringLiteral("SEQ"), 2), (QList<qint64>{7, 8}));
    EXPECT_EQ(r.bytes(QStringLiteral("TEXT")), QByteArray("Hi\r\n\0there", 10));
    const auto attach = r.name(QStringLiteral("ATTACH"), attachmentScope());
    ASSERT_TRUE(attach) << r.error().toStdString();
    EXPECT_EQ(attach->host(), b.path(QStringLiteral("sysop"), QStringLiteral("1/ATT.TXT")));
    EXPECT_EQ(attach->board(), QStringLiteral("SYSOP\\1\\ATT.TXT"));
    const auto folder = r.name(QStringLiteral("FOLDER"), jobrec::Scope::folder(BoardDir::Sysop, QStringLiteral("1")));
    ASSERT_TRUE(folder) << r.error().toStdString();
    EXPECT_EQ(QDir(folder->host()).canonicalPath(), QDir(b.path(QStringLiteral("sysop/1"))).canonicalPath());
    // Another job's kind is not this record.
    jobrec::Reader other(kPlace);
    EXPECT_EQ(other.read(QStringLiteral("DATABASE")), jobrec::Found::Refused);

    ASSERT_TRUE(r.remove(error)) << error.toStdString();
    EXPECT_FALSE(b.exists(QStringLiteral("db/SENDMAIL.JOB")));
    EXPECT_EQ(r.read(QStringLiteral("SEND")), jobrec::Found::None);
}

TEST(JobRecord, AWriterKeepsNoNameThatCouldLeaveItsFolder) {
    TempBoard b;
    for (const char* bad : {"..\\DAT\\USERFILE.DAT", "1\\..\\..\\X", "C:\\SYSOP\\1\\A.TXT", "/etc/passwd", "1\\A\tB.TXT",
                            "", "1\\\\A.TXT"}) {
        SCOPED_TRACE(bad);
        QString error;
        jobrec::Writer w(QStringLiteral("SEND"));
        w.name(QStringLiteral("ATTACH"), BoardDir::Sysop, QString::fromUtf8(bad));
        EXPECT_FALSE(w.write(kPlace, error));
        EXPECT_TRUE(error.contains(QStringLiteral("ATTACH"))) << error.toStdString();
        EXPECT_FALSE(b.exists(QStringLiteral("db/SENDMAIL.JOB")));
    }
}

struct Damaged {
    const char* what;
    QByteArray bytes;
    const char* reason;  // what the refusal's line says besides the record
};

// Every way a record may be damaged or made by hand: refused, one line
// naming the record and why, set aside, and nothing else on the board
// changed; a later read finds no record.
TEST(JobRecord, ADamagedOrCraftedRecordIsRefusedNamedAndSetAside) {
    const QByteArray good = "ZK32JOB SEND\r\nSENDER 1\r\nATTACH SYSOP\\1\\ATT.TXT\r\n";
    const auto attach = [](const QByteArray& name) { return signedRecord("ZK32JOB SEND\r\nATTACH " + name + "\r\n"); };
    const std::vector<Damaged> cases = {
        {"empty", "", "cut short"},
        {"cut within a line", signedRecord(good).left(good.size() - 5), "cut short"},
        {"cut in its check", signedRecord(good).chopped(4), "cut short"},
        {"no check", good, "cut short"},
        {"a byte changed", [&] {
             QByteArray b = signedRecord(good);
             b[20] = '2';
             return b;
         }(),
         "check does not match"},
        {"another job's kind", signedRecord("ZK32JOB DATABASE\r\nDELETE EMAIL\r\n"), "another job"},
        {"no job's record", signedRecord("SEND 1 LOCAL COPY\r\n"), "no job's record"},
        {"a line ended by LF alone", signedRecord("ZK32JOB SEND\nSENDER 1\r\n"), "do not end as a record's lines"},
        {"control bytes", signedRecord("ZK32JOB SEND\r\nATTACH SYSOP\\1\\A\x1b[2J.TXT\r\n"), "control character"},
        {"a zero byte", signedRecord(QByteArray("ZK32JOB SEND\r\nATTACH SYSOP\\1\\A\0.TXT\r\n", 37)), "zero byte"},
        {"a board file no job makes", attach("DAT\\USERFILE.DAT"), "not a name in SYSOP\\1"},
        {"the e-mail base", attach("DB\\EMAIL.DAT"), "not a name in SYSOP\\1"},
        {"a host path", attach("/etc/passwd"), "host path"},
        {"a host path of the original board", attach("/srv/bbs/sysop/1/ATT.TXT"), "host path"},
        {"another board's drive", attach("D:\\SYSOP\\1\\ATT.TXT"), "drive"},
        {"a drive path", attach("C:\\BBS\\SYSOP\\1\\ATT.TXT"), "drive"},
        {"climbing out", attach("SYSOP\\1\\..\\..\\DAT\\USERFILE.DAT"), "climbs out"},
        {"another user's folder", attach("SYSOP\\2\\ATT.TXT"), "not a file in SYSOP\\1"},
        {"deeper than the folder", attach("SYSOP\\1\\SUB\\ATT.TXT"), "not a file in SYSOP\\1"},
        {"the folder itself", attach("SYSOP\\1"), "not a file in SYSOP\\1"},
        {"not of the job's form", attach("SYSOP\\1\\NOEXTENSION"), "not an attachment's copy"},
        {"a blank part", attach("SYSOP\\\\1\\ATT.TXT"), "blank part"},
        {"no name at all", signedRecord("ZK32JOB SEND\r\nSENDER 1\r\n"), "holds no ATTACH"},
    };
    for (const Damaged& c : cases) {
        SCOPED_TRACE(c.what);
        TempBoard b;
        b.write(QStringLiteral("dat/USERFILE.DAT"), "users");
        b.write(QStringLiteral("sysop/1/ATT.TXT"), "attachment");
        b.write(QStringLiteral("sysop/2/ATT.TXT"), "another's");
        b.write(QStringLiteral("db/SENDMAIL.JOB"), c.bytes);
        const QMap<QString, QByteArray> before = spoiled::boardFiles(b.root());

        jobrec::Reader r(kPlace);
        const jobrec::Found found = r.read(QStringLiteral("SEND"));
        if (found == jobrec::Found::Whole) {
            ASSERT_FALSE(r.name(QStringLiteral("ATTACH"), attachmentScope()));
        } else {
            ASSERT_EQ(found, jobrec::Found::Refused);
        }
        EXPECT_TRUE(r.error().contains(QLatin1String(c.reason))) << r.error().toStdString();
        const QString line = r.refuse(kLog, QStringLiteral("FinishSend"));

        const QStringList log = b.errorLogLines();
        ASSERT_EQ(log.size(), 1) << log.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(log[0].contains(line));
        EXPECT_TRUE(line.contains(b.path(QStringLiteral("db"), QStringLiteral("SENDMAIL.JOB")).replace(QLatin1Char('/'), QLatin1Char('\\'))) ||
                    line.contains(QStringLiteral("SENDMAIL.JOB")))
            << line.toStdString();
        EXPECT_TRUE(line.contains(QLatin1String(c.reason))) << line.toStdString();
        EXPECT_TRUE(line.contains(QStringLiteral("SENDMAIL.JOB.~zk32~BAD"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QChar(0x1b)));
        QMap<QString, QByteArray> after = spoiled::boardFiles(b.root());
        EXPECT_EQ(after.take(QStringLiteral("db/SENDMAIL.JOB.~zk32~BAD")), c.bytes);
        QMap<QString, QByteArray> expected = before;
        expected.remove(QStringLiteral("db/SENDMAIL.JOB"));
        EXPECT_EQ(after, expected);
        // Not read again.
        EXPECT_EQ(jobrec::Reader(kPlace).read(QStringLiteral("SEND")), jobrec::Found::None);
    }
}

TEST(JobRecord, ARecordInACopiedBoardNamesTheCopysOwnFiles) {
    TempBoard b;
    b.write(QStringLiteral("sysop/1/ATT.TXT"), "original");
    QString error;
    ASSERT_TRUE(jobrec::Writer(QStringLiteral("SEND"))
                    .name(QStringLiteral("ATTACH"), BoardDir::Sysop, QStringLiteral("1\\ATT.TXT"))
                    .write(kPlace, error))
        << error.toStdString();
    // The copy's own folders, as a board restored elsewhere has them.
    QTemporaryDir elsewhere;
    const QString copy = elsewhere.path() + QStringLiteral("/board");
    copyBoard(b.root(), copy);
    const SysPathsCfg original = SysPaths;
    ASSERT_TRUE(QDir::setCurrent(copy + QStringLiteral("/main")));
    qint16 flag = 0;
    SysPaths = GetSysPathsCfg(true, flag);
    ASSERT_EQ(flag, 0);
    jobrec::Reader r(kPlace);
    ASSERT_EQ(r.read(QStringLiteral("SEND")), jobrec::Found::Whole) << r.error().toStdString();
    const auto attach = r.name(QStringLiteral("ATTACH"), attachmentScope());
    SysPaths = original;
    ASSERT_TRUE(QDir::setCurrent(b.path(QStringLiteral("main"))));
    ASSERT_TRUE(attach) << r.error().toStdString();
    EXPECT_EQ(attach->host(), copy + QStringLiteral("/sysop/1/ATT.TXT"));
}

}  // namespace
