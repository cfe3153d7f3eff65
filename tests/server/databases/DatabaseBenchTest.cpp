// Speed of the database sort and of the link compilation at two sizes each
// (not part of the suite; scripts/bench-databases.sh runs it): the time of
// a whole run, best of three, should grow with the input and stay under half
// a second at the largest board the files allow. Each figure stands beside
// its floor, measured in the same run; a sort or a compile that fails fails
// the benchmark.
#include <QFile>
#include <QRandomGenerator>

#include "server/databases/DatabaseSort.h"
#include "server/databases/NetworkCompile.h"
#include "shared/ui/Ui.h"
#include "tests/common/BenchFloor.h"
#include "tests/server/databases/DatabaseFixture.h"

namespace {

using namespace dbtest;

const char kKinds[] = {'M', 'F', 'O'};
// Group letters are letters: the sort refuses a group or a database with
// any other byte there.
const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kLetterCount = int(sizeof kLetters) - 1;

class DatabaseBench : public DatabaseFixture {};

TEST_F(DatabaseBench, DISABLED_SortAndCompile) {
    ui::Script script;
    QRandomGenerator rng(25);
    const QStringList configFiles{board_.path(QStringLiteral("main"), QStringLiteral("DBGROUP.CFG")),
                                  board_.path(QStringLiteral("main"), QStringLiteral("DATABASE.CFG"))};
    for (const auto& [dbs, groups] : {std::pair{16383, 2500}, std::pair{32767, 5000}}) {
        // Groups over every letter of the three kinds; databases spread over
        // them in random order.
        QByteArray groupFile, dbFile;
        for (int g = 0; g < groups; ++g)
            groupFile += group(kKinds[g % 3], kLetters[(g / 3) % kLetterCount], "Group");
        for (int d = 0; d < dbs; ++d) {
            const int g = int(rng.bounded(groups));
            dbFile += database(QByteArray::number(d).constData(), kLetters[(g / 3) % kLetterCount],
                               kKinds[rng.bounded(3)]);
        }
        auto prepare = [&] {
            board_.write(QStringLiteral("main/DBGROUP.CFG"), groupFile);
            board_.write(QStringLiteral("main/DATABASE.CFG"), dbFile);
            QFile::remove(board_.path(QStringLiteral("main"), QStringLiteral("Z32ERROR.LOG")));
        };
        bool sorted = true;
        const double s = bench::bestOfThree(prepare, [&] { sorted = OptimizeDatabases().ok() && sorted; });
        // A refused sort is no figure.
        ASSERT_TRUE(sorted) << board_.read(QStringLiteral("main/Z32ERROR.LOG")).toStdString();
        prepare();
        const QByteArray what = "sort: " + QByteArray::number(dbs) + " databases, " + QByteArray::number(groups) +
                                " groups";
        bench::figure(what.constData(), s, "both files copied", bench::copyFiles(configFiles));
    }
    QByteArray networks;
    for (int n = 1; n <= 20; ++n) networks += QByteArray::number(n) + ',' + QByteArray::number(n % 5 + 1) + ",Net,-\r\n";
    board_.write(QStringLiteral("dat/NETWORKS.LST"), networks);
    for (int dbs : {2500, 5000}) {
        QByteArray dbFile;
        QStringList inputs{board_.path(QStringLiteral("main"), QStringLiteral("DATABASE.CFG"))};
        for (int d = 0; d < dbs; ++d) {
            const QByteArray name = "DB" + QByteArray::number(d);
            dbFile += database(name.constData(), 'A', 'M', qint16(d % 2));
            const QString net = QStringLiteral("db/") + QString::fromLatin1(name) + QStringLiteral(".NET");
            board_.write(net, QByteArray::number(d % 20 + 1) + "=" + QByteArray::number(d) + "\r\n" +
                                  QByteArray::number((d + 7) % 20 + 1) + "=echo.tag." + QByteArray::number(d) + "\r\n");
            inputs << board_.path(net);
        }
        bool compiled = true;
        const double s = bench::bestOfThree([&] { board_.write(QStringLiteral("main/DATABASE.CFG"), dbFile); },
                                            [&] { compiled = CompileNetworks().ok() && compiled; });
        ASSERT_TRUE(compiled) << board_.read(QStringLiteral("main/Z32ERROR.LOG")).toStdString();
        const QByteArray what = "compile: " + QByteArray::number(dbs) + " databases, " + QByteArray::number(2 * dbs) +
                                " links";
        bench::figure(what.constData(), s, "DATABASE.CFG and every .NET read", bench::bareRead(inputs));
    }
}

}  // namespace
