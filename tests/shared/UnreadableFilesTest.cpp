// The readers of the board's settings and data files tell a missing file
// from one that is there but cannot be read: a missing file keeps what it
// means to its reader (empty, no such network, not found), while a file the
// running account may not read, a folder in its place or a folder on the way
// that may not be entered is an error that names the file and the system's
// reason, and is never read as missing, empty or default.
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
#include "tests/common/Spoil.h"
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
};

Read wholeFile(const TempBoard& b, const char* rel) {
    const plat::WholeFile f = plat::readWholeFile(b.root() + QLatin1Char('/') + QLatin1String(rel),
                                                  plat::MissingFile::ReadsEmpty);
    return {f.ok(), QString::fromLatin1(f.bytes), plat::readFailure(f, QLatin1String(rel))};
}

std::vector<Reader> readers() {
    return {
        {"whole file", "dat/NETWORKS.LST", "1,1,Net\r\n", QString(), true,
         [](const TempBoard& b) { return wholeFile(b, "dat/NETWORKS.LST"); }},
        {"text lines", "dat/NETWORKS.LST", "1,1,Net\r\n", QString(), true,
         [](const TempBoard&) {
             QStringList lines;
             bool exists = false;
             Read r;
             r.ok = readTextLines(dataFile(BoardDir::Dat, QStringLiteral("NETWORKS.LST")), lines, exists, r.error);
             r.got = lines.join(QLatin1Char('|'));
             return r;
         }},
        {"network list", "dat/NETWORKS.LST", "1,1,Net\r\n", QString(), true,
         [](const TempBoard&) {
             QList<QStringList> entries;
             Read r;
             r.ok = ReadNetworkList(entries, r.error);
             r.got = entries.isEmpty() ? QString() : entries[0][3];
             return r;
         }},
        {"network settings", "dat/NET.1", "SYSTEMID=77\r\n", QString(), true,
         [](const TempBoard&) {
             Read r;
             r.ok = ReadNetEntry(1, QStringLiteral("SYSTEMID"), r.got, r.error);
             return r;
         }},
        {"network settings, flagged", "dat/NET.1", "SYSTEMID=77\r\n", QString(), true,
         [](const TempBoard&) {
             qint16 flag = 0;
             Read r;
             r.got = GetNetEntry(1, QStringLiteral("SYSTEMID"), flag);
             r.ok = flag == 0;
             r.error = QStringLiteral("NET.1 (the error log has why)");
             return r;
         }},
        {"INI file", "dat/KRT.INI", "[TARN]\r\nPort=1\r\n", QString(), true,
         [](const TempBoard& b) {
             plat::IniFile ini;
             Read r;
             r.ok = ini.load(b.path(QStringLiteral("dat"), QStringLiteral("KRT.INI")), r.error);
             r.got = ini.value(QStringLiteral("TARN"), QStringLiteral("Port")).value_or(QString());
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
         }},
        {"main configuration", "main/MAIN.CFG", rec::encodeRecord(rec::freshRecord<MainCfg>()), QString(), false,
         [](const TempBoard&) {
             MainCfg m;
             Read r;
             r.ok = ReadMainCfg(m, r.error);
             return r;
         }},
    };
}

}  // namespace

TEST(UnreadableFiles, MissingKeepsItsMeaningTheRestIsRefusedByName) {
    const bool root = accounts::runningAsRoot();
    for (const Reader& reader : readers()) {
        for (const Spoil spoil : {Spoil::Missing, Spoil::Folder, Spoil::NoRights, Spoil::ShutFolder}) {
            SCOPED_TRACE(std::string(reader.name) + ", " + spoilName(spoil));
            TempBoard b;
            const QString rel = QLatin1String(reader.file);
            const QString host = b.root() + QLatin1Char('/') + rel;
            if (spoil == Spoil::Folder) {
                ASSERT_TRUE(QDir().mkpath(host));
            } else if (spoil != Spoil::Missing) {
                b.write(rel, reader.content);
            }
            openToAll(b.root());
            takeRights(spoil, host);
            const bool needsAccount = spoilNeedsAccount(spoil);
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
            giveRightsBack(host);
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
        CreateHandlesUIP(1, QString());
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
