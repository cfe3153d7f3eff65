// A wildcard search tells a folder that is not there (no files: nothing to
// do) from one it may not list (an error naming the folder and the reason),
// and the removal of what matches touches nothing when it cannot list.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include "shared/FileSearch.h"
#include "shared/RecordsCore.h"
#include "tests/common/Accounts.h"
#include "tests/common/SpoiledFiles.h"
#include "tests/common/SystemMark.h"
#include "tests/common/TempBoard.h"

namespace {

enum class Folder { Missing, Listed, AFileInItsPlace, MayNotBeListed };

struct Case {
    const char* what;
    Folder folder;
    bool ok;              // whether the search (and the removal) may go on
    const char* reason;   // what the refusal says besides the folder's name
    int foundBefore;      // matches the search finds
};

TEST(FileSearch, AFolderThatCannotBeListedIsAnErrorAMissingOneHoldsNothing) {
    const std::vector<Case> cases = {
        {"missing", Folder::Missing, true, "", 0},
        {"listed", Folder::Listed, true, "", 2},
        {"a file in its place", Folder::AFileInItsPlace, false, "Not a directory", 0},
        {"may not be listed", Folder::MayNotBeListed, false, "Permission denied", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempBoard b;
        const QString fdx = b.path(QStringLiteral("fdx"));
        QDir(fdx).removeRecursively();
        if (c.folder == Folder::AFileInItsPlace) b.write("fdx", "not a folder");
        if (c.folder == Folder::Listed || c.folder == Folder::MayNotBeListed) {
            b.write("fdx/ONE.FDX", "1");
            b.write("fdx/TWO.FDX", "2");
            b.write("fdx/KEEP.TXT", "3");
        }
        spoiled::openToAll(b.root());
        if (c.folder == Folder::MayNotBeListed) ::chmod(QFile::encodeName(fdx).constData(), 0333);
        const QMap<QString, QByteArray> before = spoiled::boardFiles(b.root());
        const QString pattern = dataFile(BoardDir::Fdx, QStringLiteral("*.FDX"));
        const auto act = [&]() -> int {
            QStringList found;
            QString error;
            const bool ok = findFiles(pattern, found, error);
            QString removeError;
            const bool removed = removeMatching(pattern, removeError);
            const bool wanted = ok == c.ok && removed == c.ok && found.size() == c.foundBefore &&
                                (c.ok || (error.contains(QLatin1String("fdx"), Qt::CaseInsensitive) &&
                                          error.contains(QLatin1String(c.reason)) && removeError == error));
            if (!wanted)
                std::fprintf(stderr, "search %d (%lld found, \"%s\"), removal %d (\"%s\")\n", int(ok),
                             static_cast<long long>(found.size()), qPrintable(error), int(removed),
                             qPrintable(removeError));
            return wanted ? 0 : 1;
        };
        if (c.folder == Folder::MayNotBeListed && accounts::runningAsRoot()) {
            EXPECT_EQ(accounts::runAs(accounts::unprivileged(), act), 0);
        } else {
            EXPECT_EQ(act(), 0);
        }
        ::chmod(QFile::encodeName(fdx).constData(), 0777);
        QMap<QString, QByteArray> want = before;
        if (c.folder == Folder::Listed) {
            want.remove(QStringLiteral("fdx/ONE.FDX"));
            want.remove(QStringLiteral("fdx/TWO.FDX"));
        }
        EXPECT_TRUE(spoiled::boardFiles(b.root()) == want) << "only the matches of a listed folder go";
    }
}

// A folder the system marks immutable lists as ever; the first match that
// may not go stops the removal with its name and reason.
TEST(FileSearch, AMatchThatMayNotGoStopsTheRemovalByName) {
    TempBoard b;
    b.write("fdx/ONE.FDX", "1");
    SystemMark mark(b.path("fdx"), SystemMark::Immutable);
    if (!mark.ok()) GTEST_SKIP() << mark.why().toStdString();
    QString error;
    EXPECT_FALSE(removeMatching(dataFile(BoardDir::Fdx, QStringLiteral("*.FDX")), error));
    EXPECT_TRUE(error.contains(QLatin1String("ONE.FDX"))) << error.toStdString();
    mark.release();
    EXPECT_TRUE(b.exists("fdx/ONE.FDX"));
}

}  // namespace
