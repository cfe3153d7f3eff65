#include <gtest/gtest.h>

#include <QDir>

#include "server/core/IpList.h"
#include "server/core/ServerConfig.h"
#include "shared/Record.h"
#include "tests/common/TempBoard.h"

// How the server's readers of whole files take a file that is not there, or
// a folder in its place: the list that may be missing reads as empty, the
// configuration written over a missing file is the record alone and over an
// existing one keeps what follows the record.
TEST(WholeFileReaders, MissingFilesAndFoldersInTheirPlace) {
    enum class Place { Missing, Folder, File };
    struct Case {
        const char* name;
        const char* file;  // in main
        Place place;
        QByteArray bytes;  // of the file when there
        std::function<bool(QString&)> run;
        bool ok;
        const char* errorStart;
        QByteArray after;  // the file's bytes afterwards (checked when ok)
    };
    const QByteArray entry = QByteArray("10.0.0.*").leftJustified(IpEntry::kLength, ' ');
    QStringList read;
    auto readIps = [&](QString& error) { return ReadIpList(read, error); };
    const Zelk32Cfg cfg = rec::freshRecord<Zelk32Cfg>();
    const QByteArray record = rec::encodeRecord(cfg);
    auto writeCfg = [&](QString& error) { return WriteServerCfg(cfg, error); };
    const QByteArray tail("kept after the record");
    const Case cases[] = {
        {"no IP list is an empty one", "ZELK32IP.DAT", Place::Missing, {}, readIps, true, "", {}},
        {"an IP list is read", "ZELK32IP.DAT", Place::File, entry, readIps, true, "", entry},
        {"a folder for the IP list", "ZELK32IP.DAT", Place::Folder, {}, readIps, false, "Cannot read ", {}},
        {"a new configuration is the record alone", "ZELK32.CFG", Place::Missing, {}, writeCfg, true, "", record},
        {"what follows the record stays", "ZELK32.CFG", Place::File, QByteArray(Zelk32Cfg::kLength, 'x') + tail,
         writeCfg, true, "", record + tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempBoard b;
        const QString rel = QStringLiteral("main/") + QLatin1String(c.file);
        if (c.place == Place::Folder) QDir(b.root()).mkpath(rel);
        if (c.place == Place::File) b.write(rel, c.bytes);
        read.clear();
        QString error;
        EXPECT_EQ(c.run(error), c.ok) << error.toStdString();
        if (*c.errorStart) {
            EXPECT_TRUE(error.startsWith(QLatin1String(c.errorStart))) << error.toStdString();
        } else {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        }
        if (!c.after.isEmpty()) {
            EXPECT_EQ(b.read(rel), c.after);
        }
    }
    // The entry read from the list is the pattern stored.
    TempBoard b;
    b.write(QStringLiteral("main/ZELK32IP.DAT"), entry + entry);
    QString error;
    ASSERT_TRUE(ReadIpList(read, error));
    EXPECT_EQ(read, (QStringList{"10.0.0.*", "10.0.0.*"}));
}
