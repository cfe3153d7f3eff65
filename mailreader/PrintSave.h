#pragma once
// One message of the current folder turned into something outside the
// program: printed on a printer the sysop picks, saved to a text file he
// names, or quoted for a reply.
//
// Printed and saved messages share one layout: four header lines ("From:",
// "Date:", "To:", "Subject:", each label padded to 10 characters), an empty
// line, then the text with colour codes removed, wrapped at 85 columns.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "mailreader/FerroMessage.h"
#include "msgbase/MessageHeader.h"

class QPrinter;
class QWidget;

namespace ferro {

// Prints a message found for the command (findMessage with its text). True
// when the message went to the printer; false when it was not found, the
// sysop cancels, or printing failed (logged: "PrintMessage", modFerro).
bool PrintMessage(const FoundMessage& message, QWidget* parent);

// Saves a message found for the command (findMessage with its text) as a
// text file the sysop names (the default name is the subject, made fit for
// a file name, and ".txt"). An existing file is replaced whole, or left as
// it was when the new one cannot be written. True when the file was
// written; false when the message was not found or the sysop cancels; a
// file that could not be written is reported to the sysop and logged
// ("SaveMessage", modFerro), and gives false.
bool SaveMessage(const FoundMessage& message, QWidget* parent);

// The body of a reply: "Re: " and the trimmed subject, an empty line, then
// every line of the text as "> " and its first 77 characters. A blank text
// comes back unchanged.
QString QuoteMessage(const QString& text, const QString& subject);

// The four header lines of a printed or saved message.
QStringList messageHeaderLines(const MessageHeader& h);
// The text of the message (colour codes removed) as printed and saved:
// wrapped at 85 columns.
QString messageBodyText(const QString& text);
// The saved file's text: header lines, an empty line, the text, CR LF after
// every line.
QString savedMessageText(const FoundMessage& message);

// The default file name for a subject: characters that cannot stand in a
// file name (path separators, ":*?\"<>|" and control characters) become "_".
QString defaultSaveName(const QString& subject);

// One piece of a printed page, in millimetres from the top left of the
// printable area; y is the top of the text.
struct PrintItem {
    enum Kind { Text, Centred, Bar } kind = Text;
    QString text;
    double x = 0, y = 0;
    double pointSize = 10;
    bool bold = false;
    double x2 = 0, y2 = 0;  // the bar's other corner
};
struct PrintPage {
    int number = 1;
    std::vector<PrintItem> items;
};

// Lays the message out on pages of the given printable size. Every page
// carries "Ferro v<version>" in bold at (10, 10), a bar from (10, 15) to
// (width - 10, 15.5) and "Page <n>" centred at height - 10. The header
// lines start at (10, 20) in 11 points, then the text lines in 10 points;
// a line goes to a new page (at y = 20) when less than 20 mm remain below
// the current position. `line11` and `line10` are the line heights of the
// two sizes in millimetres.
std::vector<PrintPage> planPrint(const QStringList& headerLines, const QStringList& textLines, double widthMm,
                                 double heightMm, double line11, double line10);

// How the printer is chosen: the print dialog, unless a chooser is set
// (tests set one that prints to a PDF file). The chooser sets up the printer
// and returns false for cancel. An empty function restores the dialog.
using PrinterChooser = std::function<bool(QPrinter&, QWidget*)>;
void setPrinterChooser(PrinterChooser chooser);

}  // namespace ferro
