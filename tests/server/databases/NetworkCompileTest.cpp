// The compilation of the databases' network links: the records of each
// network's DBNETCFG.<n>, the link lines that add nothing, stale files, and
// the failures that leave the previous compiled files in place.
#include <QFile>

#include "server/databases/NetworkCompile.h"
#include "shared/ui/Ui.h"
#include "tests/server/databases/DatabaseFixture.h"

namespace {

using namespace dbtest;

// Compiled record of a numeric link, 16 bytes: database name in 8, identifier at offset 8,
// validate value at 12.
QByteArray numberRecord(const char* file, qint32 id, qint32 validate) {
    return ByteImage(16).text(0, 8, file).i32(8, id).i32(12, validate);
}
// Compiled record of a text link, 92 bytes: name in 8, identifier in the 80 bytes from offset 8,
// validate value at 88.
QByteArray textRecord(const char* file, const QByteArray& id, qint32 validate) {
    return ByteImage(92).text(0, 8, file).text(8, 80, id).i32(88, validate);
}

class NetworkCompileTest : public DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        // Networks 1 to 5 exist, with a blank line and a second entry numbered 2; there is no
        // network 8, which the "no such network" case of EachLinkLine needs.
        board_.write(QStringLiteral("dat/NETWORKS.LST"),
                     "1,1,Ravel,-\r\n2,2,Sprig,-\r\n\r\n3,3,Internet,-\r\n4,4,Fido,-,1,NODELIST,NODEDIFF,0\r\n"
                     "5,5,QWK,-\r\n2,3,Second two,-\r\n");
    }
    // The compiled files of the data folder with their bytes.
    QMap<QString, QByteArray> compiled() const {
        QMap<QString, QByteArray> out;
        const auto all = files();
        // mid(4) drops "dat/", so keys read DBNETCFG.<n> as the expectations write them.
        for (auto it = all.cbegin(); it != all.cend(); ++it)
            if (it.key().startsWith(QLatin1String("dat/DBNETCFG."))) out.insert(it.key().mid(4), it.value());
        return out;
    }
    void removeCompiled() {
        // Called before each case so an earlier case's output cannot pass for this one's.
        for (const QString& name : compiled().keys()) QFile::remove(board_.path(QStringLiteral("dat"), name));
    }
};

TEST_F(NetworkCompileTest, WorkedExampleAndStaleFilesGone) {
    // The last argument of database() comes back as the validate field: 0 for SYSOPS, 1 for CHAT;
    // NOLINKS has no .NET file and adds nothing.
    board_.write(QStringLiteral("main/DATABASE.CFG"), database("SYSOPS", 'A', 'M', 0) + database("CHAT", 'A', 'M', 1) +
                                                          database("NOLINKS", 'A'));
    board_.write(QStringLiteral("db/SYSOPS.NET"), "1=12\r\n3=alt.bbs.sysops\r\n");
    board_.write(QStringLiteral("db/CHAT.NET"), "1=7\r\n");
    // DBNETCFG.7 matches no link and must go; DBNETCFG.3 must be rewritten, not kept.
    board_.write(QStringLiteral("dat/DBNETCFG.7"), "stale");
    board_.write(QStringLiteral("dat/DBNETCFG.3"), "old");
    ui::Script script;
    ASSERT_TRUE(CompileNetworks().ok());
    // Network 1 gets one record per linked database in DATABASE.CFG order, SYSOPS then CHAT;
    // network 3 gets a text record.
    EXPECT_EQ(compiled(), (QMap<QString, QByteArray>{
                              {QStringLiteral("DBNETCFG.1"), numberRecord("SYSOPS", 12, 0) + numberRecord("CHAT", 7, 1)},
                              {QStringLiteral("DBNETCFG.3"), textRecord("SYSOPS", "alt.bbs.sysops", 0)},
                          }));
    EXPECT_TRUE(script.asked.empty());
    EXPECT_TRUE(board_.errorLogLines().isEmpty());

    // No links left at all: every compiled file goes.
    QFile::remove(board_.path(QStringLiteral("db"), QStringLiteral("SYSOPS.NET")));
    QFile::remove(board_.path(QStringLiteral("db"), QStringLiteral("CHAT.NET")));
    // With no .NET files left the run still succeeds, and every DBNETCFG file goes.
    ASSERT_TRUE(CompileNetworks().ok());
    EXPECT_TRUE(compiled().isEmpty());
}

TEST_F(NetworkCompileTest, EachLinkLine) {
    // 81 characters, one over the 80-byte field, so the record keeps only the first 80.
    const QByteArray longId(81, 'n');
    struct Case {
        QByteArray line;
        QMap<QString, QByteArray> want;
    };
    // Rejected lines give no file. Only the first '=' splits a line, so "4=ECHO=X" keeps "ECHO=X".
    // Blanks are trimmed and halves round to even (12.5 gives 12, 13.5 gives 14). "abc" on network
    // 5 becomes 0, and "01" names DBNETCFG.01 as written.
    const Case cases[] = {
        {"0=", {}},
        {"=x", {}},
        {"abc=x", {}},
        {"8=x", {}},                // no such network
        {"4=", {}},                 // no identifier
        {"1.5=7", {}},              // not a plain number
        {"..\\..\\MAIN\\X=7", {}},  // nor a path
        {"4=ECHO=X", {{QStringLiteral("DBNETCFG.4"), textRecord("D", "ECHO=X", 0)}}},
        {"3=" + longId, {{QStringLiteral("DBNETCFG.3"), textRecord("D", longId.left(80), 0)}}},
        {"  2 = 12.5  ", {{QStringLiteral("DBNETCFG.2"), numberRecord("D", 12, 0)}}},
        {"2=13.5", {{QStringLiteral("DBNETCFG.2"), numberRecord("D", 14, 0)}}},
        {"5=abc", {{QStringLiteral("DBNETCFG.5"), numberRecord("D", 0, 0)}}},
        {"01=9", {{QStringLiteral("DBNETCFG.01"), numberRecord("D", 9, 0)}}},
    };
    board_.write(QStringLiteral("main/DATABASE.CFG"), database("D", 'A'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.constData());
        removeCompiled();
        board_.write(QStringLiteral("db/D.NET"), c.line + "\r\n");
        ui::Script script;
        // Even the rejected lines must leave the run successful: they are skipped, not errors, and
        // the log stays empty.
        ASSERT_TRUE(CompileNetworks().ok());
        EXPECT_EQ(compiled(), c.want);
    }
    EXPECT_TRUE(board_.errorLogLines().isEmpty());
}

TEST_F(NetworkCompileTest, EveryLineEndEndsALinkLine) {
    const QMap<QString, QByteArray> both = {{QStringLiteral("DBNETCFG.1"), numberRecord("D", 5, 0)},
                                            {QStringLiteral("DBNETCFG.2"), numberRecord("D", 6, 0)}};
    // Four spellings of the same two links, lone CR and LF ends and blank lines included, must
    // compile to the same two files.
    const struct {
        const char* name;
        QByteArray links;
    } cases[] = {
        {"CR LF", "1=5\r\n2=6\r\n"},
        {"lone CR", "1=5\r2=6\r"},
        {"lone LF", "1=5\n2=6"},
        {"empty lines and a trailing one", "\r\n1=5\r\r\n2=6\n\n"},
    };
    board_.write(QStringLiteral("main/DATABASE.CFG"), database("D", 'A'));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        removeCompiled();
        board_.write(QStringLiteral("db/D.NET"), c.links);
        ui::Script script;
        ASSERT_TRUE(CompileNetworks().ok());
        EXPECT_EQ(compiled(), both);
    }
    EXPECT_TRUE(board_.errorLogLines().isEmpty());
}

TEST_F(NetworkCompileTest, AFailedRunLeavesThePreviousFiles) {
    struct Case {
        const char* name;
        QByteArray links;
        bool failSecondWrite;
        const char* logged;
    };
    // Any one bad line fails the whole run, so the valid "1=5" before 99999 writes nothing either.
    // 3000000000 exceeds the qint32 limit of 2147483647.
    const Case cases[] = {
        {"network number out of range", "1=5\r\n99999=5\r\n", false, "Network number 99999 of D.NET is out of range"},
        {"identifier out of range", "2=3000000000\r\n", false, "Identifier 3000000000 of D.NET is out of range"},
        {"a write that fails", "1=5\r\n3=alt.x\r\n", true, "Disk full"},
    };
    board_.write(QStringLiteral("main/DATABASE.CFG"), database("D", 'A'));
    // Earlier output, including a file for a network no longer linked, that a failed run must
    // leave untouched.
    board_.write(QStringLiteral("dat/DBNETCFG.1"), numberRecord("OLD", 1, 0));
    board_.write(QStringLiteral("dat/DBNETCFG.7"), "previous");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so the single log line checked is this case's own.
        QFile::remove(board_.path(QStringLiteral("main"), QStringLiteral("Z32ERROR.LOG")));
        board_.write(QStringLiteral("db/D.NET"), c.links);
        int writes = 0;
        if (c.failSecondWrite)
            dbrun::setFileWriterForTests([&](const QString& host, const QByteArray& bytes, QString& error) {
                if (++writes == 2) {
                    error = QStringLiteral("Disk full");
                    return false;
                }
                QFile f(host);
                return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
            });
        const auto before = files();
        ui::Script script;
        EXPECT_FALSE(CompileNetworks().ok());
        // Restored before the checks so later cases write normally.
        dbrun::setFileWriterForTests({});
        // Must equal the snapshot although the first write succeeded: nothing from the failed run
        // stays.
        EXPECT_EQ(files(), before);
        EXPECT_TRUE(script.asked.empty());
        const QStringList log = board_.errorLogLines();
        ASSERT_EQ(log.size(), 1);
        EXPECT_TRUE(log[0].contains(QStringLiteral("modZELK32 CompileNetworks - ") + QLatin1String(c.logged))) << str(log[0]);
    }
}

}  // namespace
