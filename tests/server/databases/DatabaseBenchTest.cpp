// Speed of the database sort and of the link compilation at two sizes each
// (not part of the suite; scripts/bench-databases.sh runs it): the time of
// a whole run, best of three, should grow with the input and stay under half
// a second at the largest board the files allow.
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "server/databases/DatabaseSort.h"
#include "server/databases/NetworkCompile.h"
#include "shared/ui/Ui.h"
#include "tests/server/databases/DatabaseFixture.h"

namespace {

using namespace dbtest;

const char kKinds[] = {'M', 'F', 'O'};

template <class F>
double bestOfThree(const std::function<void()>& prepare, F run) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        prepare();
        QElapsedTimer t;
        t.start();
        EXPECT_TRUE(run());
        best = std::min(best, t.nsecsElapsed() / 1e9);
    }
    return best;
}

class DatabaseBench : public DatabaseFixture {};

TEST_F(DatabaseBench, DISABLED_SortAndCompile) {
    ui::Script script;
    QRandomGenerator rng(25);
    for (const auto& [dbs, groups] : {std::pair{16383, 2500}, std::pair{32767, 5000}}) {
        // Groups over every letter of the three kinds; databases spread over
        // them in random order.
        QByteArray groupFile, dbFile;
        for (int g = 0; g < groups; ++g) groupFile += group(kKinds[g % 3], char(33 + (g / 3) % 222), "Group");
        for (int d = 0; d < dbs; ++d) {
            const int g = int(rng.bounded(groups));
            dbFile += database(QByteArray::number(d).constData(), char(33 + (g / 3) % 222), kKinds[rng.bounded(3)]);
        }
        const double s = bestOfThree(
            [&] {
                board_.write(QStringLiteral("main/DBGROUP.CFG"), groupFile);
                board_.write(QStringLiteral("main/DATABASE.CFG"), dbFile);
                QFile::remove(board_.path(QStringLiteral("main"), QStringLiteral("Z32ERROR.LOG")));
            },
            [] { return OptimizeDatabases(); });
        std::printf("sort:    %5d databases, %4d groups: %.3f s\n", dbs, groups, s);
    }
    QByteArray networks;
    for (int n = 1; n <= 20; ++n) networks += QByteArray::number(n) + ',' + QByteArray::number(n % 5 + 1) + ",Net,-\r\n";
    board_.write(QStringLiteral("dat/NETWORKS.LST"), networks);
    for (int dbs : {2500, 5000}) {
        QByteArray dbFile;
        for (int d = 0; d < dbs; ++d) {
            const QByteArray name = "DB" + QByteArray::number(d);
            dbFile += database(name.constData(), 'A', 'M', qint16(d % 2));
            board_.write(QStringLiteral("db/") + QString::fromLatin1(name) + QStringLiteral(".NET"),
                         QByteArray::number(d % 20 + 1) + "=" + QByteArray::number(d) + "\r\n" +
                             QByteArray::number((d + 7) % 20 + 1) + "=echo.tag." + QByteArray::number(d) + "\r\n");
        }
        const double s = bestOfThree([&] { board_.write(QStringLiteral("main/DATABASE.CFG"), dbFile); },
                                     [] { return CompileNetworks(); });
        std::printf("compile: %5d databases, %5d links: %.3f s\n", dbs, 2 * dbs, s);
    }
    std::fflush(stdout);
}

}  // namespace
