// The orphan check on the fixture board: the exact list, what Delete removes
// and what it leaves, and the guard of a configuration without databases.
#include <QAction>
#include <QFile>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>

#include "server/databases/OrphanFiles.h"
#include "shared/ui/Ui.h"
#include "tests/common/EnvScope.h"
#include "tests/server/databases/ReportFixture.h"

namespace {

using namespace dbtest;

QStringList texts(const QListWidget* list, bool selectedOnly = false) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        if (!selectedOnly || list->item(i)->isSelected()) out << list->item(i)->text();
    return out;
}

class OrphanFilesTest : public ReportFixture {
protected:
    void SetUp() override {
        ReportFixture::SetUp();
        for (const char* f : {"EMAIL.DAT", "SNTEMAIL.BIN", "ONELINE.QSC", "UPLOADS.DAT", "JUNK.DAT", "junk.bin",
                              "tech.qsc", "general.bin", "OLDBASE.DAT", "OLDBASE.BIN", "OLDBASE.QSC", "OLDBASE.NET",
                              "gone.net", "NOTES.TXT", "README"})
            board_.write(QStringLiteral("db/") + QLatin1String(f), "x");
    }
    const QStringList orphans_ = {"GONE.NET", "OLDBASE.BIN", "OLDBASE.DAT", "OLDBASE.NET", "OLDBASE.QSC"};
};

TEST_F(OrphanFilesTest, CheckListsExactlyTheOrphansAllSelected) {
    zelkorphanfiles d;
    EXPECT_EQ(str(d.fraDb->title()), "DB Files (19)");
    EXPECT_EQ(str(d.fraOrphans->title()), "Orphans (0)");
    EXPECT_FALSE(d.cmdDelete->isEnabled());
    d.cmdCheck_Click();
    EXPECT_EQ(texts(d.lstOrphans), orphans_);
    EXPECT_EQ(texts(d.lstOrphans, true), orphans_);
    EXPECT_EQ(str(d.fraOrphans->title()), "Orphans (5)");
    EXPECT_TRUE(d.cmdDelete->isEnabled() && d.cmdCheck->isEnabled() && d.cmdCancel->isEnabled());
    d.mnuSelectNone_Click();
    EXPECT_TRUE(texts(d.lstOrphans, true).isEmpty());
    EXPECT_FALSE(d.cmdDelete->isEnabled());
    {
        // Nothing selected: Delete asks nothing and deletes nothing.
        ui::Script script;
        d.cmdDelete_Click();
        EXPECT_TRUE(script.asked.empty());
    }
    d.mnuSelectAll_Click();
    {
        ui::Script script;
        script.answer(ui::Answer::No);
        d.cmdDelete_Click();
        ASSERT_EQ(script.asked.size(), 1u);
        EXPECT_EQ(str(script.asked[0].text), "Delete the 5 selected orphan file(s)?");
        EXPECT_EQ(script.asked[0].defaultAnswer, ui::Answer::No);
    }
    EXPECT_EQ(texts(d.lstOrphans), orphans_);
    EXPECT_TRUE(board_.exists(QStringLiteral("db/OLDBASE.DAT")));
}

TEST_F(OrphanFilesTest, DeleteRemovesOnlyTheSelectedAndKeepsWhatItCannotDelete) {
    zelkorphanfiles d;
    d.cmdCheck_Click();
    d.lstOrphans->item(0)->setSelected(false);  // GONE.NET stays
    // OLDBASE.NET turns into a folder with a file in it, which no delete of
    // a file removes (root included); OLDBASE.QSC is gone already.
    QFile::remove(board_.path(QStringLiteral("db"), QStringLiteral("OLDBASE.NET")));
    board_.write(QStringLiteral("db/OLDBASE.NET/inside"), "x");
    QFile::remove(board_.path(QStringLiteral("db"), QStringLiteral("OLDBASE.QSC")));
    // OLDBASE.BIN the sysop made read-only: it is not the delete's to remove.
    ASSERT_TRUE(QFile::setPermissions(board_.path(QStringLiteral("db"), QStringLiteral("OLDBASE.BIN")),
                                      QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    ui::Script script;
    script.answer(ui::Answer::Yes);
    d.cmdDelete_Click();
    EXPECT_EQ(texts(d.lstOrphans), (QStringList{"GONE.NET", "OLDBASE.BIN", "OLDBASE.NET"}));
    EXPECT_TRUE(texts(d.lstOrphans, true).isEmpty());
    EXPECT_FALSE(d.cmdDelete->isEnabled());
    EXPECT_EQ(str(d.fraOrphans->title()), "Orphans (3)");
    EXPECT_EQ(str(d.fraDb->title()), "DB Files (16)");
    EXPECT_FALSE(board_.exists(QStringLiteral("db/OLDBASE.DAT")));
    EXPECT_EQ(board_.read(QStringLiteral("db/OLDBASE.BIN")), "x");
    EXPECT_TRUE(board_.exists(QStringLiteral("db/gone.net")));
    EXPECT_TRUE(board_.exists(QStringLiteral("db/TECH.DAT")));
    ASSERT_EQ(script.asked.size(), 2u);
    EXPECT_EQ(str(script.asked[0].text), "Delete the 4 selected orphan file(s)?");
    EXPECT_TRUE(script.asked[1].text.contains(QStringLiteral("OLDBASE.NET"))) << str(script.asked[1].text);
    EXPECT_TRUE(script.asked[1].text.contains(QStringLiteral("OLDBASE.BIN is read-only"))) << str(script.asked[1].text);
    EXPECT_EQ(script.asked[1].icon, ui::Icon::Critical);
}

TEST_F(OrphanFilesTest, WithoutDatabasesNothingIsSelected) {
    board_.write(QStringLiteral("main/DATABASE.CFG"), QByteArray());
    zelkorphanfiles d;
    ui::Script script;
    d.cmdCheck_Click();
    EXPECT_EQ(d.lstOrphans->count(), 13);  // all but the files of the built-in bases
    EXPECT_TRUE(texts(d.lstOrphans, true).isEmpty());
    EXPECT_FALSE(d.cmdDelete->isEnabled());
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].icon, ui::Icon::Warning);
}

// A DATABASE.CFG that cannot be read whole names no orphan: a base it
// lists would pass for one. The check refuses, naming the file, and lists
// nothing, so nothing can be deleted.
TEST_F(OrphanFilesTest, ADamagedConfigurationIsRefusedAndNothingIsDeleted) {
    const QByteArray whole = board_.read(QStringLiteral("main/DATABASE.CFG"));
    struct Case {
        const char* name;
        QByteArray cfg;
        const char* told;
    };
    const Case cases[] = {
        {"the last record cut short, its name whole", whole + reportDb("OLDBASE", 'A', 'M', "Old").left(60),
         "DATABASE.CFG is damaged: its length is not a whole number of records."},
        {"a control byte in a name", whole + reportDb("OLD\001BASE", 'A', 'M', "Old"),
         "DATABASE.CFG is damaged: record 8 is not a record the board writes."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board_.write(QStringLiteral("main/DATABASE.CFG"), c.cfg);
        const auto before = files();
        zelkorphanfiles d;
        ui::Script script;
        d.cmdCheck_Click();
        EXPECT_EQ(d.lstOrphans->count(), 0);
        EXPECT_FALSE(d.cmdDelete->isEnabled());
        ASSERT_EQ(script.asked.size(), 1u);
        EXPECT_TRUE(script.asked[0].text.contains(QLatin1String(c.told))) << str(script.asked[0].text);
        d.mnuSelectAll_Click();
        d.cmdDelete_Click();
        EXPECT_EQ(script.asked.size(), 1u);
        EXPECT_EQ(files(), before);
    }
}

// An orphan whose name begins with a blank is deleted like any other; a link
// to nothing is told as such and stays listed, in the board's form: its
// target named so when it lies below the board's drives, and never by the
// host's path when it lies outside them.
TEST_F(OrphanFilesTest, ALeadingBlankIsPartOfTheNameAndALinkToNothingIsToldAsSuch) {
    EnvScope drive{"ZELK_DRIVE_C", QFile::encodeName(board_.root())};
    const QString outside = board_.root() + QStringLiteral("-elsewhere/GONE.BIN");
    board_.write(QStringLiteral("db/ LOST.DAT"), "x");
    ASSERT_TRUE(QFile::link(board_.path(QStringLiteral("db"), QStringLiteral("NOWHERE.BIN")),
                            board_.path(QStringLiteral("db"), QStringLiteral("LINKED.DAT"))));
    ASSERT_TRUE(QFile::link(outside, board_.path(QStringLiteral("db"), QStringLiteral("AWAY.DAT"))));
    zelkorphanfiles d;
    d.cmdCheck_Click();
    const QStringList listed = texts(d.lstOrphans);
    ASSERT_TRUE(listed.contains(QStringLiteral(" LOST.DAT")) && listed.contains(QStringLiteral("LINKED.DAT")) &&
                listed.contains(QStringLiteral("AWAY.DAT")))
        << listed.join('|').toStdString();
    ui::Script script;
    script.answer(ui::Answer::Yes);
    d.mnuSelectAll_Click();
    d.cmdDelete_Click();
    EXPECT_FALSE(board_.exists(QStringLiteral("db/ LOST.DAT")));
    EXPECT_EQ(texts(d.lstOrphans), (QStringList{QStringLiteral("AWAY.DAT"), QStringLiteral("LINKED.DAT")}));
    ASSERT_EQ(script.asked.size(), 2u);
    const QString told = script.asked[1].text;
    EXPECT_TRUE(told.contains(QStringLiteral("C:\\db\\LINKED.DAT: it is a link to C:\\db\\NOWHERE.BIN, which is not there")))
        << str(told);
    EXPECT_TRUE(told.contains(
        QStringLiteral("C:\\db\\AWAY.DAT: it is a link to a file outside the board's drives, which is not there")))
        << str(told);
    EXPECT_FALSE(told.contains(board_.root())) << str(told);
    EXPECT_FALSE(told.contains(QStringLiteral("No such file"))) << str(told);
}

}  // namespace
