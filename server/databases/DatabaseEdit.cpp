// zelkdatabaseedit: one database of DATABASE.CFG.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <utility>

#include "server/core/ServerGlobals.h"
#include "server/forms/EditBoxes.h"
#include "server/databases/DatabaseEditors.h"
#include "shared/ui/DialogFit.h"
#include "shared/Globals.h"
#include "shared/Trap.h"
#include "shared/ui/Ui.h"

namespace databases {

namespace {

using Row = forms::FieldRow<DatabaseCfg>;

// A text member shown and stored trimmed and upper-cased.
Row upperRow(const QString& member, QString DatabaseCfg::*m, const QString& caption, const QString& tip, int limit,
             forms::Keys keys) {
    // Both directions are overridden so the value is trimmed and upper-cased whichever way it
    // goes: a stored " gen " shows as "GEN", and a typed " gen " is saved as "GEN".
    Row r = forms::textRow(member, m, caption, tip, limit, keys, forms::Case::Upper);
    r.get = [m](const DatabaseCfg& db) { return (db.*m).trimmed().toUpper(); };
    r.set = [m](DatabaseCfg& db, const QString& v) { db.*m = v.trimmed().toUpper(); };
    return r;
}

// The path, access flag, FREQ-able and device rows are built first because each needs changes
// before it goes into the list; the list order is the order in which the rows are handed to the
// dialog.
std::vector<Row> rows() {
    // The picker gives the board's form below a mapped drive (the host's
    // elsewhere); a picked path longer than the member is refused, never cut.
    Row path = forms::pathRow(QStringLiteral("DbFilepath"), &DatabaseCfg::DbFilepath, QStringLiteral("Files Path:"),
                              QStringLiteral("The path to store files used with this database."), 32,
                              forms::Pick::Folder, forms::Keys::Directory, forms::PathForm::BoardOrHost,
                              QStringLiteral("cmdDbFilepathBrowse"))
                   .storedWithoutTrailingBackslashes();
    // The access flag is a choice over forms::flagChoices(), and the value passed between the
    // record and the list is the entry number as text.
    Row flags{QStringLiteral("dbAccFlags"), forms::Control::Choice, QStringLiteral("Access Flag:"),
              QStringLiteral("The access flag required to access the database."), 0, forms::Keys::Any,
              forms::Case::AsTyped,
              [](const DatabaseCfg& db) {
                  // Only the first letter of the record's flags is shown; its entry is its code
                  // minus 64, so A (65) gives 1 and C gives 3, while a record with no flags gives
                  // 0.
                  const QString letters = forms::flagLetters(db.dbAccFlags).trimmed();
                  return QString::number(letters.isEmpty() ? 0 : letters.at(0).unicode() - 64);
              },
              [](DatabaseCfg& db, const QString& v) {
                  // Entry 0, or text that is not a number (toInt gives 0), clears the mask; any
                  // other entry stores the mask of that single flag, replacing every flag the
                  // record held before.
                  const int entry = v.toInt();
                  db.dbAccFlags = entry <= 0 ? 0 : forms::flagMask(QString(forms::flagOfEntry(entry)));
              },
              forms::flagChoices()};
    // The default getter is replaced so that any positive stored value shows as checked: 2 shows
    // as 1, while 0 or a negative value shows as 0.
    Row freq = forms::checkRow(QStringLiteral("DbFreqable"), &DatabaseCfg::DbFreqable, QStringLiteral("FREQ-able"),
                               QStringLiteral("If enabled, then files stored in this database are FREQ-able."));
    freq.get = [](const DatabaseCfg& db) { return QString::number(db.DbFreqable > 0 ? 1 : 0); };
    // The stored number is the entry: 0 is Hard Drive and 1 is CD-ROM.
    Row device = forms::choiceRow(QStringLiteral("DbDevicetype"), &DatabaseCfg::DbDevicetype, QStringLiteral("Device Type:"),
                                  QStringLiteral("The type of storage medium this file database uses."),
                                  {QStringLiteral("Hard Drive"), QStringLiteral("CD-ROM")});
    // Any value of 1 or more shows as CD-ROM, so a stored 5 opens on entry 1; zero or a negative
    // value shows as Hard Drive.
    device.get = [](const DatabaseCfg& db) { return QString::number(db.DbDevicetype >= 1 ? 1 : 0); };
    return {
        upperRow(QStringLiteral("DbGroupId"), &DatabaseCfg::DbGroupId, QStringLiteral("DB Group:"),
                 QStringLiteral("The database group id that this database belongs to."), 1, forms::Keys::Letters),
        upperRow(QStringLiteral("DbFilename"), &DatabaseCfg::DbFilename, QStringLiteral("File Name:"),
                 QStringLiteral("The filename to be used by the database. This should be UNIQUE!"), 8,
                 forms::Keys::FileNameNoExt),
        path,
        forms::textRow(QStringLiteral("DbDesc"), &DatabaseCfg::DbDesc, QStringLiteral("Long Name:"),
                       QStringLiteral("The longer, more descriptive name given to the database."), 32),
        forms::checkRow(QStringLiteral("DbPrivate"), &DatabaseCfg::DbPrivate, QStringLiteral("Private"),
                        QStringLiteral("This should be disabled for public message and file areas.")),
        forms::numberRow(QStringLiteral("DbMaxmsg"), &DatabaseCfg::DbMaxmsg, QStringLiteral("Max Entry:"),
                         QStringLiteral("The maximum number of records allowed in this database."), 5),
        forms::numberRow(QStringLiteral("DbMinreadsl"), &DatabaseCfg::DbMinreadsl, QStringLiteral("Read SL:"),
                         QStringLiteral("The minimum security level required to read entries in this database."), 3),
        forms::numberRow(QStringLiteral("DbMinwritesl"), &DatabaseCfg::DbMinwritesl, QStringLiteral("Write SL:"),
                         QStringLiteral("The minimum security level required to write a new entry to the database."), 3),
        flags,
        forms::numberRow(QStringLiteral("DbAgelimit"), &DatabaseCfg::DbAgelimit, QStringLiteral("Age Limit:"),
                         QStringLiteral("The minimum age required to access this database."), 3),
        forms::numberRow(QStringLiteral("DbTagline"), &DatabaseCfg::DbTagline, QStringLiteral("Tagline:"),
                         QStringLiteral("The number of the tagline file to use with this database."), 3),
        forms::numberRow(QStringLiteral("DbRandtitle"), &DatabaseCfg::DbRandtitle, QStringLiteral("Random Title:"),
                         QStringLiteral("The number of the random title file to use with this database."), 3),
        forms::choiceRow(QStringLiteral("DbDispname"), &DatabaseCfg::DbDispname, QStringLiteral("Name Used:"),
                         QStringLiteral("This determines the name used in the From field."),
                         {QStringLiteral("Handle"), QStringLiteral("Real Name"), QStringLiteral("Anonymous")}),
        forms::numberRow(QStringLiteral("DbQwkconfno"), &DatabaseCfg::DbQwkconfno, QStringLiteral("QWK Conference:"),
                         QStringLiteral("The unique QWK conference number assigned to this database."), 3),
        forms::numberRow(QStringLiteral("DbModerator"), &DatabaseCfg::DbModerator, QStringLiteral("Moderator:"),
                         QStringLiteral("The user number of the moderator."), 10),
        forms::checkRow(QStringLiteral("DbValidate"), &DatabaseCfg::DbValidate, QStringLiteral("Require Net Validation"),
                        QStringLiteral("Require that messages posted in this database be reviewed before transmitted "
                                       "out to any networks.")),
        freq,
        device,
    };
}

}  // namespace

// frameWord is left empty; the constructor sets the frame's title itself, from the group and the
// entry's place.
forms::EditDialogSetup zelkdatabaseedit::texts() {
    return {.formName = QStringLiteral("zelkdatabaseedit"),
            .caption = QStringLiteral("ZELK - Database Configuration"),
            .frameName = QStringLiteral("fraDatabase"),
            .frameWord = QString(),
            .itemWord = QStringLiteral("database")};
}

zelkdatabaseedit::zelkdatabaseedit(DatabaseEditArgs args, QWidget* parent)
    : forms::TableRecordDialog<DatabaseCfg>({texts(), databaseCfgLayout()}, rows(), parent, 0),
      args_(std::move(args)) {
    QGroupBox* f = frame();
    cmdDbNetConfig = new QPushButton(QStringLiteral("Network Configuration"), this);
    cmdDbNetConfig->setObjectName(QStringLiteral("cmdDbNetConfig"));
    cmdDbNetConfig->setToolTip(QStringLiteral("Edit the network configuration for this database."));
    // With autoDefault off, the button does not become the dialog's default when it has focus, so
    // Enter does not open the links window.
    cmdDbNetConfig->setAutoDefault(false);
    QGridLayout* grid = frameGrid();
    // The button goes on a new row below the field rows and spans three columns.
    grid->addWidget(cmdDbNetConfig, grid->rowCount(), 0, 1, 3);
    connect(cmdDbNetConfig, &QPushButton::clicked, this, [this] { cmdDbNetConfig_Click(); });
    // Each width is one character more than the box's limit (8 for the file name, 32 for the path
    // and long name).
    for (const auto& [box, chars] : {std::pair{"DbFilename", 9}, std::pair{"DbFilepath", 33}, std::pair{"DbDesc", 33}})
        fit::showChars(form().control<QLineEdit>(QLatin1String(box)), chars);

    addInputs({cmdDbNetConfig});
    // formLoad reads record RecordNumber through display(); the title is set afterwards, once the
    // form is filled.
    formLoad();
    // For example, group "Main Board" with the entry third of twelve gives "Main Board 3 / 12".
    f->setTitle(args_.group.group.DbDesc.trimmed() + QLatin1Char(' ') + QString::number(args_.position) +
                QStringLiteral(" / ") + QString::number(args_.count));
    // The fit runs after the title is set, so the title's length is taken into account.
    fit::fitTitle(this);
}

QWidget* zelkdatabaseedit::control(const QString& member) { return form().control(member); }

bool zelkdatabaseedit::display(const DatabaseCfg& r, QString& error) {
    // The range is checked only when the file holds records; with an empty file, any record number
    // passes.
    const int n = file().count();
    if (n > 0 && (RecordNumber < 1 || RecordNumber > n)) {
        error = QStringLiteral("Bad record number");
        return false;
    }
    // Values the controls cannot show: the record is not opened rather than
    // shown as something it is not.
    if (r.DbDispname < -1 || r.DbDispname > 2) {
        // DbDispname from -1 to 2 is accepted; a stored 3 is refused with "Invalid DbDispname 3".
        error = QStringLiteral("Invalid DbDispname %1").arg(r.DbDispname);
        return false;
    }
    // DbPrivate and DbValidate must each lie in 0..2; the first one outside that range names
    // itself in the error.
    for (const auto& [name, v] : {std::pair{"DbPrivate", r.DbPrivate}, std::pair{"DbValidate", r.DbValidate}})
        if (v < 0 || v > 2) {
            error = QStringLiteral("Invalid %1 %2").arg(QLatin1String(name)).arg(v);
            return false;
        }
    // read_ is kept before the base display so that collect() can start from the whole record as
    // read.
    read_ = r;
    if (!TableRecordDialog::display(r, error)) return false;
    // Only file groups use FREQ-able and Device Type. For any other kind, the device list is reset
    // to Hard Drive after the base display has set it from the record, and the controls and the
    // device label are hidden.
    if (!fileKind()) {
        form().control<QComboBox>(QStringLiteral("DbDevicetype"))->setCurrentIndex(0);
        for (QWidget* w : {form().control(QStringLiteral("DbFreqable")), form().control(QStringLiteral("DbDevicetype")),
                           static_cast<QWidget*>(form().label(QStringLiteral("DbDevicetype")))}) {
            w->setEnabled(false);
            w->hide();
        }
    }
    return true;
}

bool zelkdatabaseedit::collect(DatabaseCfg& r) {
    // The members the dialog does not show are kept as read.
    r = read_;
    return TableRecordDialog::collect(r);
}

// For groups that are not file groups, both members are saved as 0 whatever the record held,
// matching the hidden controls.
bool zelkdatabaseedit::check(DatabaseCfg& r) {
    if (!fileKind()) {
        r.DbFreqable = 0;
        r.DbDevicetype = 0;
    }
    // No other rule applies, so the check always passes.
    return true;
}

void zelkdatabaseedit::cmdDbNetConfig_Click() {
    // The links belong to the database as stored: a file name changed here
    // but not saved yet is not used.
    const qint16 keptRecord = RecordNumber;
    const QString keptParameter = DialogParameter;
    // The current RecordNumber is passed unchanged, so the links window works on the record as
    // stored in DATABASE.CFG.
    trapToLog(QStringLiteral("cmdDbNetConfig_Click"), QStringLiteral("zelkdatabaseedit"),
              [this] { showDatabaseLinks(this, RecordNumber); }, QStringLiteral("Unexpected error"));
    RecordNumber = keptRecord;
    DialogParameter = keptParameter;
}

}  // namespace databases
