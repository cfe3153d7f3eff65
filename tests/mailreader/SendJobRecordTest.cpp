// A send's record is input. Run through what finishes it in Ferro (its
// start's mb::finishPendingSend, which ZELK32's start runs too, and its
// next send), a record that names what the send never makes, or that is
// not whole, changes nothing on or beside the board: it is named in one
// error line (and in the send's window one box) and set aside. A record of
// the send's own form finishes the send on the board it lies on, even one
// copied from another.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <unistd.h>

#include "mailreader/SendMail.h"
#include "msgbase/BaseStore.h"
#include "msgbase/SendJob.h"
#include "shared/ui/Ui.h"
#include "tests/common/BoardCopy.h"
#include "tests/common/CraftedRecords.h"
#include "tests/common/FaultSweep.h"
#include "tests/common/SpoiledFiles.h"
#include "tests/mailreader/SendMailBoard.h"

namespace {

// The two sends' records: one e-mail's, and a send to all users'.
struct RecordKind {
    const char* file;  // in the board's db folder
    std::function<QList<crafted::Case>(const QString& root)> cases;
};

const RecordKind kKinds[] = {
    {"SENDMAIL.JOB", crafted::sendRecords},
    {"SENDALL.JOB", crafted::sendAllRecords},
};

struct Finisher {
    const char* name;
    // Runs it; what boxes it showed.
    std::function<QStringList()> run;
};

const Finisher kFinishers[] = {
    {"the start's finish (Ferro's and ZELK32's start)",
     [] {
         mb::finishPendingSend();
         return QStringList();
     }},
    {"Ferro's next send",
     [] {
         ui::Script script;
         bool ok = false;
         ferro::outmail::SendEmail("1", "Carol@0*0", "Next", "the next send", {}, false, ok);
         EXPECT_TRUE(ok);
         QStringList said;
         for (const ui::Asked& a : script.asked) said << a.text;
         return said;
     }},
};

TEST(SendJobRecord, ACraftedOrDamagedRecordIsRefusedByEveryFinisherAndChangesNothing) {
    for (const RecordKind& kind : kKinds)
    for (const Finisher& f : kFinishers) {
        SCOPED_TRACE(kind.file);
        SCOPED_TRACE(f.name);
        const QString file = QStringLiteral("db/") + QLatin1String(kind.file);
        const QString kBad = file + QStringLiteral(".~zk32~BAD");
        for (const crafted::Case& c : kind.cases(QStringLiteral("<root>"))) {
            SCOPED_TRACE(c.what);
            TempBoard b;
            sendfix::writeStandardBoard(b);
            fixture::writeBase(b, "EMAIL", {fixture::Msg("earlier", 0, 2, 4)});
            crafted::layBait(b);
            QByteArray record = c.bytes;
            // The board's own root where the record names a host path.
            for (const crafted::Case& real : kind.cases(b.root()))
                if (QByteArray(real.what) == c.what) record = real.bytes;
            b.write(file, record);
            const QMap<QString, QByteArray> before = spoiled::boardFiles(b.root());
            const bool sends = QByteArray(f.name).contains("send");

            const QStringList boxes = f.run();

            QMap<QString, QByteArray> after = spoiled::boardFiles(b.root());
            EXPECT_EQ(after.take(kBad), record);
            QMap<QString, QByteArray> want = before;
            want.remove(file);
            if (sends) {
                // What the next send itself made is its own.
                for (auto it = after.begin(); it != after.end();) {
                    const QString& k = it.key();
                    const bool ours = k.startsWith(QLatin1String("db/EMAIL.")) || k.startsWith(QLatin1String("control/IN")) ||
                                      k == QLatin1String("dat/STATKORB.DAT") || k == QLatin1String("dat/DBSEQ.DAT") ||
                                      k == QLatin1String("dat/USERFILE.DAT");
                    if (ours && before.value(k) != it.value()) {
                        want.remove(k);
                        it = after.erase(it);
                    } else {
                        ++it;
                    }
                }
                for (const QString& k : {QStringLiteral("db/EMAIL.DAT"), QStringLiteral("db/EMAIL.BIN")})
                    want.remove(k), after.remove(k);
            }
            EXPECT_EQ(after, want) << faults::differences(want, after).toStdString();
            const QStringList log = b.errorLogLines();
            ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
            EXPECT_TRUE(log[0].contains(QLatin1String(kind.file))) << log[0].toStdString();
            EXPECT_TRUE(log[0].contains(QLatin1String(c.reason))) << log[0].toStdString();
            EXPECT_TRUE(log[0].contains(QStringLiteral("set aside"))) << log[0].toStdString();
            // In the send's window, the one box says the same.
            if (sends) {
                ASSERT_EQ(boxes.size(), 1) << boxes.join('\n').toStdString();
                EXPECT_TRUE(log[0].contains(boxes[0])) << boxes[0].toStdString();
            }
            // Set aside, it is not read again.
            mb::finishPendingSend();
            EXPECT_EQ(b.errorLogLines().size(), 1);
        }
    }
}

// A board copied with a send pending: the finish on the copy takes back
// the copy's own attachment and folder, and the original board keeps its.
TEST(SendJobRecord, ACopiedBoardFinishesItsOwnSend) {
    QTemporaryDir elsewhere;
    const QString original = elsewhere.path() + QStringLiteral("/original");
    {
        TempBoard b;
        sendfix::writeStandardBoard(b);
        b.write("sysop/1/ATT.TXT", "the attachment's copy");
        // The copy as the send makes it: with its mark of ours.
        ASSERT_EQ(::link(QFile::encodeName(b.path("sysop/1/ATT.TXT")).constData(),
                         QFile::encodeName(b.path("sysop/1/ATT.TXT.~zk32~OWN")).constData()),
                  0);
        mb::SendJob job;
        job.sender = 1;
        job.folderMade = true;
        job.attachment = QStringLiteral("ATT.TXT");
        job.header = QByteArray(582, '\0');
        job.text = "never sent\r\n";
        QString error;
        ASSERT_TRUE(mb::writeSendJob(job, error)) << error.toStdString();
        // The other board holds the same; the finish runs on this one.
        copyBoard(b.root(), original);
        mb::finishPendingSend();
        EXPECT_FALSE(b.exists("db/SENDMAIL.JOB"));
        EXPECT_FALSE(b.exists("sysop/1/ATT.TXT"));
        EXPECT_FALSE(QFileInfo(b.path("sysop", "1")).isDir());
        EXPECT_TRUE(b.errorLogLines().isEmpty()) << b.errorLogLines().join('\n').toStdString();
    }
    QFile att(original + QStringLiteral("/sysop/1/ATT.TXT"));
    ASSERT_TRUE(att.open(QIODevice::ReadOnly));
    EXPECT_EQ(att.readAll(), QByteArray("the attachment's copy"));
    EXPECT_TRUE(QFileInfo::exists(original + QStringLiteral("/db/SENDMAIL.JOB")));
}

// A record of the send's own form whose ATTACH names a file in the
// sender's folder that the send did not make (the user's own, of a copy's
// form): every finisher takes the send back, and the file stays, named in
// one line with the record. A copy the send made (with its mark) goes.
TEST(SendJobRecord, AFileOfACopysNameThatTheSendDidNotMakeStays) {
    const QByteArray header = QByteArray(582, '\0').toHex();
    const QByteArray records[] = {
        crafted::signedRecord("ZK32JOB SEND\r\nSENDER 1\r\nROUTE LOCAL\r\nCOPY 0\r\nATTACH SYSOP\\1\\NOTES.TXT\r\nHEADER " +
                              header + "\r\nTEXT 6869\r\n"),
        crafted::signedRecord("ZK32JOB SENDALL\r\nSENDER 1\r\nATTACH SYSOP\\1\\NOTES.TXT\r\nTO 2 3\r\nDONE 0 0 0\r\n"
                              "BASEAT 0 0\r\nHEADER " + header + "\r\nTEXT 6869\r\n"),
    };
    for (int k = 0; k < 2; ++k)
    for (const bool made : {false, true})
    for (const Finisher& f : kFinishers) {
        const QString file = QStringLiteral("db/") + QLatin1String(kKinds[k].file);
        SCOPED_TRACE(kKinds[k].file);
        SCOPED_TRACE(made ? "a copy the send made" : "the user's own file");
        SCOPED_TRACE(f.name);
        TempBoard b;
        sendfix::writeStandardBoard(b);
        fixture::writeBase(b, "EMAIL", {fixture::Msg("earlier", 0, 2, 4)});
        b.write("sysop/1/NOTES.TXT", "the user's own notes");
        if (made) {
            ASSERT_EQ(::link(QFile::encodeName(b.path("sysop/1/NOTES.TXT")).constData(),
                             QFile::encodeName(b.path("sysop/1/NOTES.TXT.~zk32~OWN")).constData()),
                      0);
        }
        b.write(file, records[k]);

        f.run();

        EXPECT_FALSE(b.exists(file));
        EXPECT_FALSE(b.exists(file + QStringLiteral(".~zk32~BAD")));
        EXPECT_FALSE(b.exists("sysop/1/NOTES.TXT.~zk32~OWN"));
        const QStringList log = b.errorLogLines();
        if (made) {
            EXPECT_FALSE(b.exists("sysop/1/NOTES.TXT"));
            EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
        } else {
            EXPECT_EQ(b.read("sysop/1/NOTES.TXT"), QByteArray("the user's own notes"));
            ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
            EXPECT_TRUE(log[0].contains(QLatin1String(kKinds[k].file)) && log[0].contains(QStringLiteral("NOTES.TXT")) &&
                        log[0].contains(QStringLiteral("no copy the send made")))
                << log[0].toStdString();
        }
    }
}

}  // namespace

namespace {

// A send whose sent copy went in but whose append's mark could not be
// removed: Ferro, as the next holder of SNTEMAIL, settles it at its start
// and at its next send, and the copy stays.
TEST(SendJobRecord, FerroSettlesAnAppendsMarkLeftBesideTheSentFolder) {
    TempBoard b;
    sendfix::writeStandardBoard(b);
    fixture::writeBase(b, "SNTEMAIL", {fixture::Msg("sent", 0, 1, 2)});
    const QByteArray dat = b.read("db/SNTEMAIL.DAT"), bin = b.read("db/SNTEMAIL.BIN");
    mb::AppendMark mark;
    mark.bin = 0;
    mark.length = bin.size();
    mark.header = dat;
    QString error;
    ASSERT_TRUE(mb::markAppend(mb::baseFiles(QStringLiteral("SNTEMAIL")), mark, error)) << error.toStdString();
    ASSERT_TRUE(b.exists("db/SNTEMAIL.~zk32~PKA"));
    mb::settleSendMarks();
    EXPECT_FALSE(b.exists("db/SNTEMAIL.~zk32~PKA"));
    EXPECT_EQ(b.read("db/SNTEMAIL.DAT"), dat);
    EXPECT_EQ(b.read("db/SNTEMAIL.BIN"), bin);
    EXPECT_TRUE(b.errorLogLines().isEmpty());
}

}  // namespace

namespace {

// Every name a send makes from nothing (its record's temporary, the
// append's mark, the attachment's mark), with a link in its place (to a
// file outside the board, to a folder outside, to nothing): the send goes
// through and what the link leads to never changes.
TEST(SendJobRecord, ALinkAtANameTheSendMakesIsNeverWrittenThrough) {
    struct Name {
        const char* file;
        bool toAll;  // made by the send to all users
    };
    const Name names[] = {
        {"db/SENDMAIL.JOB.~zk32~job", false},
        {"db/EMAIL.~zk32~PKA", false},
        {"sysop/1/ATT.TXT.~zk32~OWN", false},
        {"db/SENDALL.JOB.~zk32~job", true},
        {"db/EMAIL.~zk32~PKA", true},
    };
    enum class Link { ToFile, ToFolder, Dangling };
    for (const Name& n : names)
    for (const Link link : {Link::ToFile, Link::ToFolder, Link::Dangling}) {
        SCOPED_TRACE(n.file);
        SCOPED_TRACE(n.toAll ? "a send to all users" : "one e-mail");
        SCOPED_TRACE(link == Link::ToFile ? "a link to a file outside" : link == Link::ToFolder ? "a link to a folder outside" : "a dangling link");
        TempBoard b;
        sendfix::writeStandardBoard(b);
        fixture::writeBase(b, "EMAIL", {fixture::Msg("earlier", 0, 2, 4)});
        b.write("outside/ATT.TXT", "the attachment");
        b.write("outside/VICTIM.TXT", "a file outside the board");
        QDir().mkpath(b.path("outside/FOLDER"));
        QDir().mkpath(b.path("sysop/1"));
        const QString target = link == Link::ToFile ? b.path("outside/VICTIM.TXT")
                               : link == Link::ToFolder ? b.path("outside/FOLDER")
                                                        : b.path("outside/NOTHING");
        ASSERT_TRUE(QFile::link(target, b.path(n.file)));
        const QString attachment = b.path("outside/ATT.TXT");

        ui::Script script;
        bool ok = false;
        if (n.toAll)
            ferro::outmail::SendAllUsers(1, 255, QStringLiteral("all users > 0"), "To all", "Notice", attachment, ok);
        else
            ferro::outmail::SendEmail("1", "Carol@0*0", "Hello", "the text", attachment, false, ok);

        EXPECT_TRUE(ok);
        EXPECT_EQ(b.read("outside/VICTIM.TXT"), QByteArray("a file outside the board"));
        EXPECT_TRUE(QDir(b.path("outside/FOLDER")).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(b.path("outside/NOTHING")));
        EXPECT_EQ(QDir(b.path("outside")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  (QStringList{"ATT.TXT", "FOLDER", "VICTIM.TXT"}));
        EXPECT_FALSE(b.exists("db/SENDMAIL.JOB") || b.exists("db/SENDALL.JOB"));
        EXPECT_EQ(b.read("sysop/1/ATT.TXT"), QByteArray("the attachment"));
        EXPECT_FALSE(QFileInfo(b.path("sysop/1/ATT.TXT.~zk32~OWN")).exists() ||
                     QFileInfo(b.path("sysop/1/ATT.TXT.~zk32~OWN")).isSymLink());
        // A link at the append's mark that a holder of the base meets as a
        // leftover is refused and set aside as itself, in one line; one the
        // append meets (a folder's) goes as itself, as one at a temporary
        // of the send's does.
        const QStringList log = b.errorLogLines();
        if (QByteArray(n.file).endsWith("PKA") && !log.isEmpty()) {
            ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
            EXPECT_TRUE(log[0].contains(QStringLiteral("EMAIL.~zk32~PKA")) && log[0].contains(QStringLiteral("set aside")))
                << log[0].toStdString();
            EXPECT_TRUE(QFileInfo(b.path("db/EMAIL.~zk32~PKA.~zk32~BAD")).isSymLink());
        } else {
            EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
        }
    }
}

}  // namespace
