/*
 * Holds the mail reader's small routines. CountOccurrences and WordWrap work on text. FindHandle
 * and FindRealName scan the user file for the first active user whose handle or real name matches.
 * OwnAddress and BoardAddress give the board's own address from the SYSTEMID entry of its own
 * network. NetworkName reads a network's name from its info fields. The remaining helpers build
 * headers' creation text, the fixed-pitch font and the standard dialog layout.
 */
#include "mailreader/FerroHelpers.h"

#include "platform/FileFault.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QWidget>
#include <QtEndian>

#include "platform/CodePage.h"
#include "platform/DosPath.h"
#include "shared/EventPacer.h"
#include "shared/NetLookup.h"
#include "shared/RecordFile.h"
#include "shared/RecordsStatus.h"
#include "shared/WinHelpers.h"
#include "shared/ui/DialogFit.h"

namespace ferro {

// Advancing from the hit plus one, not past the whole match, is what counts overlaps: for "aaa"
// and "aa", hits are at 0 and 1, then none from 2, giving 2.
int CountOccurrences(const QString& text, const QString& find, int start) {
    if (text.isEmpty() || find.isEmpty()) return 0;
    // A start of 0 or below reads as 1, and start 3 begins at index 2. A start past the end never
    // enters the loop and gives 0.
    qsizetype from = start < 1 ? 0 : qsizetype(start) - 1;
    int count = 0;
    while (from < text.size()) {
        const qsizetype hit = text.indexOf(find, from, Qt::CaseSensitive);
        if (hit < 0) break;
        ++count;
        from = hit + 1;
    }
    return count;
}

bool IsFormLoaded(const QString& formName) {
    // Both sides are upper-cased, so letter case is ignored. Only top-level widgets are searched,
    // so a child widget with that name does not count.
    const QString wanted = formName.toUpper();
    const auto widgets = QApplication::topLevelWidgets();
    for (const QWidget* w : widgets)
        if (w->objectName().toUpper() == wanted) return true;
    return false;
}

namespace {

// The first user in use (level above 0) whose text member at `offset` (40
// characters) matches.
qint32 findUser(const QString& name, int offset, const char* procedure, QString* error) {
    // An empty or all-blank name returns 0 before the file is touched.
    const QString wanted = name.trimmed().toLower();
    if (wanted.isEmpty()) return 0;
    // Whole blocks of records at a time: a user file can be long. A missing
    // file (or one the board path cannot reach) holds no users.
    rec::RecordScan how;
    how.blockRecords = 512;
    how.missing = plat::MissingFile::ReadsEmpty;
    qint32 found = 0;
    const rec::ScanResult read = rec::scanBoardRecords(
        userFileDatLayout().dosPath(), User::kLength,
        [&](char* user, qint64 index) {
            constexpr int kLevelOffset = 373;
            // The level is a little-endian 16-bit field; a level of zero or below marks the record
            // as not in use.
            if (qFromLittleEndian<qint16>(user + kLevelOffset) <= 0) return true;
            if (rec::trimStored(plat::fromCp1252(user + offset, 40)).toLower() != wanted) return true;
            // User numbers are 1-based, so record index 0 is user 1; the number is clamped to the
            // qint32 range.
            found = qint32(qMin<qint64>(index + 1, 0x7fffffff));
            return false;
        },
        how);
    // A board path that cannot reach the file counts as no users and is not logged. Any other
    // fault returns 0 even if a match was found before it.
    if (read.ok() || read.fault == rec::ScanFault::BadPath) return found;
    const QString fault = plat::fileFault(QStringLiteral("Cannot read"), userFileDatLayout().dosPath(), read.reason);
    ErrorLog(QString::fromLatin1(procedure), ProgramVersion, QStringLiteral("modZELK"), fault);
    if (error) *error = fault;
    return 0;
}

}  // namespace

// The handle is the 40-character member at offset 0, and the real name is the one at offset 40.
qint32 FindHandle(const QString& name, QString* error) { return findUser(name, 0, "FindHandle", error); }
qint32 FindRealName(const QString& name, QString* error) { return findUser(name, 40, "FindRealName", error); }

QString WordWrap(const QString& text, int width, bool colourCodes) {
    // A short text comes back exactly as given, line ends included; only longer texts have their
    // line ends normalised.
    if (text.size() < width || width < 1) return text;
    QString t = text;
    // CR LF must become LF before lone CRs are replaced, or each CR LF would turn into two line
    // ends.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // The lines are taken as views of the text and copied once, into the
    // result.
    const QStringView all(t);
    QString out;
    out.reserve(t.size() + 2 * (t.size() / width + 1));
    qsizetype pos = 0;
    QStringView piece;
    EventPacer pacer;
    for (;;) {
        qsizetype w = width;
        // Each character 3 among the next `width` characters widens the window by two, so colour
        // codes do not use up the line's width.
        if (colourCodes) w += 2 * all.mid(pos, width).count(QChar(3));
        piece = all.mid(pos, w);
        // A line end inside the window ends the line there; pos skips past the LF and CR LF is
        // written in its place.
        const qsizetype lf = piece.indexOf(QLatin1Char('\n'));
        if (lf >= 0) {
            out += piece.left(lf);
            out += QLatin1String("\r\n");
            pos += lf + 1;
        } else if (piece.size() < w) {
            break;
        } else {
            qsizetype brk = -1;
            // The break goes after the last blank or hyphen, which stays on the outgoing line. For
            // width 10 and "hello world again", the window is "hello worl", the blank is at 5,
            // "hello " is written, and pos moves to 6.
            for (qsizetype i = piece.size() - 1; i >= 0; --i) {
                const QChar c = piece[i];
                if (c == QLatin1Char(' ') || c == QLatin1Char('-')) {
                    brk = i;
                    break;
                }
            }
            if (brk >= 0) {
                out += piece.left(brk + 1);
                pos += brk + 1;
            } else {
                out += piece;
                pos += piece.size();
            }
            out += QLatin1String("\r\n");
        }
        pacer.tick();
    }
    out += piece;
    return out;
}

bool OwnAddress(QString& own, QString& error) {
    QString id;
    // The trimmed SYSTEMID becomes the address, or "0" when it is empty. `own` is filled even when
    // the read fails, and the read's result is what is returned.
    const bool read = ReadNetEntry(netfiles::kOwnNetwork, QStringLiteral("SYSTEMID"), id, error);
    id = id.trimmed();
    own = id.isEmpty() ? QStringLiteral("0") : id;
    return read;
}

QString BoardAddress() {
    QString own, error;
    // The failure is logged, but the address OwnAddress filled in is returned all the same.
    if (!OwnAddress(own, error)) ErrorLog(QStringLiteral("GetNetEntry"), ProgramVersion, QStringLiteral("modZELK"), error);
    return own;
}

QString NetworkName(qint16 netId) {
    QStringList fields;
    qint16 flag = 0;
    GetNetworkInfo(netId, fields, flag);
    // The name is the fourth field; fewer fields or a blank one gives "Unknown". The flag
    // GetNetworkInfo fills in is not used.
    const QString name = fields.size() > 3 ? fields[3].trimmed() : QString();
    return name.isEmpty() ? QStringLiteral("Unknown") : name;
}

QString CreationText(const QDateTime& t) {
    return QLocale::system().toString(t, QStringLiteral("ddd MMM dd, yyyy HH:mm:ss")) + QLatin1Char(' ') +
           GetTimeZoneOffset();
}

QFont fixedFont() {
    // The TypeWriter hint lets Qt substitute another fixed-pitch font when Courier New is not
    // installed.
    QFont f(QStringLiteral("Courier New"));
    f.setStyleHint(QFont::TypeWriter);
    return f;
}

QPushButton* dialogButton(QWidget* dialog, const QString& text, const QString& name, bool isDefault) {
    auto* b = new QPushButton(text, dialog);
    b->setObjectName(name);
    if (isDefault) b->setDefault(true);
    return b;
}

void layOutDialog(QWidget* dialog, QWidget* body, std::initializer_list<QPushButton*> buttons, int bodyStretch) {
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    for (QPushButton* b : buttons) bottom->addWidget(b);
    // Constructing the layout with the dialog as parent installs it as the dialog's layout, so
    // this is meant to run once per dialog.
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(body, bodyStretch);
    layout->addLayout(bottom);
}

}  // namespace ferro
