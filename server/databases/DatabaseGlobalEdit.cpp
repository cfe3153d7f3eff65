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
    qint16 DatabaseCfg::*number = nullptr;  // a number box
    // A list: its entries after "No Change", and what entry k (from 1) does.
    QStringList entries = {};
    std::function<void(DatabaseCfg&, int entry)> choose = {};
    bool fileOnly = false;
    // Only an empty text counts as blank, not one of blanks.
    bool untrimmedBlank = false;
};

std::function<void(DatabaseCfg&, int)> setTo(qint16 DatabaseCfg::*m, qint16 base) {
    return [m, base](DatabaseCfg& db, int entry) { db.*m = qint16(entry - 1 + base); };
}

std::vector<GlobalRow> globalRows() {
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

}  // namespace

zelkdatabaseglobaledit::zelkdatabaseglobaledit(GroupRef group, QWidget* parent) : QDialog(parent), group_(std::move(group)) {
    setObjectName(kForm);
    setWindowTitle(kCaption);
    setModal(true);
    auto* frame = new QGroupBox(group_.group.DbDesc.trimmed() + QStringLiteral(" [Topic: ") + group_.letter() +
                                    QLatin1Char(']'),
                                this);
    frame->setObjectName(QStringLiteral("fraDatabase"));
    auto* grid = new QGridLayout(frame);
    const bool fileKind = group_.kindLetter() == QLatin1String("F");
    QList<QWidget*> order;
    for (const GlobalRow& r : globalRows()) {
        const QString member = QLatin1String(r.member);
        forms::Keys keys = r.number ? forms::Keys::Digits : forms::Keys::Letters;
        QWidget* w = forms::makeControl(frame, member, r.kind, QLatin1String(r.caption), QLatin1String(r.tip), r.limit,
                                        keys, forms::Case::Upper, QStringList{kNoChange} + r.entries);
        forms::placeControl(grid, w, r.kind, QLatin1String(r.caption));
        if (r.fileOnly && !fileKind)
            for (QWidget* hidden : {w, static_cast<QWidget*>(forms::labelOf(w))}) {
                hidden->setEnabled(false);
                hidden->hide();
            }
        controls_.emplace_back(member, w);
        order << w;
    }
    QPushButton *ok = nullptr, *cancel = nullptr;
    QHBoxLayout* buttons = forms::okCancelRow(this, QStringLiteral("cmdOk"), ok, cancel);
    auto* top = new QVBoxLayout(this);
    top->addWidget(frame);
    top->addLayout(buttons);
    order << ok << cancel;
    for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
    connect(ok, &QPushButton::clicked, this, &zelkdatabaseglobaledit::cmdOk_Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    fit::fitTitle(this);
    order.first()->setFocus();
}

QWidget* zelkdatabaseglobaledit::control(const QString& member) const {
    for (const auto& [name, w] : controls_)
        if (name == member) return w;
    return nullptr;
}

void zelkdatabaseglobaledit::cmdOk_Click() {
    trapToLog(QStringLiteral("cmdOk_Click"), kForm, [this] {
        // Every value is taken before any record is touched, so a number the
        // members cannot hold stops the change before anything is written.
        std::vector<Change> changes;
        for (const GlobalRow& r : globalRows()) {
            QWidget* w = control(QLatin1String(r.member));
            if (!w->isEnabled()) continue;
            if (r.kind == forms::Control::Choice) {
                const int entry = static_cast<QComboBox*>(w)->currentIndex();
                if (entry >= 1) changes.push_back([f = r.choose, entry](DatabaseCfg& db) { f(db, entry); });
                continue;
            }
            auto* box = static_cast<QLineEdit*>(w);
            const QString text = box->text();
            if (r.untrimmedBlank ? text.isEmpty() : text.trimmed().isEmpty()) continue;
            if (!r.number) {
                const QString letter = text.trimmed();
                changes.push_back([letter](DatabaseCfg& db) { db.DbGroupId = letter; });
                continue;
            }
            const std::optional<qint32> v = forms::wholeNumber(text, forms::Bits::B16);
            if (!v) {
                ui::message(this, kCaption, forms::tooLargeText(QLatin1String(r.caption), forms::Bits::B16),
                            ui::Icon::Warning);
                box->setFocus();
                box->selectAll();
                return;
            }
            changes.push_back([m = r.number, n = qint16(*v)](DatabaseCfg& db) { db.*m = n; });
        }

        const forms::RecordListFile file(databaseCfgLayout());
        QList<QByteArray> images;
        QString error;
        bool ok = file.readAll(images, error);
        if (ok && !changes.empty()) {
            EventPacer pacer;
            bool any = false;
            for (QByteArray& img : images) {
                pacer.tick();
                DatabaseCfg db = rec::decodeRecord<DatabaseCfg>(img);
                if (db.DbGroupId.trimmed().toUpper() != group_.letter()) continue;
                for (const Change& c : changes) c(db);
                img = rec::encodeRecord(db);
                any = true;
            }
            if (any) ok = file.replaceAll(images, error);
        }
        if (!ok) {
            ui::error(this, QStringLiteral("ZELK32 - Error"),
                      QStringLiteral("Error saving database %1, closing configuration.").arg(group_.record));
            ErrorLog(QStringLiteral("cmdOk_Click"), ProgramVersion, kForm, error);
        }
        accept();
    }, QStringLiteral("Unexpected error"));
}

}  // namespace databases
