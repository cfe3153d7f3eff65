/*
 * Reads, writes and edits the remote= lines of the FIDOnet network file that make up the dial
 * list. dialFields splits a line into a fixed number of fields, parseDialEntry turns them into a
 * DialEntry, and formatDialEntry writes one back, filling blanks with "*" or a default and keeping
 * flag letters and a compression text that the dialog cannot show. dialEditor ties a KeyedList
 * over the file to the list window, its rows and new lines, which get the lowest free storage
 * number. zelknetfidodialedit edits one line through dialFieldRows; its parse must run before
 * compose, so that read_ holds the line being changed.
 */
#include "server/networks/DialList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>

#include "server/forms/FieldForm.h"
#include "server/forms/KeyFilter.h"
#include "server/networks/FidoRoutes.h"
#include "server/networks/KeyedList.h"
#include "server/networks/NetFile.h"
#include "server/networks/NetListEditor.h"
#include "server/networks/NetText.h"
#include "shared/CommonFunctions.h"

namespace net {
namespace {

const QString kCaption = QStringLiteral("ZELK - Network Configuration - FIDOnet - Dial List");
const QString kRemoteKey = QStringLiteral("remote");
// By index, N is the Disabled choice and H is Hourly/Local; an autodial index outside this text
// counts as no choice in formatDialEntry.
const QString kDialLetters = QStringLiteral("NLDH");  // the rows of FidoAutodial
// A stored compression number from 0 to 4 selects the choice at that index.
constexpr int kCompressions = 5;                       // Disabled, ZIP, ARJ, LZH, ARC

// The edit dialog's setup; the list shares its caption, frame name and item
// word.
forms::EditDialogSetup dialDialog() {
    return {.formName = QStringLiteral("zelknetfidodialedit"),
            .caption = kCaption,
            .frameName = QStringLiteral("fraDial"),
            .frameWord = QStringLiteral("Remote Entry "),
            .itemWord = QStringLiteral("entry")};
}

// A lone "*", with or without blanks around it, marks an empty field in the file, so the dialog
// shows an empty text for it.
QString noStar(const QString& field) { return field.trimmed() == QLatin1String("*") ? QString() : field; }

// Trimmed, blanks as "_", upper case; `empty` when nothing is left.
QString fieldOf(const QString& typed, const QString& empty) {
    const QString v = upperAscii(lineWord(typed));
    return v.isEmpty() ? empty : v;
}

// Addresses separated by ",": trimmed, blanks collapsed, each blank a ",".
QString akaListOf(const QString& typed) {
    // Example: " 1:2/3   4:5/6 " becomes "1:2/3,4:5/6", and an empty or all-blank entry is written
    // as "*".
    const QString v = upperAscii(collapseBlanks(typed.trimmed()).replace(QLatin1Char(' '), QLatin1Char(',')));
    return v.isEmpty() ? QStringLiteral("*") : v;
}

}  // namespace

// Gives exactly kDialFields words: missing ones are empty, and words past the last field are
// joined with single blanks into the last field. Example: a value with two more words than there
// are fields leaves its last three words in the last field, so nothing is lost on rewrite.
QStringList dialFields(const QString& line) {
    const QString value = collapsedValue(line);
    // An empty value gives no fields rather than one empty field, so every field then comes from
    // the padding below.
    QStringList fields = value.isEmpty() ? QStringList() : value.split(QLatin1Char(' '));
    if (fields.size() > kDialFields) {
        const QString rest = fields.mid(kDialFields - 1).join(QLatin1Char(' '));
        fields = fields.mid(0, kDialFields - 1);
        fields << rest;
    }
    while (fields.size() < kDialFields) fields << QString();
    return fields;
}

qint64 storageNumber(const QString& field) {
    // Half to even: a value of 12.5 gives 12 and 13.5 gives 14.
    const double v = RoundHalfEven(ValNumber(field));
    // Beyond any count of entries a file can hold: it takes no number Insert
    // would give.
    if (!(v > 0) || v > 9e15) return 0;
    return qint64(v);
}

// The lowest positive storage number that no remote line uses; lines whose storage field gives 0
// are ignored. Example: lines numbered 1, 2 and 4 give 3, and no lines give 1.
qint64 nextStorageNumber(const QStringList& remoteLines) {
    QSet<qint64> used;
    for (const QString& l : remoteLines)
        if (const qint64 n = storageNumber(dialFields(l)[3]); n > 0) used.insert(n);
    qint64 n = 1;
    while (used.contains(n)) ++n;
    return n;
}

QString newDialLine(qint64 storage) {
    // Example: storage 7 gives "remote=0:0/0 1- YYNNNNNN 000007 * * * * * * *", with EMSI and
    // YooHoo on, the three defaults off and autodial N. A number of more than six digits is
    // written in full, because rightJustified does not cut.
    return QStringLiteral("remote=0:0/0 1- YYNNNNNN ") + QString::number(storage).rightJustified(6, QLatin1Char('0')) +
           QStringLiteral(" * * * * * * *");
}

QStringList dialRows(const QStringList& lines) {
    QStringList rows;
    const int n = int(lines.size());
    for (int k = 1; k <= n; ++k) {
        const QStringList f = dialFields(lines[k - 1]);
        // The address is cut or padded to 12 characters so that the phone numbers of all rows line
        // up.
        rows << rowNumber(k, n) + QStringLiteral(": ") + f[0].left(12).leftJustified(12, QLatin1Char(' ')) +
                    QLatin1Char(' ') + f[1];
    }
    return rows;
}

DialEntry parseDialEntry(const QString& line) {
    QStringList f = dialFields(line);
    // This runs before any field is taken, so a "*" in storage or compression reaches the entry as
    // an empty text.
    for (QString& s : f) s = noStar(s);
    DialEntry e;
    e.address = f[0];
    e.phone = f[1];
    e.flags = f[2].trimmed();
    e.storage = f[3];
    e.session = f[4];
    e.aka = f[5];
    e.emsiAka = f[6];
    e.compressionField = f[7];
    e.packet = f[8];
    e.areafix = f[9];
    e.allfix = f[10];
    // A missing letter or any letter but Y or y reads as off, so flags "Y" give EMSI on and every
    // other check off.
    const auto yes = [&e](int i) { return e.flags.size() > i && e.flags[i].toUpper() == QLatin1Char('Y'); };
    e.emsi = yes(0);
    e.yoohoo = yes(1);
    e.defaultEcho = yes(2);
    e.defaultAreafix = yes(3);
    e.defaultAllfix = yes(4);
    // -1 when there is no sixth letter or it is not one of NLDH. Example: "YYNNNX" gives -1, and
    // formatDialEntry then writes the X back.
    e.autodial = e.flags.size() > 5 ? int(kDialLetters.indexOf(e.flags[5].toUpper())) : -1;
    const double c = RoundHalfEven(ValNumber(e.compressionField));
    // Only a number that rounds to 0-4 picks a choice; anything else gives -1, and
    // compressionField keeps the text for writing back.
    e.compression = c >= 0 && c < kCompressions ? int(c) : -1;
    return e;
}

QString formatDialEntry(const DialEntry& e) {
    QString flags;
    for (bool on : {e.emsi, e.yoohoo, e.defaultEcho, e.defaultAreafix, e.defaultAllfix})
        flags += on ? QLatin1Char('Y') : QLatin1Char('N');
    // A sixth letter the list does not offer, and the letters behind it, stay
    // as they were.
    if (e.autodial >= 0 && e.autodial < kDialLetters.size())
        flags += kDialLetters[e.autodial];
    else
        flags += e.flags.mid(5, 1);
    // mid(6) of a text with six letters or fewer is empty, so short flags gain nothing here.
    flags += e.flags.mid(6);
    QString compression;
    // Choice 0 (Disabled) is written as "*", not as 0; -1 writes back the text that was read, or
    // "*" if it was empty.
    if (e.compression == 0)
        compression = QStringLiteral("*");
    else if (e.compression > 0)
        compression = QString::number(e.compression);
    else
        compression = e.compressionField.trimmed().isEmpty() ? QStringLiteral("*") : e.compressionField.trimmed();
    const QString star = QStringLiteral("*");
    // The fields are written in the order parseDialEntry reads them. An empty address or phone
    // becomes 0:0/0 or 1-, the others "*", so every field is one word and dialFields splits the
    // line the same way again.
    return QStringLiteral("remote=") + QStringList{fieldOf(e.address, QStringLiteral("0:0/0")),
                                                   fieldOf(e.phone, QStringLiteral("1-")),
                                                   flags,
                                                   fieldOf(e.storage, star),
                                                   fieldOf(e.session, star),
                                                   akaListOf(e.aka),
                                                   akaListOf(e.emsiAka),
                                                   compression,
                                                   fieldOf(e.packet, star),
                                                   fieldOf(e.areafix, star),
                                                   fieldOf(e.allfix, star)}
                                           .join(QLatin1Char(' '));
}

forms::TextLineEditor dialEditor() {
    forms::TextLineEditor d =
        netLineEditor(std::make_shared<KeyedList>(fidoNetFilePath(), kRemoteKey, kFidoListHeld));
    d.lines.newLine = [](const QStringList& held) {
        // Every remote line of the file counts, also those past the held ones.
        QStringList all;
        QString error;
        // If the whole file cannot be read, only the held lines decide the new storage number.
        if (!KeyedList(fidoNetFilePath(), kRemoteKey, 0).read(all, error)) all = held;
        return newDialLine(nextStorageNumber(all));
    };
    d.form.formName = QStringLiteral("zelknetfidodial");
    forms::shareNames(d.form, dialDialog());
    d.form.frameName = QStringLiteral("fraDiallist");
    d.form.listName = QStringLiteral("lstDiallist");
    d.form.title = QStringLiteral("Dial List");
    d.form.loaderName = QStringLiteral("FillList");
    d.form.limit = kFidoListInsertBelow;
    d.form.rows = &dialRows;
    // An entry of the list opens in zelknetfidodialedit below.
    d.form.openEditor = forms::editWith<zelknetfidodialedit>();
    return d;
}

namespace {

using DialRow = forms::FieldRow<DialEntry>;

// The line's own rules (formatDialEntry) trim the texts and make each one
// word of the line.
DialRow dialText(const QString& member, QString DialEntry::*m, const QString& caption, int limit, const QString& tip,
                 forms::Keys keys = forms::Keys::Any, forms::Control kind = forms::Control::Text) {
    return forms::textRow(member, m, caption, tip, limit, keys, forms::Case::Upper, kind).takenAsTyped(m);
}

DialRow dialPassword(const QString& member, QString DialEntry::*m, const QString& caption, const QString& tip) {
    // Passwords are limited to 8 characters and typed into a password control.
    return dialText(member, m, caption, 8, tip, forms::Keys::Any, forms::Control::Password);
}

// Each row binds a field name to one DialEntry member. The check rows hold the first five flag
// letters, and the two choice rows hold the autodial and compression indexes that parseDialEntry
// works out.
std::vector<DialRow> dialFieldRows() {
    return {
        dialText(QStringLiteral("FidoAddress"), &DialEntry::address, QStringLiteral("FIDO Address:"), 24,
                 QStringLiteral("The main address of the remote system.")),
        dialText(QStringLiteral("FidoPhone"), &DialEntry::phone, QStringLiteral("Phone/Domain:"), 32,
                 QStringLiteral("The phone number of the remote system, exactly as it needs to be dialed or its "
                                "domain name.")),
        forms::checkRow(QStringLiteral("FidoEmsi"), &DialEntry::emsi, QStringLiteral("EMSI Enable"),
                        QStringLiteral("If disabled, EMSI mail sessions will not be attempted during dialouts to "
                                       "this system.")),
        forms::checkRow(QStringLiteral("FidoYoohoo"), &DialEntry::yoohoo, QStringLiteral("YooHoo Enable"),
                        QStringLiteral("If disabled, YooHoo mail sessions will not be attempted during dialouts to "
                                       "this system.")),
        forms::checkRow(QStringLiteral("FidoDefaultEcho"), &DialEntry::defaultEcho,
                        QStringLiteral("Default Echo Server"),
                        QStringLiteral("This specifies that this system is your default EchoMail server.")),
        forms::checkRow(QStringLiteral("FidoDefaultAreafix"), &DialEntry::defaultAreafix,
                        QStringLiteral("Default For AREAFIX Pass-Thru"),
                        QStringLiteral("Enabling this indicates that this system is to be the default system for "
                                       "AREAFIX requests.")),
        forms::checkRow(QStringLiteral("FidoDefaultAllfix"), &DialEntry::defaultAllfix,
                        QStringLiteral("Default For ALLFIX Pass-Thru"),
                        QStringLiteral("Enabling this indicates that this system is to be the default system for "
                                       "ALLFIX requests.")),
        // A letter the list does not offer shows no entry and stays.
        forms::choiceRow(QStringLiteral("FidoAutodial"), &DialEntry::autodial, QStringLiteral("Automatic Dial-Out:"),
                         QStringLiteral("This controls how WEX will automatically dials this node for fido-type "
                                        "network calls."),
                         {QStringLiteral("Disabled"), QStringLiteral("Daily/LD"), QStringLiteral("Daily/Local"),
                          QStringLiteral("Hourly/Local")})
            .labelled(QStringLiteral("lblFidoDialout")),
        dialText(QStringLiteral("FidoStorage"), &DialEntry::storage, QStringLiteral("Storage Directory:"), 8,
                 QStringLiteral("Storage directory off of your FIDOnet directory to be used for outgoing packets. "
                                "Automatically assigned."),
                 forms::Keys::FileNameNoExt),
        dialPassword(QStringLiteral("FidoSession"), &DialEntry::session, QStringLiteral("Session Password:"),
                     QStringLiteral("The session password for this connection.")),
        dialPassword(QStringLiteral("FidoPacket"), &DialEntry::packet, QStringLiteral("Packet Password:"),
                     QStringLiteral("The packet password for this connection.")),
        dialPassword(QStringLiteral("FidoAreafix"), &DialEntry::areafix, QStringLiteral("AREAFIX Password:"),
                     QStringLiteral("The AREAFIX password for this connection. If none, AREAFIX requests will be "
                                    "denied.")),
        dialPassword(QStringLiteral("FidoAllfix"), &DialEntry::allfix, QStringLiteral("ALLFIX Password:"),
                     QStringLiteral("The ALLFIX password for this connection. If none, ALLFIX requests will be "
                                    "denied.")),
        forms::choiceRow(QStringLiteral("FidoCompression"), &DialEntry::compression, QStringLiteral("Compression:"),
                         QStringLiteral("The compression type for this system."),
                         {QStringLiteral("Disabled"), QStringLiteral("ZIP"), QStringLiteral("ARJ"),
                          QStringLiteral("LZH"), QStringLiteral("ARC")}),
        dialText(QStringLiteral("FidoAka"), &DialEntry::aka, QStringLiteral("Their AKA's:"), 40,
                 QStringLiteral("Other aliases this system is known by.")),
        dialText(QStringLiteral("FidoEmsiAka"), &DialEntry::emsiAka, QStringLiteral("EMSI/Multiple AKA's:"), 40,
                 QStringLiteral("Specifies how we identify ourselves when we net into this system for an EMSI "
                                "session.")),
    };
}

}  // namespace

zelknetfidodialedit::zelknetfidodialedit(QWidget* parent)
    : TableLineDialog(dialDialog(), dialEditor().lines, dialFieldRows(), parent, 0) {
    formLoad();
}

DialEntry zelknetfidodialedit::parse(const QString& line) const {
    // read_ is written from a const method, so it must be mutable; compose depends on it holding
    // the line parsed last.
    read_ = parseDialEntry(line);
    return read_;
}

bool zelknetfidodialedit::compose(const DialEntry& fields, QString& line) {
    // What the dialog does not show stays as it was read.
    DialEntry e = fields;
    // The flags from read_ matter only for an unknown sixth letter and for letters past the sixth,
    // and compressionField only when compression is -1; the checks and choices come from the
    // dialog.
    e.flags = read_.flags;
    e.compressionField = read_.compressionField;
    line = formatDialEntry(e);
    // Composing never refuses a line; the row rules are the only checks.
    return true;
}

void ShowFidoDialList(QWidget* owner) {
    // The list window runs modally and is destroyed when it is closed.
    std::unique_ptr<forms::ListEditForm> form = forms::makeListForm(dialEditor(), owner);
    form->exec();
}

}  // namespace net
