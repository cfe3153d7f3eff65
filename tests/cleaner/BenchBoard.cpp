// The board behind scripts/bench-mopper.sh, made by this test binary on
// request: ZELK_BENCH_BASES configured bases (default 1: BENCH; more:
// BENCH01, BENCH02, ...) of ZELK_BENCH_N messages each, a tenth of them
// deleted at scattered places, and ZELK_BENCH_U users with last-read
// pointers, in the folder ZELK_BENCH_DIR. Not part of the test run.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QtEndian>
#include <algorithm>
#include <cstdio>
#include <random>

#include "msgbase/MessageHeader.h"
#include "platform/CodePage.h"
#include "shared/RecordsCore.h"
#include "shared/RecordsDatabase.h"
#include "shared/RecordsStatus.h"

TEST(MopperBench, DISABLED_MakeBoard) {
    const QString root = qEnvironmentVariable("ZELK_BENCH_DIR");
    const qint64 n = qEnvironmentVariableIntValue("ZELK_BENCH_N");
    const qint32 users = qEnvironmentVariableIntValue("ZELK_BENCH_U");
    ASSERT_FALSE(root.isEmpty());
    ASSERT_GT(n, 0);
    ASSERT_GT(users, 0);
    auto write = [&](const QString& rel, const QByteArray& bytes) {
        QFile f(root + "/" + rel);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    };

    SysPathsCfg p = rec::freshRecord<SysPathsCfg>();
    QString SysPathsCfg::*dirs[] = {&SysPathsCfg::main,    &SysPathsCfg::script, &SysPathsCfg::dat,
                                    &SysPathsCfg::spare,   &SysPathsCfg::txt,    &SysPathsCfg::control,
                                    &SysPathsCfg::temp,    &SysPathsCfg::db,     &SysPathsCfg::sysop,
                                    &SysPathsCfg::fdx};
    const char* names[] = {"main", "script", "dat", "spare", "txt", "control", "temp", "db", "sysop", "fdx"};
    for (int i = 0; i < 10; ++i) {
        const QString dir = root + "/" + names[i];
        // A folder its field cannot hold whole would be cut to another one.
        const int width = rec::fieldOf(dirs[i]).width;
        if (plat::toCp1252(dir).size() > width) {
            std::fprintf(stderr, "bench board: the folder %s is longer than the %d characters a directory of "
                                 "SYSPATHS.CFG holds; give the benchmark a shorter folder (BENCH_TMP)\n",
                         qPrintable(dir), width);
            FAIL();
        }
        ASSERT_TRUE(QDir(root).mkpath(names[i]));
        p.*dirs[i] = dir;
    }
    write("main/SYSPATHS.CFG", rec::encodeRecord(p));
    MainCfg m = rec::freshRecord<MainCfg>();
    m.maxchannelno = 0;
    write("main/MAIN.CFG", rec::encodeRecord(m));
    const int bases = std::max(1, qEnvironmentVariableIntValue("ZELK_BENCH_BASES"));
    // Deleted messages per thousand, scattered.
    const qint64 deleted =
        qEnvironmentVariableIsSet("ZELK_BENCH_DELETED") ? qEnvironmentVariableIntValue("ZELK_BENCH_DELETED") : 100;
    QStringList baseNames;
    QByteArray cfg;
    for (int b = 1; b <= bases; ++b) {
        baseNames << (bases == 1 ? QStringLiteral("BENCH") : QStringLiteral("BENCH%1").arg(b, 2, 10, QLatin1Char('0')));
        DatabaseCfg d = rec::freshRecord<DatabaseCfg>();
        d.DbFilename = baseNames.last();
        d.DbKind = "M";
        cfg += rec::encodeRecord(d);
    }
    write("main/DATABASE.CFG", cfg);

    std::mt19937 rng(42);
    User u = rec::freshRecord<User>();
    u.securitylevel = 10;
    const QByteArray user = rec::encodeRecord(u);
    QByteArray all;
    for (qint32 i = 0; i < users; ++i) all += user;
    write("dat/USERFILE.DAT", all);

    MessageHeader h = rec::freshRecord<MessageHeader>();
    h.Subject = "Benchmark message";
    h.FromHandle = "Sender";
    h.ToHandle = "All";
    const QByteArray image = rec::encodeRecord(h);
    QByteArray pattern;
    while (pattern.size() < 4096) pattern += "The quick brown fox jumps over the lazy dog.\r\n";
    for (const QString& name : baseNames) {
        QByteArray ptrs(qsizetype(users) * 4, '\0');
        for (qint32 i = 0; i < users; ++i) qToLittleEndian<qint32>(qint32(rng() % (n + 1)), ptrs.data() + 4 * i);
        write("db/" + name + ".QSC", ptrs);

        // Texts of 200 to 1,800 bytes (about 1 KB on average), end to end.
        QFile dat(root + "/db/" + name + ".DAT"), bin(root + "/db/" + name + ".BIN");
        ASSERT_TRUE(dat.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_TRUE(bin.open(QIODevice::WriteOnly | QIODevice::Truncate));
        qint64 pos = 1;
        QByteArray headers, texts;
        for (qint64 i = 0; i < n; ++i) {
            const qint32 len = 200 + qint32(rng() % 1601);
            QByteArray rec = image;
            qToLittleEndian<qint16>(qint64(rng() % 1000) < deleted ? 1 : 0, rec.data() + mb::kOffDeleted);
            qToLittleEndian<qint32>(qint32(pos), rec.data() + mb::kOffMsgPos);
            qToLittleEndian<qint32>(len, rec.data() + mb::kOffMsgLength);
            headers += rec;
            texts += pattern.mid(qsizetype(i % 1000), len);
            pos += len;
            if (headers.size() > (8 << 20)) {
                dat.write(headers);
                bin.write(texts);
                headers.clear();
                texts.clear();
            }
        }
        dat.write(headers);
        bin.write(texts);
    }
}
