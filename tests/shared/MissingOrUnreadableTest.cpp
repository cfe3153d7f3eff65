// The shared routines that give a missing file a meaning (made anew, read as
// nothing) keep it for a missing file only: one that is there but cannot be
// read is told by its name and the system's reason, and nothing is written
// over it.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "shared/CommonFunctions.h"
#include "shared/Globals.h"
#include "shared/Record.h"
#include "shared/RecordFile.h"
#include "shared/RecordsStatus.h"
#include "shared/WinHelpers.h"
#include "shared/Z32Data.h"
#include "tests/common/SpoiledFiles.h"
#include "tests/common/TempBoard.h"

namespace {

QByteArray stamped() {
    Z32Dat r = rec::freshRecord<Z32Dat>();
    r.member[1] = QStringLiteral("ZELK32 v3.0");
    return rec::encodeRecord(r);
}

}  // namespace

TEST(MissingOrUnreadable, SharedReadersKeepMissingForMissingFilesOnly) {
    const QString netFile = QStringLiteral("dat/NET.5");
    spoiled::runTable({
        // The version stamp: a missing file is made with it; one that cannot
        // be read is not written over with the other programs' stamps lost.
        {"version stamp", QStringLiteral("main/Z32DATA.DAT"), stamped(), {},
         [](TempBoard&) {
             QString error;
             StampZ32Dat(Z32Member::Mopper, QStringLiteral("Mopper v1"), error);
             return error;
         },
         [](TempBoard& b, const QString& said) {
             const Z32Dat r = rec::decodeRecord<Z32Dat>(b.read(QStringLiteral("main/Z32DATA.DAT")));
             return said.trimmed().isEmpty() && r.member[5] == QLatin1String("Mopper v1");
         },
         true},
        // A file made empty when it is missing: one in its place that
        // cannot be looked at is not replaced.
        {"created when missing", QStringLiteral("dat/NEW.DAT"), "kept\r\n", {},
         [](TempBoard&) {
             return CreateFile(dataFile(BoardDir::Dat, QStringLiteral("NEW.DAT")), false) ? QString()
                                                                                        : QStringLiteral("refused");
         },
         [](TempBoard& b, const QString& said) {
             return said.trimmed().isEmpty() && b.exists(QStringLiteral("dat/NEW.DAT")) &&
                    b.read(QStringLiteral("dat/NEW.DAT")).isEmpty();
         },
         false, {spoiled::Spoil::NoRights}},
        // A key of a settings file: missing reads as no value, unreadable is
        // logged by name rather than read as no value in silence.
        {"settings key", netFile, "SYSTEMID=77\r\n", {},
         [](TempBoard&) {
             const QString got = GetData(QStringLiteral("SYSTEMID"), dataFile(BoardDir::Dat, QStringLiteral("NET.5")));
             return got.isEmpty() ? QString() : QStringLiteral("read: ") + got;
         },
         [](TempBoard&, const QString& said) { return said.trimmed().isEmpty(); }},
        // The count of a record file's records: a missing file is told
        // apart from one that cannot be counted, which no caller can take
        // for a file of no records. (Counting needs no read of the file.)
        {"record count", QStringLiteral("dat/USERFILE.DAT"), QByteArray(2 * User::kLength, ' '), {},
         [](TempBoard&) {
             const rec::RecordCount c = userCount();
             if (c.missing()) return c.counted() || c.unreadable() ? QStringLiteral("missing and more") : QString();
             return c.unreadable() ? c.error : QStringLiteral("counted %1").arg(c.value);
         },
         [](TempBoard&, const QString& said) { return said.trimmed().isEmpty(); },
         false, {spoiled::Spoil::NoRights}},
        {"file contents", QStringLiteral("txt/WELCOME.TXT"), "Hello\r\n", {},
         [](TempBoard&) {
             const QString got = ReadFileContents(dataFile(BoardDir::Txt, QStringLiteral("WELCOME.TXT")));
             return got.isEmpty() ? QString() : QStringLiteral("read: ") + got;
         },
         [](TempBoard&, const QString& said) { return said.trimmed().isEmpty(); }},
        // A text shown to callers: one that is gone shows the built-in text;
        // one that cannot be read is told in the error log.
        {"text shown to callers", QStringLiteral("txt/BUSY.TXT"), "Busy now\r\n", {},
         [](TempBoard&) {
             const QString got = ReadFileApi(dataFile(BoardDir::Txt, QStringLiteral("BUSY.TXT")));
             return got.isEmpty() ? QString() : QStringLiteral("read: ") + got;
         },
         [](TempBoard&, const QString& said) { return said.trimmed().isEmpty(); }},
    });
}
