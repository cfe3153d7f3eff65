// zelkdatabaseglobaledit: chosen members of every database of a group.
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>

#include "server/core/ServerGlobals.h"
#include "server/forms/ConfigDialog.h"
#include "server/databases/DatabaseEditors.h"
#include "shared/ui/DialogFit.h"
#include "shared/ErrorLog.h"
#include "shared/EventPacer.h"
#include "shared/Globals.h"
#include "shared/Trap.h"
#include "shared/ui/Ui.h"

namespace databases {

namespace {

const QString kForm = QStringLiteral("zelkdatabaseglobaledit");
const QString kCaption = QStringLiteral("ZELK - Database Configuration");
// Every list starts with this entry, so entry 0 means "leave the member alone".
const QString kNoChange = QStringLiteral("No Change");

using Change = std::function<void(DatabaseCfg&)>;

// One control: a number box (the member it sets), or a list whose entries
// after "No Change" set the member to their value.
struct GlobalRow {
    const char* member;
    forms::Control kind;
    const char* caption;
    const char* tip;
    int limit = 0;
    // A number box is marked by a non-null number; DbGroupId has neither a number nor entries and
    // is the only plain text box.
    qint16 DatabaseCfg::*number = nullptr;  // a number box
    // A list: its entries after "No Change", and what entry k (from 1) does.
    QStringList entries = {};
    // This is called only for entries 1 and up, that is, the entries after No Change.
    std::function<void(DatabaseCfg&, int entry)> choose = {};
    // Rows marked fileOnly are hidden and disabled unless the group is a file group.
    bool fileOnly = false;
    // Only an empty text counts as blank, not one of blanks.
    bool untrimmedBlank = false;
};

// Only an empty text counts as blank where `untrimmed`, else one of blanks
// as well.
bool blankBox(const QString& text, bool untrimmed) { return untrimmed ? text.isEmpty() : text.trimmed().isEmpty(); }

// Entry k sets the member to base + k - 1: Anonymous is entry 3 and with base 0 stores 2.
std::function<void(DatabaseCfg&, int)> setTo(qint16 DatabaseCfg::*m, qint16 base) {
    return [m, base](DatabaseCfg& db, int entry) { db.*m = qint16(entry - 1 + base); };
}

std::vector<GlobalRow> globalRows() {
    // With No Change added in front, entry 1 is "None", entry 2 is "A" and so on.
    QStringList letters = forms::flagChoices();  // "None", "A" .. "Z"
    return {
        {"DbGroupId", forms::Control::Text, "DB Group:", "The database group id that this database belongs to.", 1},
        {"DbPrivate", forms::Control::Choice, "Private:", "This should be disabled for public message and file areas.", 0,
         nullptr, {QStringLiteral("Public"), QStringLiteral("Private")}, setTo(&DatabaseCfg::DbPrivate, 0)},
        {"DbMaxmsg", forms::Control::Text, "Max Entry:", "The maximum number of records allowed in this database.", 5,
         &DatabaseCfg::DbMaxmsg},
        {"DbMinreadsl", forms::Control::Text, "Read SL:",
         "The minimum security level required to read entries in this database.", 3, &DatabaseCfg::DbMinreadsl},
        {"DbMinwritesl", forms::Control::Text, "Write SL:",
         "The minimum security level required to write a new entry to the database.", 3, &DatabaseCfg::DbMinwritesl},
        {"dbAccFlags", forms::Control::Choice, "Access Flag:", "The access flag required to access the database.", 0,
         nullptr, letters,
         [](DatabaseCfg& db, int entry) {
             // Entry 1 (None) clears the mask; entry k of 2 or more is entry k - 1 of flagChoices,
             // so entry 2 sets the single flag A and drops any flags the database had.
             db.dbAccFlags = entry <= 1 ? 0 : forms::flagMask(QString(forms::flagOfEntry(entry - 1)));
         }},
        {"DbAgelimit", forms::Control::Text, "Age Limit:", "The minimum age required to access this database.", 3,
         &DatabaseCfg::DbAgelimit},
        {"DbTagline", forms::Control::Text, "Tagline:", "The number of the tagline file to use with this database.", 3,
         &DatabaseCfg::DbTagline},
        {"DbRandtitle", forms::Control::Text, "Random Title:",
         "The number of the random title file to use with this database.", 3, &DatabaseCfg::DbRandtitle},
        {"DbDispname", forms::Control::Choice, "Name Used:", "This determines the name used in the From field.", 0,
         nullptr, {QStringLiteral("Handle"), QStringLiteral("Real Name"), QStringLiteral("Anonymous")},
         setTo(&DatabaseCfg::DbDispname, 0)},
        {"DbQwkconfno", forms::Control::Text, "QWK Conference:",
         "The unique QWK conference number assigned to this database.", 3, &DatabaseCfg::DbQwkconfno, {}, {}, false,
         true},
        {"DbModerator", forms::Control::Text, "Moderator:", "The user number of the moderator.", 10,
         &DatabaseCfg::DbModerator, {}, {}, false, true},
        {"DbValidate", forms::Control::Choice, "Net Validation:",
         "Require that messages posted in this database be reviewed before transmitted out to any networks.", 0, nullptr,
         {QStringLiteral("No Validation"), QStringLiteral("Validate")}, setTo(&DatabaseCfg::DbValidate, 0)},
        {"DbFreqable", forms::Control::Choice, "FREQ-able:",
         "If enabled, then files stored in this database are FREQ-able.", 0, nullptr,
         {QStringLiteral("Not FREQ-able"), QStringLiteral("FREQ-able")}, setTo(&DatabaseCfg::DbFreqable, 0), true},
        {"DbDevicetype", forms::Control::Choice, "Device Type:", "The type of storage medium this file database uses.", 0,
         nullptr, {QStringLiteral("Hard Drive"), QStringLiteral("CD-ROM")}, setTo(&DatabaseCfg::DbDevicetype, 0), true},
    };
}


// The rows of the form: a box's text or a list's entry ("0": No Change) by
// member.
std::vector<forms::FieldRow<GlobalValues>> formRows() {
    // One form row is made for each global row, in the same order, keyed by the member name.
    std::vector<forms::FieldRow<GlobalValues>> out;
    for (const GlobalRow& r : globalRows()) {
        const QString member = QLatin1String(r.member);
        const QString caption = QLatin1String(r.caption);
        forms::FieldRow<GlobalValues> row{
            member, r.kind, caption, QLatin1String(r.tip), r.limit,
            r.number ? forms::Keys::Digits : forms::Keys::Letters, forms::Case::Upper,
            [kind = r.kind](const GlobalValues&) {
                // The form starts empty: lists on entry 0 (No Change) and boxes blank.
                return kind == forms::Control::Choice ? QStringLiteral("0") : QString();
            },
            [member](GlobalValues& v, const QString& value) { v.values[member] = value; },
            r.kind == forms::Control::Choice ? QStringList{kNoChange} + r.entries : QStringList()};
        // A blank box changes nothing; a number the members cannot hold is
        // refused before any record is touched.
        if (r.number)
            row.refuse = [caption, untrimmed = r.untrimmedBlank](const QString& text) {
                // Blank text passes because it changes nothing; otherwise the text must be a whole
                // number within 16 bits, or the caption's "too large" text is returned.
                if (blankBox(text, untrimmed) || forms::wholeNumber(text, forms::Bits::B16)) return QString();
                return forms::tooLargeText(caption, forms::Bits::B16);
            };
        out.push_back(row);
    }
    return out;
}

}  // namespace

zelkdatabaseglobaledit::zelkdatabaseglobaledit(GroupRef group, QWidget* parent)
    : QDialog(parent), group_(std::move(group)), form_(std::make_unique<forms::FieldForm<GlobalValues>>(formRows())) {
    setObjectName(kForm);
    setWindowTitle(kCaption);
    setModal(true);
    // For example, "Main Board [Topic: A]": the group's description and its letter.
    auto* frame = new QGroupBox(group_.group.DbDesc.trimmed() + QStringLiteral(" [Topic: ") + group_.letter() +
                                    QLatin1Char(']'),
                                this);
    frame->setObjectName(QStringLiteral("fraDatabase"));
    form_->build(frame, new QGridLayout(frame));
    // Showing an empty GlobalValues puts every row at its "no change" state.
    form_->show(GlobalValues{});
    const bool fileKind = group_.kindLetter() == QLatin1String("F");
    for (const GlobalRow& r : globalRows())
        if (r.fileOnly && !fileKind) {
            QWidget* w = control(QLatin1String(r.member));
            for (QWidget* hidden : {w, static_cast<QWidget*>(forms::labelOf(w))}) {
                hidden->setEnabled(false);
                hidden->hide();
            }
        }
    QPushButton *ok = nullptr, *cancel = nullptr;
    QHBoxLayout* buttons = forms::okCancelRow(this, QStringLiteral("cmdOk"), ok, cancel);
    auto* top = new QVBoxLayout(this);
    top->addWidget(frame);
    top->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &zelkdatabaseglobaledit::cmdOk_Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    forms::finishWindow(this, form_->inputs(), {ok, cancel});
}

zelkdatabaseglobaledit::~zelkdatabaseglobaledit() = default;

QWidget* zelkdatabaseglobaledit::control(const QString& member) const { return form_->control(member); }

void zelkdatabaseglobaledit::cmdOk_Click() {
    trapToLog(QStringLiteral("cmdOk_Click"), kForm, [this] {
        // Every value is taken before any record is touched, so a number the
        // members cannot hold stops the change before anything is written.
        GlobalValues values;
        // takeFields returns false when the form's values cannot all be taken, and nothing is
        // written then.
        if (!forms::takeFields(this, kCaption, *form_, values)) return;
        std::vector<Change> changes;
        for (const GlobalRow& r : globalRows()) {
            const QString member = QLatin1String(r.member);
            // Disabled controls, the file-only rows of other kinds, add no change.
            if (!control(member)->isEnabled()) continue;
            const QString text = values.values[member];
            if (r.kind == forms::Control::Choice) {
                // Entry 0, or text that is not a number, adds nothing; the entry is captured by
                // value so that each record gets the same choice.
                const int entry = text.toInt();
                if (entry >= 1) changes.push_back([f = r.choose, entry](DatabaseCfg& db) { f(db, entry); });
                continue;
            }
            if (blankBox(text, r.untrimmedBlank)) continue;
            // Only DbGroupId gets here; the trimmed letter is stored, which moves the databases to
            // the group carrying that letter.
            if (!r.number) {
                const QString letter = text.trimmed();
                changes.push_back([letter](DatabaseCfg& db) { db.DbGroupId = letter; });
                continue;
            }
            // The number is converted once here and shared by every record the change applies to.
            changes.push_back([m = r.number, n = qint16(forms::wholeNumber(text, forms::Bits::B16).value_or(0))](
                                  DatabaseCfg& db) { db.*m = n; });
        }

        const forms::RecordListFile file(databaseCfgLayout());
        QList<QByteArray> images;
        QString error;
        bool ok = file.readAll(images, error);
        // With nothing to change, the file is only read, and a successful read still closes the
        // dialog.
        if (ok && !changes.empty()) {
            EventPacer pacer;
            bool any = false;
            for (QByteArray& img : images) {
                pacer.tick();
                DatabaseCfg db = rec::decodeRecord<DatabaseCfg>(img);
                // The group letter is compared before the changes run, so a DbGroupId change still
                // applies to every database that was in the group.
                if (db.DbGroupId.trimmed().toUpper() != group_.letter()) continue;
                for (const Change& c : changes) c(db);
                // Each record is encoded back into its own place, so the databases of other groups
                // keep their bytes and their order.
                img = rec::encodeRecord(db);
                any = true;
            }
            // The file is rewritten only when at least one database of the group was changed; a
            // group with no databases writes nothing.
            if (any) ok = file.replaceAll(images, error);
        }
        // A failed read or write is reported with the group's record number, and the dialog stays
        // open.
        if (!ok) {
            forms::reportSaveFailed(this, QStringLiteral("cmdOk_Click"), kForm, error,
                                    QStringLiteral("Error saving database %1; it was not saved.").arg(group_.record));
            return;
        }
        accept();
    }, QStringLiteral("Unexpected error"));
}

}  // namespace databases
