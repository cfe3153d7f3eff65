// The shared routines that give a missing file a meaning (made anew, read as
// nothing) keep it for a missing file only: one that is there but cannot be
// read is told by its name and the system's reason, and nothing is written
// over it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <sys/stat.h>
#include <unistd.h>

#include "shared/CommonFunctions.h"
#include "shared/Globals.h"
#include "shared/Record.h"
#include "shared/RecordFile.h"
#include "shared/RecordsStatus.h"
#include "shared/WinHelpers.h"
#include "shared/Z32Data.h"
#include "tests/common/SpoiledFiles.h"
#include "tests/common/TempBoard.h"

namespace {

QByteArray stamped() {
    Z32Dat r = rec::freshRecord<Z32Dat>();
    r.member[1] = QStringLiteral("ZELK32 v3.0");
    return rec::encodeRecord(r);
}

}  // namespace

TEST(MissingOrUnreadable, SharedReadersKeepMissingForMissingFilesOnly) {
    const QString netFile = QStringLiteral("dat/NET.5");
    spoiled::runTable({
        // The version stamp: a missing file is made with it; one that cannot
        // be read is not written over with the other programs' stamps lost.
        {"version stamp", QStringLiteral("main/Z32DATA.DAT"), stamped(), {},
         [](TempBoard&) {
             QString error;
             StampZ32Dat(Z32Member::Mopper, QStringLiteral("Mopper v1"), error);
             return error;
         },
         [](TempBoard& b, const QString& said) {
             const Z32Dat r = rec::decodeRecord<Z32Dat>(b.read(QStringLiteral("main/Z32DATA.DAT")));
             return said.trimmed().isEmpty() && r.member[5] == QLatin1String("Mopper v1");
         },
         true},
        // A file made empty when it is missing: one in its place that
        // cannot be looked at is not replaced.
        {"created when missing", QStringLiteral("dat/NEW.DAT"), "kept\r\n", {},
         [](TempBoard&) {
             return CreateFile(dataFile(BoardDir::Dat, QStringLiteral("NEW.DAT")), false) ? QString()
                                                                                        : QStringLiteral("refused");
         },
         [](TempBoard& b, const QString& said) {
             return said.trimmed().isEmpty() && b.exists(QStringLiteral("dat/NEW.DAT")) &&
                    b.read(QStringLiteral("dat/NEW.DAT")).isEmpty();
         },
         false, {spoiled::Spoil::NoRights}},
        // A key of a settings file: missing reads as no value, unreadable is
        // logged by name rather than read as no value in silence.
        {"settings key", netFile, "SYSTEMID=77\r\n", {},
         [](TempBoard&) {
             const QString got = GetData(QStringLiteral("SYSTEMID"), dataFile(BoardDir::Dat, QStringLiteral("NET.5")));
             return got.isEmpty() ? QString() : QStringLiteral("read: ") + got;
         },
         [](TempBoard&, const QString& said) { return said.trimmed().isEmpty(); }},
        // The count of a record file's records: a missing file is told
        // apart from one that cannot be counted, which no caller can take
        // for a file of no records. (Counting needs no read of the file.)
        {"record count", QStringLiteral("dat/USERFILE.DAT"), QByteArray(2 * User::kLength, ' '), {},
         [](TempBoard&) {
             const rec::RecordCount c = userCount();
             if (c.missing()) return c.counted() || c.unreadable() ? QStringLiteral("missing and more") : QString();
             return c.unreadable() ? c.error : QStringLiteral("counted %1").arg(c.value);
         },
         [](TempBoard&, const QString& said) { return said.trimmed().isEmpty(); },
         false, {spoiled::Spoil::NoRights}},
        {"file contents", QStringLiteral("txt/WELCOME.TXT"), "Hello\r\n", {},
         [](TempBoard&) {
             const QString got = ReadFileContents(dataFile(BoardDir::Txt, QStringLiteral("WELCOME.TXT")));
             return got.isEmpty() ? QString() : QStringLiteral("read: ") + got;
         },
         [](TempBoard&, const QString& said) { return said.trimmed().isEmpty(); }},
        // A text shown to callers: one that is gone shows the built-in text;
        // one that cannot be read is told in the error log.
        {"text shown to callers", QStringLiteral("txt/BUSY.TXT"), "Busy now\r\n", {},
         [](TempBoard&) {
             const QString got = ReadFileApi(dataFile(BoardDir::Txt, QStringLiteral("BUSY.TXT")));
             return got.isEmpty() ? QString() : QStringLiteral("read: ") + got;
         },
         [](TempBoard&, const QString& said) { return said.trimmed().isEmpty(); }},
    });
}

// The files the programs keep for themselves and write a record of (the
// version stamps, the statistics' backup) meet whatever may stand at their
// name: a link to a file outside, a second name of one, a link to nothing,
// a channel. Each is replaced as itself by the programs' file, the file
// outside keeps every byte and nothing is made where a link leads; a folder
// there is refused in one line naming the file. Nothing waits on a channel.
TEST(OwnRecords, ALinkOrChannelAtTheirNameIsReplacedAsItself) {
    enum class There { Link, SecondName, Dangling, Channel, Folder };
    const struct {
        const char* what;
        QString file;
        std::function<bool(QString& error)> write;
    } writers[] = {
        {"the version stamp", QStringLiteral("main/Z32DATA.DAT"),
         [](QString& error) { return StampZ32Dat(Z32Member::Mopper, QStringLiteral("Mopper v1"), error); }},
        {"the statistics' backup", QStringLiteral("dat/STATKORB.BAK"),
         [](QString& error) {
             StatKorbDat r = rec::freshRecord<StatKorbDat>();
             r.c[0] = 7;
             return rec::writeOwnRecord(dataFile(BoardDir::Dat, QStringLiteral("STATKORB.BAK")), 1, r, error);
         }},
    };
    for (const auto& w : writers)
    for (const There there : {There::Link, There::SecondName, There::Dangling, There::Channel, There::Folder}) {
        SCOPED_TRACE(w.what);
        SCOPED_TRACE(int(there));
        TempBoard board;
        const QString outside = board.root() + QStringLiteral("/../outside-") + QFileInfo(board.root()).fileName();
        ASSERT_TRUE(QDir().mkpath(outside));
        const auto gone = qScopeGuard([&] { QDir(outside).removeRecursively(); });
        const QByteArray victimBytes(200, 'v');
        QFile v(outside + QStringLiteral("/VICTIM"));
        ASSERT_TRUE(v.open(QIODevice::WriteOnly) && v.write(victimBytes) == victimBytes.size());
        v.close();
        const QString name = board.root() + QLatin1Char('/') + w.file;
        const QByteArray host = QFile::encodeName(name);
        switch (there) {
        case There::Link: ASSERT_TRUE(QFile::link(v.fileName(), name)); break;
        case There::SecondName: ASSERT_EQ(::link(QFile::encodeName(v.fileName()).constData(), host.constData()), 0); break;
        case There::Dangling: ASSERT_TRUE(QFile::link(outside + QStringLiteral("/NOTHING"), name)); break;
        case There::Channel: ASSERT_EQ(::mkfifo(host.constData(), 0600), 0); break;
        case There::Folder: ASSERT_TRUE(QDir().mkpath(name)); break;
        }
        ::alarm(20);
        QString error;
        const bool ok = w.write(error);
        ::alarm(0);
        QFile after(v.fileName());
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), victimBytes);
        EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral("/NOTHING")));
        struct stat st {};
        ASSERT_EQ(::lstat(host.constData(), &st), 0);
        if (there == There::Folder) {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(error.count(QFileInfo(w.file).fileName()), 1) << error.toStdString();
            continue;
        }
        EXPECT_TRUE(ok) << error.toStdString();
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_GE(st.st_size, 88);
    }
}
