// The user list's and the purge's speed on large files: not part of the test
// run (disabled); scripts/bench-users.sh runs it. Each figure stands beside
// its floor, measured in the same run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QtEndian>
#include <cstdio>
#include <cstring>

#include "msgbase/MessageHeader.h"
#include "server/users/UserListEditor.h"
#include "server/users/UserPurge.h"
#include "shared/ui/Ui.h"
#include "tests/common/BenchFloor.h"
#include "tests/common/TempBoard.h"

namespace {

double msSince(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

// An EMAIL base of `count` headers with `bytes` of text in all; `mine` of
// them, spread evenly, to user 7.
void writeBigBase(const TempBoard& b, int count, qint64 bytes, int mine) {
    QByteArray dat(qsizetype(count) * mb::kHeaderLength, ' ');
    QByteArray bin(qsizetype(bytes), 'x');
    const qint64 each = bytes / count;
    const int step = mine > 0 ? count / mine : 0;
    for (int i = 0; i < count; ++i) {
        char* h = dat.data() + qsizetype(i) * mb::kHeaderLength;
        qToLittleEndian<qint32>(2, h + mb::kOffFromUserNo);
        qToLittleEndian<qint32>(mine > 0 && i % step == 0 && i / step < mine ? 7 : 1000 + i % 500, h + mb::kOffToUserNo);
        qToLittleEndian<qint16>(0, h + mb::kOffDeleted);
        qToLittleEndian<qint32>(qint32(1 + i * each), h + mb::kOffMsgPos);
        qToLittleEndian<qint32>(qint32(i == count - 1 ? bytes - i * each : each), h + mb::kOffMsgLength);
    }
    b.write("db/EMAIL.DAT", dat);
    b.write("db/EMAIL.BIN", bin);
}

TEST(UserBench, DISABLED_ListOpensAndPurgeRuns) {
    {
        TempBoard b;
        QByteArray users(qsizetype(users::kMaxSlots) * 1048, ' ');
        for (int i = 0; i < users::kMaxSlots; ++i) {
            char* u = users.data() + qsizetype(i) * 1048;
            const QByteArray handle = "Caller " + QByteArray::number(i + 1);
            std::memcpy(u, handle.constData(), size_t(handle.size()));
            qToLittleEndian<qint16>(qint16(i % 7 == 0 ? 0 : 10), u + 373);
            std::memcpy(u + 375, "261214", 6);
        }
        b.write("dat/USERFILE.DAT", users);
        double best = 1e9;
        for (int round = 0; round < 3; ++round) {
            ui::Script script;
            QElapsedTimer t;
            t.start();
            zelkusereditor w;
            w.show();
            QApplication::processEvents();
            w.list()->repaint();
            best = std::min(best, msSince(t));
            ASSERT_EQ(w.count(), users::kMaxSlots);
        }
        const QByteArray what = "user list, " + QByteArray::number(users::kMaxSlots) +
                                " users: window opened and list shown (best of 3)";
        bench::figure(what.constData(), best / 1000, "USERFILE.DAT read",
                      bench::bareRead({b.path(QStringLiteral("dat"), QStringLiteral("USERFILE.DAT"))}));
    }
    for (int mine : {0, 1, 5000}) {
        TempBoard b;
        writeBigBase(b, 100000, qint64(50) << 20, mine);
        QElapsedTimer t;
        t.start();
        QString error;
        ASSERT_TRUE(PurgeUserMessages(7, "EMAIL", false, error)) << error.toStdString();
        const double ms = msSince(t);
        ASSERT_EQ(b.read("db/EMAIL.DAT").size(), qsizetype(100000 - mine) * mb::kHeaderLength);
        writeBigBase(b, 100000, qint64(50) << 20, mine);
        const QByteArray what = "purge, 100,000 headers, 50 MB of text, " + QByteArray::number(mine) + " of the user's";
        bench::figure(what.constData(), ms / 1000, "EMAIL.DAT and EMAIL.BIN copied",
                      bench::copyFiles({b.path(QStringLiteral("db"), QStringLiteral("EMAIL.DAT")),
                                        b.path(QStringLiteral("db"), QStringLiteral("EMAIL.BIN"))}));
    }
}

}  // namespace
