/*
 * Checks how the reader saves, prints and quotes a message. SaveMessage and PrintMessage take a
 * message from foundAt and a parent, read its header and text from the current folder's base, and
 * return whether it was written out. Every dialog they raise goes through ui::Script, which
 * records what was asked and gives the scripted answer; the printer dialog is replaced by a
 * chooser set with setPrinterChooser. defaultSaveName, QuoteMessage and planPrint are the helpers
 * behind them: the suggested file name, the reply quote and each page's items placed in
 * millimetres.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QPrinter>
#include <QRegularExpression>

#include "mailreader/PrintSave.h"
#include "shared/ui/Ui.h"
#include "tests/mailreader/FerroFixture.h"

using namespace ferro;

using ferrofx::Mail;

namespace {

class ReaderPrintSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ferrofx::resetFerroState();
        // The network list lets header lines name a message's network, such as ZelkNet for network
        // 1; network 9 has no entry and shows as Unknown.
        ferrofx::writeNetworks(board);
    }
    // The chooser is global, and one test installs a lambda holding a local path by reference, so
    // it is cleared after each test.
    void TearDown() override { ferro::setPrinterChooser({}); }

    TempBoard board;
    ui::Script script;
};

TEST_F(ReaderPrintSaveTest, SaveWritesTheHeaderBlockAndTheWrappedText) {
    Mail m = Mail().From(7).To(1).Subject("Re: plans").Nets(9, 1);
    m.fromNode = QStringLiteral("1:2/3");
    // The text mixes a lone CR, a lone LF and a CRLF, a 0x03 byte with the digit after it,
    // trailing spaces and a 100-character line, each checked in the expected file below.
    m.text = "First \x03" "5line\rsecond line  \n" + QByteArray(100, 'x') + "  \r\n\r\n";
    ferrofx::writeBase(board, "EMAIL", {m});
    const QString target = board.path("temp", "out.txt");
    // The answer goes to the save-file picker, the first thing SaveMessage asks.
    script.answerText(target);
    EXPECT_TRUE(SaveMessage(ferrofx::foundAt(1), nullptr));
    ASSERT_EQ(script.asked.size(), 2u);
    EXPECT_EQ(script.asked[0].kind, ui::Asked::SaveFile);
    EXPECT_EQ(script.asked[0].title, "Save Message");
    // The subject with its colon turned into an underscore, plus .txt.
    EXPECT_EQ(script.asked[0].text, "Re_ plans.txt");
    EXPECT_EQ(script.asked[1].title, "Ferro - Save Message");
    EXPECT_EQ(script.asked[1].text, "Message saved.");
    EXPECT_EQ(script.asked[1].icon, ui::Icon::Information);
    // Header labels padded to ten columns, a blank line, then the text with CRLF endings. The 0x03
    // and its digit are gone and spaces inside the text stay. The long line wraps into 85 and 15
    // characters, and the trailing spaces and blank lines at the end are dropped.
    const QByteArray expected = "From:     User 7 @1:2/3 (Unknown)\r\n"
                                "Date:     Mon Dec 14, 2026 05:48:06 +0100\r\n"
                                "To:       User 1 @0 (ZelkNet)\r\n"
                                "Subject:  Re: plans\r\n"
                                "\r\n"
                                "First line\r\n"
                                "second line  \r\n" +
                                QByteArray(85, 'x') + "\r\n" + QByteArray(15, 'x') + "\r\n";
    EXPECT_EQ(board.read("temp/out.txt"), expected);
}

TEST_F(ReaderPrintSaveTest, SavingOverAFileReplacesItWhole) {
    ferrofx::writeBase(board, "EMAIL", {Mail().Text("short")});
    board.write("temp/out.txt", QByteArray(5000, 'o'));
    script.answerText(board.path("temp", "out.txt"));
    EXPECT_TRUE(SaveMessage(ferrofx::foundAt(1), nullptr));
    // No run of four 'o' from the old 5000 bytes survives, so the file was cut to the new length,
    // not written over in place.
    EXPECT_TRUE(board.read("temp/out.txt").endsWith("\r\n\r\nshort\r\n"));
    EXPECT_FALSE(board.read("temp/out.txt").contains('o' + QByteArray("ooo")));
}

TEST_F(ReaderPrintSaveTest, AFileThatCannotBeWrittenIsReportedNotSaved) {
    ferrofx::writeBase(board, "EMAIL", {Mail()});
    board.write("temp/locked.txt", "keep me");
    // Owner read only, so opening the file for writing fails.
    QFile::setPermissions(board.path("temp", "locked.txt"), QFileDevice::ReadOwner);
    struct Case {
        const char* what;
        QString path;
    };
    const std::vector<Case> cases = {{"read-only file", board.path("temp", "locked.txt")},
                                     {"missing folder", board.path("temp", "nowhere/out.txt")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A Script of its own per case, so messages() counts only that case's dialogs.
        ui::Script s;
        s.answerText(c.path);
        EXPECT_FALSE(SaveMessage(ferrofx::foundAt(1), nullptr));
        ASSERT_EQ(s.messages().size(), 1);
        EXPECT_NE(s.messages()[0], "Message saved.");
        EXPECT_EQ(s.asked.back().icon, ui::Icon::Critical);
        EXPECT_EQ(s.asked.back().title, "Ferro - Save Message");
    }
    // Neither failure changed the read-only file or created the folder, and each left one
    // SaveMessage line in the error log.
    EXPECT_EQ(board.read("temp/locked.txt"), QByteArray("keep me"));
    EXPECT_FALSE(board.exists("temp/nowhere"));
    EXPECT_EQ(board.errorLogLines().filter(" SaveMessage - ").size(), 2);
}

TEST_F(ReaderPrintSaveTest, CancelAndAnUnreadableHeaderDoNothing) {
    ferrofx::writeBase(board, "EMAIL", {Mail()});
    // Cancelling the picker returns false and shows no message after it.
    script.cancel();
    EXPECT_FALSE(SaveMessage(ferrofx::foundAt(1), nullptr));
    EXPECT_EQ(script.asked.size(), 1u);  // the picker only, no message
    // A record past the end of the base, or a folder with no base, fails before any dialog, so the
    // count stays at the one picker.
    EXPECT_FALSE(SaveMessage(ferrofx::foundAt(5), nullptr));  // beyond the base: no picker
    CurrentFolder = 2;  // no SNTEMAIL base
    EXPECT_FALSE(SaveMessage(ferrofx::foundAt(1), nullptr));
    EXPECT_FALSE(PrintMessage(ferrofx::foundAt(1), nullptr));
    EXPECT_EQ(script.asked.size(), 1u);
}

// The subject is trimmed, then each slash, backslash, colon, ?, *, <, >, |, double quote and tab
// becomes an underscore. Spaces and dots stay, so the name remains a single file name in the
// chosen folder.
TEST_F(ReaderPrintSaveTest, DefaultFileNameIsFitForAFile) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"  Hello  ", "Hello.txt"},
        {"../../etc/passwd", ".._.._etc_passwd.txt"},
        {"C:\\BBS\\X", "C__BBS_X.txt"},
        {"what? *now* <a|b> \"q\"", "what_ _now_ _a_b_ _q_.txt"},
        {QStringLiteral("tab\there"), "tab_here.txt"},
    };
    for (const auto& [subject, name] : cases) EXPECT_EQ(ferro::defaultSaveName(subject), name) << subject.toStdString();
}

TEST_F(ReaderPrintSaveTest, QuoteMessage) {
    // The trimmed subject after "Re: ", a blank line, then each line behind "> " with CRLF, a lone
    // CR splitting lines too. Text of only spaces and line breaks comes back unchanged. A
    // 90-character line keeps 77, 79 with its prefix.
    EXPECT_EQ(QuoteMessage("line one\rline two", " Topic "), "Re: Topic\r\n\r\n> line one\r\n> line two");
    EXPECT_EQ(QuoteMessage("  \r\n ", "Topic"), "  \r\n ");
    EXPECT_EQ(QuoteMessage(QString(90, 'q'), "T"), "Re: T\r\n\r\n> " + QString(77, 'q'));
}

TEST_F(ReaderPrintSaveTest, PagesCarryTheirFurnitureAndTextStopsAboveTheFoot) {
    QStringList text;
    for (int i = 1; i <= 300; ++i) text << QStringLiteral("line %1").arg(i);
    const QStringList header = {"From: a", "Date: b", "To: c", "Subject: d"};
    const double width = 190, height = 270, line11 = 5, line10 = 4.5;
    const auto pages = ferro::planPrint(header, text, width, height, line11, line10);
    ASSERT_GT(pages.size(), 1u);
    QStringList printed;
    for (size_t p = 0; p < pages.size(); ++p) {
        const auto& items = pages[p].items;
        EXPECT_EQ(pages[p].number, int(p) + 1);
        ASSERT_GE(items.size(), 3u);
        EXPECT_EQ(items[0].kind, ferro::PrintItem::Centred);
        EXPECT_EQ(items[0].text, QStringLiteral("Page %1").arg(p + 1));
        EXPECT_DOUBLE_EQ(items[0].y, height - 10);
        EXPECT_EQ(items[1].text, "Ferro v1.0.060711");
        EXPECT_TRUE(items[1].bold);
        EXPECT_DOUBLE_EQ(items[1].x, 10);
        EXPECT_DOUBLE_EQ(items[1].y, 10);
        EXPECT_EQ(items[2].kind, ferro::PrintItem::Bar);
        EXPECT_DOUBLE_EQ(items[2].y, 15);
        EXPECT_DOUBLE_EQ(items[2].y2, 15.5);
        EXPECT_DOUBLE_EQ(items[2].x2, width - 10);
        EXPECT_DOUBLE_EQ(items[3].y, 20);  // every page's first line
        for (size_t i = 3; i < items.size(); ++i) {
            // A line stays at least 20 above the bottom; the tolerance absorbs rounding in sums of
            // line heights.
            EXPECT_GE(height - items[i].y, 20 - 1e-9);
            EXPECT_DOUBLE_EQ(items[i].x, 10);
            printed << items[i].text;
        }
    }
    // Page 1: the header block in 11 points, an empty line, then the text.
    const auto& first = pages[0].items;
    EXPECT_EQ(first[3].text, "From: a");
    EXPECT_EQ(first[3].pointSize, 11);
    EXPECT_EQ(first[7].text, "");
    // Four header lines and the blank line at 5 each put the first text line at 20 + 25 = 45.
    EXPECT_DOUBLE_EQ(first[8].y, 20 + 5 * line11);
    EXPECT_EQ(first[8].pointSize, 10);
    // Skipping four header lines and the blank line leaves exactly the message text.
    EXPECT_EQ(printed.mid(5), text);  // every line once, in order
    // A page holds as many lines as fit above the 20 mm foot margin.
    EXPECT_EQ(pages[1].items.size() - 3, size_t((height - 20 - 20) / line10) + 1);
}

// Page objects of a PDF file ("/Type /Page", not "/Pages").
int pdfPages(const QByteArray& pdf) {
    // The lookahead leaves out the /Pages tree node. Latin-1 maps each byte to one character, so
    // binary streams do not break the scan.
    static const QRegularExpression re(QStringLiteral("/Type\\s*/Page(?!s)"));
    int n = 0;
    for (auto it = re.globalMatch(QString::fromLatin1(pdf)); it.hasNext(); it.next()) ++n;
    return n;
}

// The printer set up as the tests' chooser sets it up: A4, 10 mm margins,
// into a PDF file.
void setUpPdf(QPrinter& printer, const QString& file) {
    // PDF output lets the test count printed pages without a printer.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
}

// The pages the message needs on that printer, by the layout rules.
size_t plannedPages(const QString& text) {
    // Gets the page count as printing does. Device pixels become millimetres through dots per inch
    // over 25.4, and line heights come from Courier New at 11 and 10 points on this printer.
    QPrinter printer(QPrinter::HighResolution);
    setUpPdf(printer, QDir::temp().filePath("unused.pdf"));
    const double dpm = printer.logicalDpiY() / 25.4;
    auto line = [&](double size) {
        QFont f(QStringLiteral("Courier New"));
        f.setStyleHint(QFont::TypeWriter);
        f.setPointSizeF(size);
        return QFontMetricsF(f, &printer).height() / dpm;
    };
    // Four header lines, as a message's header block has; only their count affects the pages.
    return ferro::planPrint(QStringList(4, "x"), text.split("\r\n"), printer.width() / (printer.logicalDpiX() / 25.4),
                            printer.height() / dpm, line(11), line(10))
        .size();
}

TEST_F(ReaderPrintSaveTest, PrintingGoesToThePrinterPageByPage) {
    QByteArray text;
    for (int i = 1; i <= 300; ++i) text += "line " + QByteArray::number(i) + "\r\n";
    ferrofx::writeBase(board, "EMAIL", {Mail().Text(text), Mail().Text("one line")});
    const QString pdf = board.path("temp", "print.pdf");
    ferro::setPrinterChooser([&](QPrinter& printer, QWidget*) {
        setUpPdf(printer, pdf);
        return true;
    });
    // The chooser sends the output to a PDF in the board, so its pages can be counted.
    EXPECT_TRUE(PrintMessage(ferrofx::foundAt(1), nullptr));
    EXPECT_EQ(script.messages(), QStringList({"Message sent to printer."}));
    EXPECT_EQ(script.asked[0].title, "Ferro - Print Message");
    const int pages = pdfPages(board.read("temp/print.pdf"));
    EXPECT_GE(pages, 4);  // 305 lines of about 4 mm on pages of 277 mm
    // The final CRLF is cut so splitting on CRLF adds no empty last line.
    EXPECT_EQ(size_t(pages), plannedPages(QString::fromLatin1(text.chopped(2))));

    EXPECT_TRUE(PrintMessage(ferrofx::foundAt(2), nullptr));
    // Printing again replaces the PDF; a one-line message takes one page.
    EXPECT_EQ(pdfPages(board.read("temp/print.pdf")), 1);

    ferro::setPrinterChooser([](QPrinter&, QWidget*) { return false; });  // cancelled
    // A new Script sees only what follows: the cancelled chooser makes PrintMessage return false
    // with no dialog.
    ui::Script quiet;
    EXPECT_FALSE(PrintMessage(ferrofx::foundAt(2), nullptr));
    EXPECT_TRUE(quiet.asked.empty());
}

}  // namespace
