// The networked database report on the fixture board: the networks offered,
// the report of each kind of link file, and the dialog from the Tools menu.
#include <QComboBox>
#include <QPushButton>
#include <QRegularExpression>

#include "server/core/ServerGlobals.h"
#include "server/databases/NetDatabaseReport.h"
#include "tests/server/databases/ReportFixture.h"

namespace {

using namespace dbtest;

// The number is shown as passed, so the QwkSeven case expects "07" in the header, while the list
// entry reads 7.
QString header(const char* number, const char* name) {
    return QStringLiteral("Networked Database Report\r\n-------------------------\r\n\r\nNetwork #: %1\r\nNetwork..: %2\r\n\r\n"
                          "-------------------------\r\n\r\n"
                          "Filename  Gated  Description                       Network Id\r\n"
                          "--------  -----  --------------------------------  ----------\r\n")
        .arg(QLatin1String(number), QLatin1String(name));
}

class NetDatabaseReportTest : public ReportFixture {};

TEST_F(NetDatabaseReportTest, NetworksOfferedAndTheirReports) {
    zelknetdatabasereport d;
    QStringList items;
    // The combo's texts are gathered in order, so the comparison also checks the order in which
    // networks are offered.
    for (int i = 0; i < d.NetList->count(); ++i) items << d.NetList->itemText(i);
    // No type 2, none without its settings file; 07 is shown as 7.
    EXPECT_EQ(items, (QStringList{"RavelNet (1)", "InterNet (3)", "QwkSeven (7)", "WwivNine (9)"}));
    EXPECT_TRUE(d.cmdOk->isEnabled());

    // Every report ends with this footer followed by its count. In the RavelNet case three rows
    // are listed, but the total is 2, leaving out the missing database's row.
    const QString tail = QStringLiteral("\r\n-------------------------\r\nTotal Count: ");
    const struct {
        int index;
        QString text;
    } cases[] = {
        {0, header("1", "RavelNet") + QStringLiteral("GENERAL     2    ") + padded("General Chat", 32) + QStringLiteral("  100\r\n") +
                QStringLiteral("email     ") + padded("*** Database Missing ***", 40) + QStringLiteral("         -1\r\n") +
                QStringLiteral("TECH        4    ") + padded("Tech Talk", 32) + QStringLiteral("  ???\r\n") + tail + QStringLiteral("2")},
        {1, header("3", "InterNet") + QStringLiteral("general     2    ") + padded("General Chat", 32) +
                QStringLiteral("  alt.general\r\n") + tail + QStringLiteral("1")},
        {2, header("07", "QwkSeven") + QStringLiteral("TECH        4    ") + padded("Tech Talk", 32) + QStringLiteral("  abc\r\n") +
                tail + QStringLiteral("1")},
        {3, header("9", "WwivNine") + QStringLiteral("\r\nNo databases configured under this network.\r\n") + tail +
                QStringLiteral("0")},
    };
    for (const auto& c : cases) {
        // A new dialog for each case, so the choice made in the last case never carries over.
        zelknetdatabasereport dialog;
        dialog.NetList->setCurrentIndex(c.index);
        // Resetting RecordNumber first means the 1 expected afterwards can only come from this
        // click.
        RecordNumber = 0;
        dialog.cmdOk_Click();
        EXPECT_EQ(RecordNumber, 1) << c.index;
        EXPECT_EQ(str(DialogParameter), str(c.text)) << c.index;
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // RecordNumber and DialogParameter are shared globals, and they are cleared so later tests
    // start without this test's report.
    RecordNumber = 0;
    DialogParameter.clear();
}

// A numeric link without an identifier takes the value of its line in the
// database's own links; a value of nothing but blanks is none either.
TEST_F(NetDatabaseReportTest, ALinkValueOfOnlyBlanksShowsQuestionMarks) {
    const struct {
        const char* line;
        const char* shown;
    } cases[] = {{"1=   ", "???"}, {"1=", "???"}, {"word=x", "???"}, {"1=12", "12"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // TECH.NET is rewritten before each dialog opens, so each case's report reads only that
        // one line.
        board_.write(QStringLiteral("db/TECH.NET"), QByteArray(c.line) + "\r\n");
        zelknetdatabasereport dialog;
        dialog.NetList->setCurrentIndex(0);  // RavelNet (1), whose link to TECH is numbered 0
        dialog.cmdOk_Click();
        ASSERT_EQ(RecordNumber, 1);
        // The report is split into lines, and the single TECH row is picked out. This holds it to
        // exactly one such row.
        const QStringList tech = DialogParameter.split(QStringLiteral("\r\n")).filter(QRegularExpression("^TECH "));
        ASSERT_EQ(tech.size(), 1);
        EXPECT_EQ(str(tech[0]), str(QStringLiteral("TECH             ") + padded("Tech Talk", 32) + QStringLiteral("  ") +
                                    QLatin1String(c.shown)));
    }
    RecordNumber = 0;
    DialogParameter.clear();
}

TEST_F(NetDatabaseReportTest, ANetworkGoneFromTheListLeavesTheDialogOpen) {
    zelknetdatabasereport d;
    // The list is rewritten after the dialog was filled, so the dialog still offers RavelNet while
    // the file no longer has it.
    board_.write(QStringLiteral("dat/NETWORKS.LST"), "3,3,InterNet,c\r\n");
    RecordNumber = 0;
    d.cmdOk_Click();  // RavelNet (1) is gone
    // A network that has vanished gives no report and writes no log line, and the dialog stays
    // open.
    EXPECT_EQ(RecordNumber, 0);
    EXPECT_TRUE(board_.errorLogLines().isEmpty());

    // With only a type 2 network listed, nothing is offered, so Ok starts disabled.
    board_.write(QStringLiteral("dat/NETWORKS.LST"), "2,2,Sprig,b\r\n");
    zelknetdatabasereport none;
    EXPECT_EQ(none.NetList->count(), 0);
    EXPECT_FALSE(none.cmdOk->isEnabled());
}

}  // namespace
