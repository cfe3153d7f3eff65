// zelkdatabasenet and zelkdatabasenetedit: a database's network links, the
// lines "network=identifier" of <db>\<FILE>.NET.
#include <QLineEdit>
#include <QPushButton>

#include "server/core/ServerGlobals.h"
#include "server/databases/DatabaseEditors.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/RecordsDatabase.h"
#include "shared/ui/Ui.h"

namespace databases {

namespace {

const QString kCaption = QStringLiteral("ZELK - Database Configuration - Net Config");
const QString kForm = QStringLiteral("zelkdatabasenet");

// The edit dialog's setup; the list shares its caption, frame name and item
// word.
forms::EditDialogSetup linksDialog() {
    return {.formName = QStringLiteral("zelkdatabasenetedit"),
            .caption = kCaption,
            .frameName = QStringLiteral("fraDatabase"),
            .frameWord = QStringLiteral("Network "),
            .itemWord = QStringLiteral("network link")};
}

// The link's two parts, each trimmed: before and after the first "=".
std::pair<QString, QString> parseLink(const QString& entry) {
    const QString t = entry.trimmed();
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq < 0) return {t, QString()};
    return {t.left(eq).trimmed(), t.mid(eq + 1).trimmed()};
}

forms::TextLineSetup linksFile(const QString& name) {
    forms::TextLineSetup s;
    s.source = forms::PlainLineFile{.dir = BoardDir::Db, .name = dbLinkFileName(name)};
    s.newLine = QStringLiteral("0=");
    s.removeWhenEmptied = true;  // a database without links has no file
    s.loadName = QStringLiteral("ReadEntries");
    s.saveName = QStringLiteral("WriteEntries");
    return s;
}

}  // namespace

QString linkRow(int k, int count, const QString& entry) {
    const auto [number, id] = parseLink(entry);
    return QString::number(k).rightJustified(int(QString::number(count).size()), QLatin1Char(' ')) +
           QStringLiteral(": ") + number.leftJustified(3, QLatin1Char(' '), true) + QLatin1Char(' ') + id;
}

forms::TextLineEditor databaseLinksEditor(const QString& name, int databaseRecord) {
    forms::TextLineEditor d;
    d.lines = linksFile(name);
    d.form = forms::reloadingList(QStringLiteral("The network links could not be saved."));
    forms::ListFormSetup& f = d.form;
    f.formName = kForm;
    forms::shareNames(f, linksDialog());
    f.listName = QStringLiteral("lstDatabase");
    f.title = QStringLiteral("Configured Networks");
    f.itemWord = QStringLiteral("entry");
    // Insert stops at 100 links; every line of the file is listed and kept.
    f.limit = 100;
    f.move = false;
    f.rows = [](const QStringList& lines) {
        QStringList out;
        for (qsizetype i = 0; i < lines.size(); ++i) out << linkRow(int(i + 1), int(lines.size()), lines[i]);
        return out;
    };
    f.openEditor = [name, databaseRecord](QWidget* owner) {
        DialogParameter = QString::number(databaseRecord);
        zelkdatabasenetedit dlg(name, owner);
        dlg.exec();
    };
    return d;
}

void showDatabaseLinks(QWidget* owner, int databaseRecord) {
    const forms::RecordListFile file(databaseCfgLayout());
    QByteArray image;
    QString error;
    if (databaseRecord < 1 || databaseRecord > file.count() || !file.get(databaseRecord, image, error)) {
        ui::error(owner, QStringLiteral("ZELK32 - Error"),
                  QStringLiteral("Error reading database %1; its network links cannot be edited.").arg(databaseRecord));
        ErrorLog(QStringLiteral("Form_Load"), ProgramVersion, kForm,
                 error.isEmpty() ? QStringLiteral("Bad record number") : error);
        return;
    }
    const QString name = rec::decodeRecord<DatabaseCfg>(image).DbFilename.trimmed().toUpper();
    if (!validDbFilename(name)) {
        ui::message(owner, kCaption,
                    QStringLiteral("The database's file name \"%1\" cannot name a file, so its network links cannot "
                                   "be edited.\r\nGive the database a file name of 1 to 8 letters or digits first.")
                        .arg(name),
                    ui::Icon::Warning);
        ErrorLog(QStringLiteral("Form_Load"), ProgramVersion, kForm,
                 QStringLiteral("File name \"%1\" is not a plain file name").arg(name));
        return;
    }
    auto form = forms::makeListForm(databaseLinksEditor(name, databaseRecord), owner);
    form->exec();
}

// --- one link -------------------------------------------------------------

namespace {

std::vector<forms::FieldRow<DatabaseLink>> linkFields() {
    const QString numberCaption = QStringLiteral("Network Number:");
    forms::FieldRow<DatabaseLink> number =
        forms::textRow(QStringLiteral("NetNo"), &DatabaseLink::number, numberCaption,
                       QStringLiteral("The network number."), 3, forms::Keys::Digits)
            .takenAsTyped(&DatabaseLink::number);
    number.width = 0;  // what it holds is a 16-bit number (below), not a length
    number.refuse = [numberCaption](const QString& v) {
        return forms::wholeNumber(v, forms::Bits::B16) ? QString() : forms::tooLargeText(numberCaption, forms::Bits::B16);
    };
    return {number, forms::textRow(QStringLiteral("NetId"), &DatabaseLink::id, QStringLiteral("Network Identifier:"),
                                   QStringLiteral("The network identifier (sub number, echo name)."), 80)
                        .takenAsTyped(&DatabaseLink::id)
                        .showing(40)};
}

}  // namespace

zelkdatabasenetedit::zelkdatabasenetedit(const QString& name, QWidget* parent)
    : forms::TableLineDialog<DatabaseLink>(linksDialog(), linksFile(name), linkFields(), parent, 0) {
    formLoad();
}

DatabaseLink zelkdatabasenetedit::parse(const QString& line) const {
    const auto [number, id] = parseLink(line);
    return {number, id};
}

bool zelkdatabasenetedit::compose(const DatabaseLink& fields, QString& line) {
    // Written in plain decimal: 007 becomes 7, an empty box 0 (the number
    // passed its row's refusal).
    const qint32 n = forms::wholeNumber(fields.number, forms::Bits::B16).value_or(0);
    line = QString::number(n) + QLatin1Char('=') + fields.id.trimmed();
    return true;
}

}  // namespace databases
