// zelkdatabaselist: the databases of one group, with Delete that can take
// the database's files along.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QStyle>
#include <utility>

#include "platform/DosPath.h"
#include "platform/AtomicFile.h"
#include "msgbase/BaseStore.h"
#include "server/forms/RecordJob.h"
#include "server/databases/DatabaseJobs.h"
#include "platform/CodePage.h"
#include "platform/FileFault.h"
#include "platform/PathState.h"
#include "platform/WholeFile.h"
#include "server/core/ServerGlobals.h"
#include "shared/FileSearch.h"
#include "server/databases/DatabaseEditors.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/RecordsDatabase.h"
#include "shared/ui/Ui.h"

namespace databases {

namespace {

const QString kDeleteTitle = QStringLiteral("ZELK - Delete Database");
const QString kForm = QStringLiteral("zelkdatabaselist");

QString padded(const QString& s, int width) { return s.leftJustified(width, QLatin1Char(' '), true); }
QString number(int v, int width) { return QString::number(v).rightJustified(width, QLatin1Char(' '), true); }

// Asks whether the files go too; a name that cannot name files, or that
// another database shares, keeps them (and the sysop is told).
FilesToDelete filesToDelete(forms::ListEditForm& form, int row) {
    if (!ui::question(&form, kDeleteTitle, QStringLiteral("Do you want to delete the database files?"))) return {};
    const forms::RecordListFile file(databaseCfgLayout());
    QList<QByteArray> images;
    QString error;
    const int n = form.entryNumber(row);
    if (!file.readAll(images, error) || n < 1 || n > images.size()) {
        ErrorLog(QStringLiteral("cmdDelete_Click"), ProgramVersion, kForm,
                 error.isEmpty() ? QStringLiteral("Bad record number") : error);
        ui::message(&form, kDeleteTitle, QStringLiteral("The database could not be read; its files were not deleted."),
                    ui::Icon::Warning);
        return {};
    }
    const QString name = rec::decodeRecord<DatabaseCfg>(images[n - 1]).DbFilename.trimmed().toUpper();
    if (name.isEmpty()) {
        ui::message(&form, kDeleteTitle, QStringLiteral("The database has no file name, so no files were deleted."),
                    ui::Icon::Information);
        return {};
    }
    if (!validDbFilename(name)) {
        ErrorLog(QStringLiteral("cmdDelete_Click"), ProgramVersion, kForm,
                 QStringLiteral("File name \"%1\" is not a plain file name; its files were not deleted").arg(name));
        ui::message(&form, kDeleteTitle,
                    QStringLiteral("The file name \"%1\" is not a plain file name, so no files were deleted.").arg(name),
                    ui::Icon::Warning);
        return {};
    }
    if (isBuiltInBase(name)) {
        ui::message(&form, kDeleteTitle,
                    QStringLiteral("%1 is the name of one of the board's own bases, so no files were deleted.").arg(name),
                    ui::Icon::Information);
        return {};
    }
    for (int i = 0; i < images.size(); ++i) {
        if (i + 1 == n) continue;
        if (rec::decodeRecord<DatabaseCfg>(images[i]).DbFilename.trimmed().toUpper() != name) continue;
        ui::message(&form, kDeleteTitle,
                    QStringLiteral("Another database uses the file name %1 as well, so its files were not deleted.")
                        .arg(name),
                    ui::Icon::Information);
        return {};
    }
    return {name, n, images[n - 1]};
}

const ModuleLog logFailure{kForm};

}  // namespace

forms::RecordListSetup databaseRecords(const GroupRef& group, std::shared_ptr<FilesToDelete> files) {
    forms::RecordListSetup r;
    const QString letter = group.letter();
    r.file = databaseCfgLayout();
    r.belongs = [letter](const QByteArray& img) {
        return rec::decodeRecord<DatabaseCfg>(img).DbGroupId.trimmed().toUpper() == letter;
    };
    r.newRecord = forms::recordMaker<DatabaseCfg>([letter, kind = group.kindLetter()] {
        DatabaseCfg d = rec::freshRecord<DatabaseCfg>();
        d.DbFilename = QStringLiteral("NEWDB");
        d.DbDesc = QStringLiteral("New Unconfigured Database");
        d.DbGroupId = letter;
        d.DbKind = kind;
        return d;
    });
    r.lineText = forms::recordLine<DatabaseCfg>(databaseLine);
    r.removeEmptyOnClose = false;  // the board expects the file
    // Deleting a database is one job with DBGROUP.CFG, whose groups' first
    // and last database numbers follow the records that stay: both files are
    // kept before the first change. With its files, the job's point of
    // return is the record main\DATABASE.JOB, written once the database's
    // record is gone and before its files go; the job then stands, and a
    // run cut short is finished by the next opening of the list or the
    // server's start (finishDatabaseJobs).
    r.side.judge = [files](const forms::RecordListSetup::SideFiles::Step&, QString& error) {
        if (!finishDatabaseJobs(error)) return false;
        const QString groups = dbGroupCfgHost();
        if (!groups.isEmpty() && !plat::pathState(groups).missing() && !plat::mayReplace(groups, error)) return false;
        return files->name.isEmpty() || judgeBaseFiles(files->name, error);
    };
    r.side.partners = [] {
        const QString other = dbGroupCfgHost();
        return other.isEmpty() ? QStringList{} : QStringList{other};
    };
    r.side.removed = [files](const QList<int>& newNumber, QString& refused) {
        const QString name = std::exchange(files->name, QString());
        const int number = std::exchange(files->number, 0);
        const QByteArray image = std::exchange(files->image, QByteArray());
        if (!carryRanges(newNumber, refused)) return false;
        if (name.isEmpty()) return true;
        if (!writeDeletionRecord(name, number, image, refused)) return false;
        // From here the deletion goes through: a run cut short while the
        // files go is finished, never taken back to a record without them.
        if (!forms::RecordJob::markStands(databaseCfgHost(), refused)) {
            QString why;
            plat::removeFile(databaseJobPath(), why);
            return false;
        }
        // The database's record is gone for good now: what stays is told,
        // and the next opening removes it.
        QString error;
        bool filesGone = false;
        if (!finishOwnDeletion(filesGone, error)) {
            logFailure("cmdDelete_Click", QStringLiteral("Could not finish the deletion: ") + error);
            ui::message(nullptr, kDeleteTitle,
                        (filesGone ? QStringLiteral("The database and its files were deleted, but its record %1 "
                                                    "could not be removed:\r\n")
                                         .arg(databaseJobShown())
                                   : QStringLiteral("The database was deleted, but not all of its files:\r\n")) +
                            error + QStringLiteral("\r\nThe next opening of the list finishes it."),
                        ui::Icon::Warning);
        }
        return true;
    };
    return r;
}

QString databaseLine(const DatabaseCfg& db) {
    const QString name = db.DbFilename.trimmed().toUpper();
    bool linked = false;
    if (validDbFilename(name)) {
        const QFileInfo net(plat::hostPath(dataFile(BoardDir::Db, dbLinkFileName(name))));
        linked = net.isFile() && net.size() > 0;
    }
    return padded(name, 8) + QLatin1Char(' ') + padded(db.DbDesc.trimmed(), 32) + QLatin1Char(' ') +
           number(db.DbMinreadsl, 3) + QLatin1Char(' ') + number(db.DbMinwritesl, 3) + QLatin1Char(' ') +
           number(db.DbAgelimit, 3) + QLatin1Char(' ') + padded(forms::flagLetters(db.dbAccFlags).trimmed(), 1) +
           QLatin1Char(' ') + (linked ? QStringLiteral("*") : QString());
}

forms::RecordEditor databaseListEditor(const GroupRef& group) {
    forms::RecordEditor d;
    const QString letter = group.letter();
    auto pending = std::make_shared<FilesToDelete>();
    d.records = databaseRecords(group, pending);

    forms::ListFormSetup& f = d.form;
    f.formName = kForm;
    forms::shareNames(f, zelkdatabaseedit::texts());
    f.listName = QStringLiteral("lstDatabase");
    f.title = group.group.DbDesc.trimmed() + QStringLiteral(" [Topic: ") + letter + QLatin1Char(']');
    f.loaderName = QStringLiteral("LoadDbs");
    f.limit = 115;
    f.openEditor = [group](QWidget* owner) {
        auto* form = qobject_cast<forms::ListEditForm*>(owner);
        DatabaseEditArgs args;
        args.group = group;
        if (form) {
            args.position = form->selectedRow() + 1;
            args.count = form->list()->count();
        }
        DialogParameter = QStringLiteral("%1,%2,%3").arg(args.position).arg(args.count).arg(group.record);
        zelkdatabaseedit dlg(args, owner);
        dlg.exec();
    };
    f.buttons.push_back({QStringLiteral("cmdGlobalEdit"), QStringLiteral("Global Edit"),
                         QStringLiteral("Edit all databases contained in this topic."),
                         [](const forms::ListEditForm& form) { return form.list()->count() > 0; },
                         [group](forms::ListEditForm& form) {
                             zelkdatabaseglobaledit dlg(group, &form);
                             dlg.exec();
                         }});
    f.mayDelete = [pending](forms::ListEditForm& form, int row) {
        *pending = {};
        if (!ui::question(&form, kDeleteTitle, QStringLiteral("Are you sure you want to delete this database?")))
            return false;
        *pending = filesToDelete(form, row);
        return true;
    };
    return d;
}

void fitDatabaseRows(QListWidget* list) {
    // A row: its number ("115: " at most), then databaseLine - name,
    // description, three numbers, the flag and the link mark, with their
    // blanks.
    constexpr int kRowChars = 5 + 8 + 1 + 32 + 1 + 3 + 1 + 3 + 1 + 3 + 1 + 1 + 1 + 1;
    const int text = list->fontMetrics().horizontalAdvance(QString(kRowChars, QLatin1Char('W')));
    const int scroll = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    list->setMinimumWidth(text + scroll + 2 * list->frameWidth() + 8);
}

void showDatabaseList(QWidget* owner, int groupRecord) {
    const forms::RecordListFile groups(dbGroupCfgLayout());
    QString error;
    // A job a kill cut short is finished before the list is read.
    QString refused;
    if (!finishDatabaseJobs(error, &refused)) {
        ui::error(owner, kDeleteTitle, error);
        return;
    }
    if (!refused.isEmpty()) ui::message(owner, kDeleteTitle, refused, ui::Icon::Warning);
    if (!forms::RecordListFile(databaseCfgLayout()).create(error))
        ErrorLog(QStringLiteral("Form_Load"), ProgramVersion, kForm, error);
    QByteArray image;
    if (groupRecord < 1 || groupRecord > groups.count() || !groups.get(groupRecord, image, error)) {
        ui::error(owner, QStringLiteral("ZELK32 - Error"),
                  QStringLiteral("Error reading group %1, closing configuration.").arg(groupRecord));
        ErrorLog(QStringLiteral("Form_Load"), ProgramVersion, kForm,
                 error.isEmpty() ? QStringLiteral("Bad record number") : error);
        return;
    }
    GroupRef group{groupRecord, rec::decodeRecord<DbGroupCfg>(image)};
    auto form = forms::makeListForm(databaseListEditor(group), owner);
    fitDatabaseRows(form->list());
    form->exec();
}

}  // namespace databases
