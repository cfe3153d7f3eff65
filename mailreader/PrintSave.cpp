/*
 * Turns a found message into printed pages, a saved text file or a quoted reply body. Printing and
 * saving share messageHeaderLines and messageBodyText. Printing first lays out pages in
 * millimetres with planPrint, then converts each item to device pixels and draws it. The printer
 * chooser is a function-local static shared by choosePrinter and setPrinterChooser, so a chooser
 * that is set stays in force for every later print until it is replaced. Each action runs inside
 * trapped, keeps its failure text, logs it, and reports the outcome through ui::success.
 */
#include "mailreader/PrintSave.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include "mailreader/FerroHelpers.h"
#include "mailreader/FerroState.h"
#include "msgbase/MailHelpers.h"
#include "msgbase/MessageBase.h"
#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/WholeFile.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/ui/Ui.h"

namespace ferro {

namespace {

const QString kModFerro = QStringLiteral("modFerro");

// Kept inside a function so it is built on first use, whatever order other files' statics are set
// up in.
PrinterChooser& chooser() {
    static PrinterChooser c;
    return c;
}

// An empty std::function tests false, so the dialog is used until a chooser is set; the chooser's
// result stands for accepted (true) or cancelled (false).
bool choosePrinter(QPrinter& printer, QWidget* parent) {
    if (chooser()) return chooser()(printer, parent);
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

// Starts from fixedFont so every printed character keeps the same width; italic is cleared so the
// printed text is always upright.
QFont printFont(double pointSize, bool bold) {
    QFont f = ferro::fixedFont();
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    f.setItalic(false);
    return f;
}

}  // namespace

void setPrinterChooser(PrinterChooser c) { chooser() = std::move(c); }

// Each address line joins the trimmed handle, " @", the trimmed node and the network name in
// parentheses.
QStringList messageHeaderLines(const MessageHeader& h) {
    const auto pad = [](const char* label) { return StrPad(QString::fromLatin1(label), 10); };
    return {pad("From:") + h.FromHandle.trimmed() + QStringLiteral(" @") + h.FromNetNode.trimmed() +
                QStringLiteral(" (") + NetworkName(h.FromNetId) + QLatin1Char(')'),
            pad("Date:") + h.Creation.trimmed(),
            pad("To:") + h.ToHandle.trimmed() + QStringLiteral(" @") + h.ToNetNode.trimmed() + QStringLiteral(" (") +
                NetworkName(h.ToNetId) + QLatin1Char(')'),
            pad("Subject:") + h.Subject.trimmed()};
}

QString messageBodyText(const QString& text) { return WordWrap(text, 85, false); }

QString savedMessageText(const FoundMessage& message) {
    QStringList lines = messageHeaderLines(message.header);
    lines << QString() << messageBodyText(message.text);
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// Only the trimmed subject is filtered, so an empty subject gives just ".txt".
QString defaultSaveName(const QString& subject) {
    QString name = subject.trimmed();
    for (QChar& c : name)
        if (c.unicode() < 32 || QStringLiteral("\\/:*?\"<>|").contains(c)) c = QLatin1Char('_');
    return name + QStringLiteral(".txt");
}

std::vector<PrintPage> planPrint(const QStringList& headerLines, const QStringList& textLines, double widthMm,
                                 double heightMm, double line11, double line10) {
    // newPage numbers each page from the count already made, so the first page is 1; every page
    // gets its page number, version line and bar before any text.
    std::vector<PrintPage> pages;
    auto newPage = [&] {
        PrintPage p;
        p.number = int(pages.size()) + 1;
        PrintItem pageNo;
        pageNo.kind = PrintItem::Centred;
        pageNo.text = QStringLiteral("Page ") + QString::number(p.number);
        pageNo.y = heightMm - 10;
        p.items.push_back(pageNo);
        PrintItem version;
        version.text = QStringLiteral("Ferro v") + ProgramVersion;
        version.x = 10;
        version.y = 10;
        version.bold = true;
        p.items.push_back(version);
        PrintItem bar;
        bar.kind = PrintItem::Bar;
        bar.x = 10;
        bar.y = 15;
        bar.x2 = widthMm - 10;
        bar.y2 = 15.5;
        p.items.push_back(bar);
        pages.push_back(p);
    };
    newPage();
    double y = 20;
    auto put = [&](const QString& text, double size, double lineHeight) {
        PrintItem item;
        item.text = text;
        item.x = 10;
        item.y = y;
        item.pointSize = size;
        pages.back().items.push_back(item);
        y += lineHeight;
    };
    // There are always four header rows, with missing ones left blank, and the break test runs
    // only before text lines, so the header never splits; with line11 = 5 mm the text starts at y
    // = 20 + 5 × 5 = 45.
    for (int i = 0; i < 4; ++i) put(i < headerLines.size() ? headerLines[i] : QString(), 11, line11);
    put(QString(), 11, line11);
    for (const QString& line : textLines) {
        // On a 297 mm page a line placed at y = 277 still fits (297 - 277 = 20 is not below 20),
        // while one at y = 278 starts a new page.
        if (heightMm - y < 20) {
            newPage();
            y = 20;
        }
        put(line, 10, line10);
    }
    return pages;
}

using namespace ferro;

bool PrintMessage(const FoundMessage& message, QWidget* parent) {
    if (!message.here()) return false;
    const MessageHeader& h = message.header;
    QString failure;
    bool printed = false;
    trapped("PrintMessage", kModFerro, [&] {
        QPrinter printer(QPrinter::HighResolution);
        if (!choosePrinter(printer, parent)) return;  // cancelled: no word about it
        QPainter painter;
        if (!painter.begin(&printer)) {
            failure = QStringLiteral("The printer could not be started");
            return;
        }
        // Logical DPI divided by 25.4 gives device pixels per millimetre; at 1200 dpi that is
        // about 47.2, so 9921 pixels are about 210 mm.
        const double dpmX = painter.device()->logicalDpiX() / 25.4;
        const double dpmY = painter.device()->logicalDpiY() / 25.4;
        const double widthMm = painter.device()->width() / dpmX;
        const double heightMm = painter.device()->height() / dpmY;
        // Line heights are measured against the printer device, not the screen, so the planned
        // spacing matches what is printed.
        const auto lineMm = [&](double size) { return QFontMetricsF(printFont(size, false), painter.device()).height() / dpmY; };
        const std::vector<PrintPage> pages =
            planPrint(messageHeaderLines(h), plat::splitLines(messageBodyText(message.text)), widthMm,
                      heightMm, lineMm(11), lineMm(10));
        // Painting begins on page one, so newPage is called only before the second and later
        // pages.
        for (size_t p = 0; p < pages.size(); ++p) {
            if (p > 0 && !printer.newPage()) {
                failure = QStringLiteral("The printer could not start a new page");
                break;
            }
            for (const PrintItem& item : pages[p].items) {
                if (item.kind == PrintItem::Bar) {
                    painter.fillRect(QRectF(QPointF(item.x * dpmX, item.y * dpmY), QPointF(item.x2 * dpmX, item.y2 * dpmY)),
                                     Qt::black);
                    continue;
                }
                const QFont font = printFont(item.pointSize, item.bold);
                painter.setFont(font);
                const QFontMetricsF fm(font, painter.device());
                // Centred items ignore x and are centred across the whole device width.
                const double x = item.kind == PrintItem::Centred
                                     ? (painter.device()->width() - fm.horizontalAdvance(item.text)) / 2
                                     : item.x * dpmX;
                // drawText takes a baseline, so adding the ascent puts the item's y at the top of
                // the text, as planPrint intends.
                painter.drawText(QPointF(x, item.y * dpmY + fm.ascent()), item.text);
            }
        }
        // Only the first failure is kept; end() and printerState are checked here because some
        // printing errors only appear once the job is finished.
        if (!painter.end() && failure.isEmpty()) failure = QStringLiteral("The printer reported an error");
        if (failure.isEmpty() && printer.printerState() == QPrinter::Error)
            failure = QStringLiteral("The printer reported an error");
        printed = failure.isEmpty();
    });
    if (!failure.isEmpty()) ErrorLog(QStringLiteral("PrintMessage"), ProgramVersion, kModFerro, failure);
    // A cancel says nothing (nor does a fault the trap told).
    if (!printed && failure.isEmpty()) return false;
    ui::success(parent, QStringLiteral("Ferro - Print Message"), Written::from(printed, failure),
                QStringLiteral("Message sent to printer."), QStringLiteral("The message could not be printed."));
    return printed;
}

bool SaveMessage(const FoundMessage& message, QWidget* parent) {
    if (!message.here()) return false;
    const QString path = ui::saveFile(parent, QStringLiteral("Save Message"), defaultSaveName(message.header.Subject),
                                      QStringLiteral("Text File (*.txt);;AllFiles (*.*)"));
    if (path.isEmpty()) return false;
    QString failure;
    bool saved = false;
    trapped("SaveMessage", kModFerro, [&] {
        // The new file takes the old one's place only once it is complete; a
        // file marked read-only is not replaced, whoever runs the program.
        QString error;
        // The text is encoded to code page 1252 bytes before it is written.
        saved = plat::writeFileAtomic(path, plat::toCp1252(savedMessageText(message)), error);
        // writeFileAtomic may give no error text, so a fallback is used to keep the log entry and
        // the box from being blank.
        if (!saved) failure = error.isEmpty() ? QStringLiteral("Path/File access error") : error;
    });
    // When trapped caught the fault, failure stays empty and nothing is logged here, but the sysop
    // is still told below.
    if (!saved && !failure.isEmpty()) ErrorLog(QStringLiteral("SaveMessage"), ProgramVersion, kModFerro, failure);
    ui::success(parent, QStringLiteral("Ferro - Save Message"), Written::from(saved, failure),
                QStringLiteral("Message saved."), QStringLiteral("The message could not be saved to ") + path + QStringLiteral("."));
    return saved;
}

QString QuoteMessage(const QString& text, const QString& subject) {
    // A blank text returns without the "Re:" line.
    if (text.trimmed().isEmpty()) return text;
    QString out = text;
    // out starts as the original text, so a fault caught partway returns the text unquoted.
    trapped("QuoteMessage", QStringLiteral("modFerro"), [&] {
        QStringList lines = Explode(QStringLiteral("\r\n"), ConvertCrLf(text));
        // Cutting to 77 characters keeps each quoted line to at most 79 characters with the "> "
        // prefix.
        for (QString& line : lines) line = QStringLiteral("> ") + line.left(77);
        out = QStringLiteral("Re: ") + subject.trimmed() + QStringLiteral("\r\n\r\n") + lines.join(QStringLiteral("\r\n"));
    });
    return out;
}

}  // namespace ferro
