#pragma once
// One board that every database report is checked on: three groups (one of
// each kind), message databases with a case and trailing-blank twin, a
// cross-kind twin, links with each kind of link error, headers of known ages
// and offered files present, empty and missing.
#include <QTimeZone>

#include "shared/RecordsCore.h"
#include "shared/RecordsDatabase.h"
#include "shared/ui/Ui.h"
#include "tests/server/databases/DatabaseFixture.h"

namespace dbtest {

// A database record with the members the reports read.
inline QByteArray reportDb(const char* name, char letter, char kind, const char* desc, const char* path = "",
                           qint16 freq = 0) {
    return ByteImage(131)
        .text(0, 8, name)
        .text(8, 32, path)
        .text(40, 32, desc)
        .raw(74, QByteArray(1, letter))
        .i16(99, freq)
        .raw(103, QByteArray(1, kind));
}

// A message header with its time stamp, subject and attached file name.
inline QByteArray header(qint32 stamp, const char* subject = "", const char* file = "") {
    return ByteImage(582).i32(252, stamp).text(268, 64, subject).text(382, 12, file);
}

// The seconds the reports count message ages from: the fixed test moment as
// seconds since 1970 on the local clock.
inline qint64 boardNow() { return QDateTime(testNow().date(), testNow().time(), Qt::UTC).toSecsSinceEpoch(); }

// Blanks after `s` up to `n` characters.
inline QString padded(const char* s, int n) { return QString::fromLatin1(s).leftJustified(n, QLatin1Char(' '), true); }

class ReportFixture : public DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        MainCfg m = rec::freshRecord<MainCfg>();
        m.bbsname = QStringLiteral("Test Board");
        board_.write(QStringLiteral("main/MAIN.CFG"), rec::encodeRecord(m));
        board_.write(QStringLiteral("main/DBGROUP.CFG"),
                     withRange(group('M', 'A', "Message Group"), 1, 4) + withRange(group('F', 'F', "File Area"), 5, 6) +
                         withRange(group('O', 'C', "Custom Stuff"), 7, 7));
        board_.write(QStringLiteral("main/DATABASE.CFG"),
                     reportDb("GENERAL", 'A', 'M', "General Chat") + reportDb("general", 'A', 'M', "Old General") +
                         reportDb("TECH", 'A', 'M', "Tech Talk") + reportDb("EMPTY", 'A', 'M', "Nothing Here") +
                         reportDb("UPL", 'F', 'F', "Uploads Area", "..\\FILES", 1) +
                         reportDb("OLDF", 'F', 'F', "Old Files", "..\\FILES2", 0) +
                         reportDb("TECH", 'C', 'O', "Tech Custom"));
        board_.write(QStringLiteral("db/GENERAL.NET"), "1=100\r\n3=\r\n");
        board_.write(QStringLiteral("db/TECH.NET"), "word=x\r\n 07=abc\r\n12345=big\r\n\r\n");
        board_.write(QStringLiteral("dat/NETWORKS.LST"),
                     "1,1,RavelNet,a\r\n2,2,Sprig,b\r\n3,3,InterNet,c\r\n07,5,QwkSeven,d\r\n8,1,NoSettings,e\r\n"
                     "9,9,WwivNine,f\r\n");
        for (const char* n : {"NET.2", "NET.07", "NET.9"}) board_.write(QStringLiteral("dat/") + QLatin1String(n), "");
        board_.write(QStringLiteral("dat/DBNETCFG.1"), numberLink("GENERAL", 100) + numberLink("email", -1) +
                                                          numberLink("TECH", 0));
        board_.write(QStringLiteral("dat/DBNETCFG.3"), ByteImage(92).text(0, 8, "general").text(8, 80, "alt.general"));
        board_.write(QStringLiteral("dat/DBNETCFG.07"), numberLink("TECH", 0));
        board_.write(QStringLiteral("dat/NET.1"), "");
        board_.write(QStringLiteral("dat/NET.3"), "");
        const qint64 now = boardNow();
        board_.write(QStringLiteral("db/GENERAL.DAT"),
                     header(qint32(now - 400 * 86400)) + header(qint32(now - 10 * 86400 - 5 * 3600)));
        board_.write(QStringLiteral("db/TECH.DAT"), header(qint32(now - 45 * 86400)));
        board_.write(QStringLiteral("db/UPL.DAT"), header(0, "Alpha archive", "A.ZIP") + header(0, "Beta", "B.TXT") +
                                                      header(0, "Empty one", "c.txt"));
        board_.write(QStringLiteral("db/OLDF.DAT"), header(0, "Old", "OLD.ZIP"));
        board_.write(QStringLiteral("files/A.ZIP"), QByteArray(1025, 'a'));
        board_.write(QStringLiteral("files/c.txt"), QByteArray());
        board_.write(QStringLiteral("main/COLOR.CFG"), defaultColours());
    }

public:
    static QByteArray numberLink(const char* name, qint32 id) { return ByteImage(16).text(0, 8, name).i32(8, id); }

    // The board's default colour configuration: 35 records of three numbers.
    static QByteArray defaultColours() {
        static const int v[] = {1, 6, 0, 1, 3, 0, 0, 5, 0, 1, 7, 4, 1, 2, 0, 1, 1, 0, 1, 4, 0, 0, 3, 0, 0, 6, 0,
                                0, 2, 0, 1, 5, 0, 1, 7, 1, 1, 3, 1, 1, 6, 1, 0, 7, 1, 1, 4, 2, 1, 1, 3, 1, 4, 3,
                                1, 3, 4, 1, 6, 4, 0, 7, 4, 1, 7, 5, 0, 0, 6, 0, 0, 7, 0, 1, 7, 0, 4, 7, 1, 7, 7,
                                1, 1, 7, 1, 4, 7, 1, 7, 0, 0, 0, 1, 0, 0, 4, 0, 0, 5, 1, 7, 2, 1, 7, 6};
        ByteImage img(105 * 2);
        for (int i = 0; i < 105; ++i) img.i16(2 * i, qint16(v[i]));
        return img;
    }
};

}  // namespace dbtest
