/*
 * Builds the networked database report and the dialog that picks its network. networkReportText
 * finds the network through GetNetworkInfo, reads its compiled link file DBNETCFG.<n> and
 * DATABASE.CFG, and writes one row per link record, matched by name to the first database so
 * called. The dialog fills its list from the network list, keeping entries_ one ahead of the list
 * index, and on OK passes the text out through RecordNumber and DialogParameter. showNetworkReport
 * compiles the links first, runs the dialog, then shows the text and clears both globals.
 */
#include "server/databases/NetDatabaseReport.h"

#include <utility>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtEndian>

#include "platform/CodePage.h"
#include "platform/DosPath.h"
#include "server/core/ServerGlobals.h"
#include "server/databases/DatabaseRun.h"
#include "server/databases/NetworkCompile.h"
#include "server/forms/ConfigDialog.h"
#include "server/forms/FieldForm.h"
#include "server/forms/TextDisplay.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/EventPacer.h"
#include "shared/Globals.h"
#include "shared/NetLookup.h"
#include "shared/RecordFile.h"
#include "shared/RecordsDatabase.h"
#include "shared/ReadableFiles.h"
#include "shared/Trap.h"
#include "shared/ui/Ui.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// False on empty text, and for any character outside ASCII 0 to 9, so "-3" or "12a" fail.
bool allDigits(const QString& s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// A database name from a file becomes part of a file name only when plain.
bool plainName(const QString& s) { return plainFileStem(s); }

// The network number as the board converts it: the nearest 16-bit integer.
bool networkNumber(const QString& text, qint16& out, QString& error) {
    const double v = RoundHalfEven(ValNumber(text));
    // The negated range test also rejects a NaN, since every comparison with NaN is false; 32768
    // fails with "Overflow".
    if (!(v >= -32768 && v <= 32767)) {
        error = QStringLiteral("Overflow");
        return false;
    }
    out = qint16(v);
    return true;
}

}  // namespace

bool networkReportText(const QStringList& entry, QString& text, QString& error) {
    error.clear();
    const QString numberText = entry.value(0).trimmed();
    const QString type = entry.value(1).trimmed();
    qint16 number = 0;
    if (!networkNumber(numberText, number, error)) return false;
    // Number 0 returns false with `error` empty, which the caller treats as no network and says
    // nothing.
    if (number == 0) return false;
    QStringList info;
    qint16 flag = 0;
    if (!GetNetworkInfo(number, info, flag)) {
        // Only a negative flag is a read failure; otherwise the network is simply not listed and
        // `error` stays empty.
        if (flag < 0) error = QStringLiteral("NETWORKS.LST could not be read");
        return false;
    }
    text = QStringLiteral("Networked Database Report\r\n-------------------------\r\n\r\nNetwork #: ") +
           info.value(1).trimmed() + kCrLf + QStringLiteral("Network..: ") + info.value(3).trimmed() + kCrLf + kCrLf +
           QStringLiteral("-------------------------\r\n\r\n"
                          "Filename  Gated  Description                       Network Id\r\n"
                          "--------  -----  --------------------------------  ----------\r\n");
    int count = 0;
    const QString linkName = QStringLiteral("DBNETCFG.") + info.value(1).trimmed();
    QByteArray links;
    bool existed = false;
    // The link file is read only when the network number is all digits; otherwise `existed` stays
    // false and the report says no databases are configured.
    if (allDigits(info.value(1).trimmed()) &&
        !dbrun::readWhole(dataFile(BoardDir::Dat, linkName), links, existed, error))
        return false;
    if (!existed) {
        text += kCrLf + QStringLiteral("No databases configured under this network.") + kCrLf;
    } else {
        QList<DatabaseCfg> databases;
        // Only the first database of each name is kept, so a later duplicate name never supplies
        // the description.
        if (!dbrun::readRecords(databaseCfgLayout().dosPath(), databases, error)) return false;
        // The first database of each name (trimmed, upper case).
        QHash<QString, DatabaseCfg> byName;
        for (const DatabaseCfg& d : std::as_const(databases)) {
            const QString key = d.DbFilename.trimmed().toUpper();
            if (!byName.contains(key)) byName.insert(key, d);
        }
        // Types 0, 3 and 4 hold text identifiers; the record length chosen here slices the link
        // file, so it must match the type used to compile it.
        const bool textual = type == QLatin1String("0") || type == QLatin1String("3") || type == QLatin1String("4");
        const int length = textual ? DbNetCfgText::kLength : DbNetCfgNumber::kLength;
        EventPacer pacer;
        const rec::RecordImages records(links, length);
        for (qint64 i = 0; i < records.count(); ++i) {
            QString name, id;
            qint32 numeric = 0;
            if (textual) {
                const DbNetCfgText r = rec::decodeRecord<DbNetCfgText>(records.image(i));
                name = r.DbFilename;
                id = r.NetId.trimmed();
            } else {
                const DbNetCfgNumber r = rec::decodeRecord<DbNetCfgNumber>(records.image(i));
                name = r.DbFilename;
                numeric = r.NetId;
                id = QString::number(numeric);
            }
            const auto found = byName.constFind(name.trimmed().toUpper());
            // A link whose database is gone still gets a row, marked missing, but is not counted
            // in the total.
            if (found == byName.cend()) {
                text += StrPad(name, 8) + QStringLiteral("  ") + StrPad(QStringLiteral("*** Database Missing ***"), 40) +
                        QString(9, QLatin1Char(' ')) + id + kCrLf;
                pacer.tick();
                continue;
            }
            ++count;
            const QString base = name.trimmed();
            const QString netFile = dataFile(BoardDir::Db, dbLinkFileName(base));
            // A name that is not plain is never turned into a file name: `net` stays empty and
            // `netExisted` false.
            const bool plain = plainName(base);
            QByteArray net;
            bool netExisted = false;
            if (plain && !dbrun::readWhole(netFile, net, netExisted, error)) return false;
            const QString trimmed = trimBlanks(plat::fromCp1252(net));
            // Counts line breaks after trimming: "1=a\r\n2=b\r\n3=c" splits into 3 parts, so last
            // is 2 and the column shows 2 centred in five places; an empty file gives 0 and a
            // blank column.
            const qsizetype last = trimmed.split(kCrLf).size() - 1;
            const QString gated = last >= 2 ? StrPad(QString::number(last), 5, QStringLiteral(" "), QStringLiteral("PAD_CENTER"))
                                            : QString(5, QLatin1Char(' '));
            // A numeric identifier of zero or less is looked up by network number in the
            // database's own link file, and only when that file exists.
            if (!textual && numeric <= 0) {
                id = netExisted ? GetData(info.value(1).trimmed(), netFile) : QString();
                // A value of nothing but blanks is no identifier either.
                if (trimBlanks(id).isEmpty()) id = QStringLiteral("???");
            }
            text += StrPad(name, 8) + QStringLiteral("  ") + gated + QStringLiteral("  ") + StrPad(found->DbDesc, 32) +
                    QStringLiteral("  ") + id + kCrLf;
            pacer.tick();
        }
    }
    text += kCrLf + QStringLiteral("-------------------------") + kCrLf + QStringLiteral("Total Count: ") +
            QString::number(count);
    return true;
}

zelknetdatabasereport::zelknetdatabasereport(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("zelknetdatabasereport"));
    setWindowTitle(QStringLiteral("ZELK - Network Database Report"));
    const forms::ChoiceWindow w = forms::choiceWindow(
        this, {QStringLiteral("fraReport"), QStringLiteral("DB Report"), QStringLiteral("NetList"),
               QStringLiteral("lblNetno"), QStringLiteral("Choose Network:"),
               QStringLiteral("Choose a network to get a report of subs that are configured for it.")});
    fraReport = w.frame;
    NetList = w.list;
    lblNetno = forms::labelOf(NetList);
    cmdOk = w.ok;
    cmdCancel = w.cancel;

    forms::onClick(cmdOk, this, &zelknetdatabasereport::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Reset before loading, so showNetworkReport shows text only after OK sets it to 1.
    RecordNumber = 0;
    trapToLog(QStringLiteral("Form_Load"), objectName(), [this] {
        CreateFile(networkListPath());
        FillNetworkList();
    });
    // OK is enabled only when at least one network was listed.
    if (NetList->count() > 0) NetList->setCurrentIndex(0);
    cmdOk->setEnabled(NetList->count() > 0);
    forms::finishWindow(this, {NetList}, {cmdOk, cmdCancel});
}

void zelknetdatabasereport::FillNetworkList() {
    // The empty entry at index 0 lets list index k-1 map to entries_[k], and gives an unselected
    // list an entry with number 0.
    entries_ = {QString()};
    NetList->clear();
    QList<QStringList> list;
    QString error;
    if (!ReadNetworkList(list, error)) {
        ErrorLog(QStringLiteral("FillNetworkList"), ProgramVersion, objectName(), error);
        return;
    }
    for (const QStringList& f : list) {
        const QString number = f.value(1).trimmed();
        // Networks of type 2 are never offered.
        if (f.value(2).trimmed() == QLatin1String("2")) continue;
        // Only a plain number names a settings file NET.<n>.
        const QString settings = netfiles::netFilePath(number, netfiles::NetNumber::AsWritten);
        if (settings.isEmpty()) continue;
        // A settings file that is there but cannot be read is told by name;
        // only a missing one leaves its network out without a word.
        const BoardFile state = boardFileState(settings, error);
        if (state == BoardFile::Unreadable) {
            ErrorLog(QStringLiteral("FillNetworkList"), ProgramVersion, objectName(), error);
            ui::error(this, windowTitle(), error);
        }
        // A missing settings file leaves its network out silently; an unreadable one has been
        // logged and shown and is also left out.
        if (state != BoardFile::Present) continue;
        entries_ << number + QLatin1Char(',') + f.value(2).trimmed() + QLatin1Char(',') + f.value(3).trimmed();
    }
    for (int k = 1; k < entries_.size(); ++k) {
        const QStringList e = entries_[k].split(QLatin1Char(','));
        // The shown number goes through ValNumber and becomes an integer.
        NetList->addItem(e.value(2) + QStringLiteral(" (") + QString::number(qint64(ValNumber(e.value(0)))) +
                             QLatin1Char(')'),
                         k - 1);
    }
}

void zelknetdatabasereport::cmdOk_Click() {
    // With nothing selected the index is -1, which reads entry 0, number 0, so the report returns
    // false without an error.
    const QStringList entry = entries_.value(NetList->currentIndex() + 1).split(QLatin1Char(','));
    QString text, error;
    if (!networkReportText(entry, text, error)) {
        // On any false return the dialog stays open; only a real failure is logged.
        if (!error.isEmpty()) ErrorLog(QStringLiteral("cmdOk_Click"), ProgramVersion, objectName(), error);
        return;
    }
    RecordNumber = 1;
    DialogParameter = text;
    accept();
}

void showNetworkReport(QWidget* owner) {
    // A compilation that could not run has told or logged why; the report
    // shows the links as they stand.
    static_cast<void>(CompileNetworks());
    {
        // The scope is closed before the text window opens, so DialogOpen covers only the dialog.
        DialogOpenScope open;
        zelknetdatabasereport dialog(owner);
        dialog.exec();
    }
    if (RecordNumber == 1) {
        forms::frmTextDisplay::display(owner, QStringLiteral("ZELK - Networked Database Report"),
                                       dbrun::shownControlBytes(DialogParameter));
        // Cleared so a later call cannot show this report again after a cancel.
        RecordNumber = 0;
        DialogParameter.clear();
    }
}
