// A pack of a base whose text file is gone packs the headers with texts of
// nothing; a text file that is there but cannot be read stops the pack by
// its name and the system's reason, and the base stays as it was.
#include <gtest/gtest.h>

#include "msgbase/BasePack.h"
#include "tests/common/BaseFixture.h"
#include "tests/common/SpoiledFiles.h"
#include "tests/common/TempBoard.h"

TEST(BaseUnreadableFiles, PackTakesOnlyAMissingTextFileForNone) {
    spoiled::runTable({
        {"text file of a base", QStringLiteral("db/EMAIL.BIN"), "kept textgone text",
         [](TempBoard& b) {
             fixture::writeBase(b, QStringLiteral("EMAIL"), {{"kept text"}, {"gone text", 1}});
             // The base's lock file, there from an earlier use.
             b.write(QStringLiteral("db/EMAIL.LCK"), QByteArray());
         },
         [](TempBoard&) {
             const mb::PackResult r = mb::packBase(QStringLiteral("EMAIL"), mb::PackOptions());
             return r.ok ? QString() : r.error;
         },
         [](TempBoard& b, const QString& said) {
             return said.trimmed().isEmpty() && fixture::readHeaders(b, QStringLiteral("EMAIL")).size() == 1;
         },
         // The lock file beside it is the first that a shut folder refuses.
         true, {spoiled::Spoil::ShutFolder}},
    });
}
