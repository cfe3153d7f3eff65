// The readers of the board's settings and data files tell a missing file
// from one that is there but cannot be read: a missing file keeps what it
// means to its reader (empty, no such network, not found), while a file the
// running account may not read, a folder in its place or a folder on the way
// that may not be entered is an error that names the file and the system's
// reason, and is never read as missing, empty or default. A file the system
// marks immutable reads as ever, but the write that follows the read is
// refused by name and leaves the board as it was.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>
#include <sys/stat.h>

#include "platform/IniFile.h"
#include "platform/WholeFile.h"
#include "shared/CommonFunctions.h"
#include "shared/NetLookup.h"
#include "shared/RecordFile.h"
#include "shared/RecordsCore.h"
#include "shared/TextLines.h"
#include "tests/common/Accounts.h"
#include "tests/common/SystemMark.h"
#include "tests/common/SpoiledFiles.h"
#include "tests/common/TempBoard.h"
#include "platform/PathState.h"
#include "shared/ReadableFiles.h"

namespace {

// What a reader made of the file: whether it read, what it read (a few
// characters that show a missing file's meaning) and why it failed.
struct Read {
    bool ok = false;
    QString got;
    QString error;
};

struct Reader {
    const char* name;
    const char* file;    // relative to the board's root
    QByteArray content;  // of the file when it is there
    QString missingGot;  // what a missing file reads as
    bool missingOk;      // whether a missing file reads without an error
    std::function<Read(const TempBoard&)> read;
    // The write that follows the read where the file's users change it.
    std::function<Read(const TempBoard&)> write;
};

Read wholeFile(const TempBoard& b, const char* rel) {
    const plat::WholeFile f = plat::readWholeFile(b.root() + QLatin1Char('/') + QLatin1String(rel),
                                                  plat::MissingFile::ReadsEmpty);
    return {f.ok(), QString::fromLatin1(f.bytes), plat::readFailure(f, QLatin1String(rel))};
}

// The board's error log as the reason of a routine that reports only there.
Read logged(const TempBoard& b, bool ok) { return {ok, QString(), b.errorLogLines().join(QLatin1Char('\n'))}; }

// NETWORKS.LST with a second network, as the network editor writes it.
Read addNetwork(const TempBoard&) {
    Read r;
    r.ok = writeTextLines(dataFile(BoardDir::Dat, QStringLiteral("NETWORKS.LST")),
                          {QStringLiteral("1,1,Net"), QStringLiteral("2,2,Two")}, r.error);
    return r;
}

Read changeSystemId(const TempBoard&) {
    Read r;
    r.ok = writeTextLines(dataFile(BoardDir::Dat, QStringLiteral("NET.1")), {QStringLiteral("SYSTEMID=78")}, r.error,
                          plat::sysopsOnly());
    return r;
}

std::vector<Reader> readers() {
    return {
        {"whole file", "dat/NETWORKS.LST", "1,1,Net\r\n", QString(), true,
         [](const TempBoard& b) { return wholeFile(b, "dat/NETWORKS.LST"); },
         [](const TempBoard& b) {
             Read r;
             r.ok = plat::writeFileAtomic(b.path("dat", "NETWORKS.LST"), "1,1,Net\r\n2,2,Two\r\n", r.error);
             return r;
         }},
        {"text lines", "dat/NETWORKS.LST", "1,1,Net\r\n", QString(), true,
         [](const TempBoard&) {
             QStringList lines;
             bool exists = false;
             Read r;
             r.ok = readTextLines(dataFile(BoardDir::Dat, QStringLiteral("NETWORKS.LST")), lines, exists, r.error);
             r.got = lines.join(QLatin1Char('|'));
             return r;
         },
         addNetwork},
        {"network list", "dat/NETWORKS.LST", "1,1,Net\r\n", QString(), true,
         [](const TempBoard&) {
             QList<QStringList> entries;
             Read r;
             r.ok = ReadNetworkList(entries, r.error);
             r.got = entries.isEmpty() ? QString() : entries[0][3];
             return r;
         },
         addNetwork},
        {"network settings", "dat/NET.1", "SYSTEMID=77\r\n", QString(), true,
         [](const TempBoard&) {
             Read r;
             r.ok = ReadNetEntry(1, QStringLiteral("SYSTEMID"), r.got, r.error);
             return r;
         },
         changeSystemId},
        {"network settings, flagged", "dat/NET.1", "SYSTEMID=77\r\n", QString(), true,
         [](const TempBoard&) {
             qint16 flag = 0;
             Read r;
             r.got = GetNetEntry(1, QStringLiteral("SYSTEMID"), flag);
             r.ok = flag == 0;
             r.error = QStringLiteral("NET.1 (the error log has why)");
             return r;
         },
         changeSystemId},
        {"INI file", "dat/KRT.INI", "[TARN]\r\nPort=1\r\n", QString(), true,
         [](const TempBoard& b) {
             plat::IniFile ini;
             Read r;
             r.ok = ini.load(b.path(QStringLiteral("dat"), QStringLiteral("KRT.INI")), r.error);
             r.got = ini.value(QStringLiteral("TARN"), QStringLiteral("Port")).value_or(QString());
             return r;
         },
         [](const TempBoard& b) {
             plat::IniFile ini;
             Read r;
             r.ok = ini.load(b.path(QStringLiteral("dat"), QStringLiteral("KRT.INI")), r.error) &&
                    (ini.setValue(QStringLiteral("TARN"), QStringLiteral("Port"), QStringLiteral("2")), ini.save(r.error));
             return r;
         }},
        {"record scan", "dat/NETWORKS.LST", QByteArray(4, 'r'), QStringLiteral("0"), true,
         [](const TempBoard&) {
             rec::RecordScan how;
             how.missing = plat::MissingFile::ReadsEmpty;
             qint64 n = 0;
             const QString file = dataFile(BoardDir::Dat, QStringLiteral("NETWORKS.LST"));
             const rec::ScanResult s = rec::scanBoardRecords(file, 2, [&n](char*, qint64) { return ++n, true; }, how);
             return Read{s.ok(), s.ok() ? QString::number(n) : QString(), s.message(file)};
         },
         [](const TempBoard&) {
             Read r;
             r.ok = rec::writeRecordBytes(dataFile(BoardDir::Dat, QStringLiteral("NETWORKS.LST")), 2, 3, "ww",
                                          QByteArray(2, '\0'), r.error);
             return r;
         }},
        {"main configuration", "main/MAIN.CFG", rec::encodeRecord(rec::freshRecord<MainCfg>()), QString(), false,
         [](const TempBoard&) {
             MainCfg m;
             Read r;
             r.ok = ReadMainCfg(m, r.error);
             return r;
         },
         [](const TempBoard& b) {
             qint16 flag = 0;
             return logged(b, UpdateMainCfg([](MainCfg& m) { m.savemark = 2; }, flag) && flag == 0);
         }},
    };
}

using spoiled::Spoil;
using spoiled::spoilName;
using spoiled::openToAll;

}  // namespace

TEST(UnreadableFiles, MissingKeepsItsMeaningTheRestIsRefusedByName) {
    const bool root = accounts::runningAsRoot();
    for (const Reader& reader : readers()) {
        for (const Spoil spoil : {Spoil::Missing, Spoil::Folder, Spoil::NoRights, Spoil::ShutFolder, Spoil::Immutable}) {
            SCOPED_TRACE(std::string(reader.name) + ", " + spoilName(spoil));
            TempBoard b;
            const QString rel = QLatin1String(reader.file);
            const QString host = b.root() + QLatin1Char('/') + rel;
            const QString folder = QFileInfo(host).absolutePath();
            if (spoil == Spoil::Immutable) {
                b.write(rel, reader.content);
                SystemMark mark(host, SystemMark::Immutable);
                if (!mark.ok()) {
                    std::fprintf(stderr, "not checked here: %s\n", qPrintable(mark.why()));
                    continue;
                }
                const QMap<QString, QByteArray> before = spoiled::boardFiles(b.root());
                const Read r = reader.read(b);
                EXPECT_TRUE(r.ok) << "an immutable file reads as ever: " << r.error.toStdString();
                const Read w = reader.write(b);
                EXPECT_FALSE(w.ok) << "the write is refused";
                EXPECT_TRUE(w.error.contains(QFileInfo(host).fileName())) << w.error.toStdString();
                EXPECT_TRUE(spoiled::boardFiles(b.root()) == before) << "the board stays as it was";
                continue;
            }
            if (spoil == Spoil::Folder) {
                ASSERT_TRUE(QDir().mkpath(host));
            } else if (spoil != Spoil::Missing) {
                b.write(rel, reader.content);
            }
            openToAll(b.root());
            if (spoil == Spoil::NoRights) ::chmod(QFile::encodeName(host).constData(), 0);
            if (spoil == Spoil::ShutFolder) ::chmod(QFile::encodeName(folder).constData(), 0666);
            const bool needsAccount = spoil == Spoil::NoRights || spoil == Spoil::ShutFolder;
            const QString name = QFileInfo(host).fileName();
            // The other account reads in a child and says how it went by its
            // status; the details go to the test's output.
            const auto judge = [&]() -> int {
                const Read r = reader.read(b);
                const bool wanted = spoil == Spoil::Missing
                                        ? r.ok == reader.missingOk && (!r.ok || r.got == reader.missingGot)
                                        : !r.ok && r.got.isEmpty() && r.error.contains(name);
                if (!wanted)
                    std::fprintf(stderr, "read: %d, got \"%s\", error \"%s\"\n", int(r.ok), qPrintable(r.got),
                                 qPrintable(r.error));
                return wanted ? 0 : 1;
            };
            if (needsAccount && root) {
                EXPECT_EQ(accounts::runAs(accounts::unprivileged(), judge), 0);
            } else {
                EXPECT_EQ(judge(), 0);
            }
            ::chmod(QFile::encodeName(folder).constData(), 0777);
            ::chmod(QFile::encodeName(host).constData(), 0666);
            if (needsAccount) {
                EXPECT_EQ(b.read(rel), reader.content) << "the file stays as it was";
            }
        }
    }
}

// A file that is there but cannot be read decides nothing: the Internet
// network whose NET.9 cannot be read keeps its address list, where a
// missing NET.9 means no such network and the list goes.
TEST(UnreadableFiles, AnUnreadableNetworkFileRemovesNothing) {
    for (const bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "NET.9 a folder" : "NET.9 missing");
        TempBoard b;
        b.write("main/HANDLES.UIP", "system-daemon,1,0,1\r\n");
        if (folder) QDir().mkpath(b.path("dat", "NET.9"));
        EXPECT_FALSE(CreateHandlesUIP(1, QString()).ok());
        EXPECT_EQ(b.exists("main/HANDLES.UIP"), folder);
        const QStringList log = b.errorLogLines();
        if (folder) {
            ASSERT_EQ(log.size(), 1);
            EXPECT_TRUE(log[0].contains(QLatin1String("Cannot read ")) && log[0].contains(QLatin1String("NET.9: Is a directory"))) << log[0].toStdString();
        } else {
            EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
        }
    }
}
