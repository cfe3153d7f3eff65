// The jobs and editors that give a missing file a meaning (nothing to do,
// an empty list, a file made anew, the end of a numbered run) keep that
// meaning for a missing file only. A file that is there but cannot be read
// or changed - a folder in its place, mode 000 for the account that runs,
// a folder on the way that may not be entered, the immutable mark - is
// refused by name, with the system's reason, and the board stays as it was.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <functional>
#include <vector>

#include "server/databases/QwkNumbers.h"
#include "server/forms/LineSource.h"
#include "server/forms/NumberedFiles.h"
#include "server/forms/RecordListStore.h"
#include "server/networks/NodelistCompile.h"
#include "server/users/UserJob.h"
#include "server/users/UserPurge.h"
#include "shared/ui/Ui.h"
#include "tests/common/Accounts.h"
#include "tests/common/ServerGlobalsGuard.h"
#include "tests/common/SpoiledFiles.h"
#include "tests/common/TempBoard.h"

namespace {

using spoiled::Row;
using spoiled::Spoil;

// What a run said: nothing when it went through, else its error (the error
// log's new lines are added by the table).
QString said(bool ok, const QString& error) { return ok ? QString() : QStringLiteral("failed: ") + error; }

QByteArray databaseRecord() {
    QByteArray d(131, ' ');
    d[74] = 'A';
    return d;
}

std::vector<Row> rows(const QString& nodelists) {
    return {
        // A board without DATABASE.CFG has nothing to number; the file is
        // not made for it.
        {"QWK numbering", QStringLiteral("main/DATABASE.CFG"), databaseRecord(), nullptr,
         [](TempBoard&) {
             ui::Script quiet;
             return said(ResetQwkNumbers().ok(), QString());
         },
         [](TempBoard& b, const QString& s) { return s.trimmed().isEmpty() && !b.exists(QStringLiteral("main/DATABASE.CFG")); },
         true},
        // The user's numbered files run from 1 to the first missing number:
        // MM5.2 past a missing MM5.1 is no file of the run. A file the
        // account may not read is still the user's to remove. (A shut data
        // folder is refused at the first of its files the purge looks at,
        // which is not MM5.1.)
        {"user purge", QStringLiteral("dat/MM5.1"), "one",
         [](TempBoard& b) { b.write(QStringLiteral("dat/MM5.2"), "two"); },
         [](TempBoard&) {
             QString error;
             return said(users::judgePurge(5, error) && users::purgeUser(5, {}), error);
         },
         [](TempBoard& b, const QString& s) { return s.trimmed().isEmpty() && b.exists(QStringLiteral("dat/MM5.2")); },
         true, {Spoil::NoRights, Spoil::ShutFolder}},
        // No record of a user change left: no change to finish.
        {"unfinished user change", QStringLiteral("dat/USERFILE.JOB"), "not a change", nullptr,
         [](TempBoard&) {
             const users::JobOutcome out = users::finishPendingJob();
             return said(out.ok, out.error);
         },
         [](TempBoard&, const QString& s) { return s.trimmed().isEmpty(); }},
        // A list its editor does not make at opening: a missing file is an
        // empty list, and is not made.
        {"record list", QStringLiteral("main/TWELVE.DAT"), QByteArray(12, 'r'), nullptr,
         [](TempBoard&) {
             forms::RecordListSetup setup;
             setup.file.dir = BoardDir::Main;
             setup.file.name = QStringLiteral("TWELVE.DAT");
             setup.file.length = 12;
             setup.createOnOpen = false;
             setup.lineText = [](const QByteArray& r) { return QString::fromLatin1(r); };
             forms::RecordListStore store(setup);
             forms::StoreError error;
             QStringList lines;
             return said(store.prepare(error) && store.load(lines, error), error.description);
         },
         [](TempBoard& b, const QString& s) { return s.trimmed().isEmpty() && !b.exists(QStringLiteral("main/TWELVE.DAT")); }},
        // A line list's file is made empty when it is missing; one that is
        // there is left to its read.
        {"line list", QStringLiteral("main/LINES.LST"), "one\r\n", nullptr,
         [](TempBoard&) {
             forms::LineFile file(dataFile(BoardDir::Main, QStringLiteral("LINES.LST")));
             QString error;
             return said(file.prepare(error), error);
         },
         [](TempBoard& b, const QString& s) {
             return s.trimmed().isEmpty() && b.exists(QStringLiteral("main/LINES.LST")) &&
                    b.read(QStringLiteral("main/LINES.LST")).isEmpty();
         },
         false, {Spoil::NoRights}},
        // A new record 3 finds no file of its number to discard. A file the
        // account may not read is still the record's to discard.
        {"numbered file of a new record", QStringLiteral("dat/VOTE3.DAT"), "answers", nullptr,
         [](TempBoard&) {
             forms::NumberedFiles files({BoardDir::Dat, QStringLiteral("VOTE"), QStringLiteral(".DAT"), QStringLiteral("zelkvote")});
             QString error;
             return said(files.discard(3, error, true) && files.discard(3, error), error);
         },
         [](TempBoard&, const QString& s) { return s.trimmed().isEmpty(); },
         true, {Spoil::NoRights}},
        // A network without its NET.<n> is not offered for a compile.
        {"nodelist compile list", QStringLiteral("dat/NET.1"), "netdir=" + QFile::encodeName(nodelists) + "\r\n",
         [nodelists](TempBoard&) {
             QDir().mkpath(nodelists);
             QFile f(nodelists + QStringLiteral("/BBSLIST.001"));
             if (f.open(QIODevice::WriteOnly)) f.write("list");
         },
         [](TempBoard&) {
             QStringList faults;
             net::compilableNetworks({"1,1,Net,-,2,BBS,NONE,0"}, &faults);
             return said(faults.isEmpty(), faults.join(QLatin1Char('\n')));
         },
         [](TempBoard&, const QString& s) { return s.trimmed().isEmpty(); }},
    };
}

TEST(MissingOrUnreadable, MissingKeepsItsMeaningTheRestIsRefusedByNameAndChangesNothing) {
    ServerGlobalsGuard globals;
    // The nodelists lie outside the board, where its spoils do not reach.
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    ::chmod(QFile::encodeName(outside.path()).constData(), 0777);
    spoiled::runTable(rows(outside.path() + QStringLiteral("/nl")));
}

}  // namespace
