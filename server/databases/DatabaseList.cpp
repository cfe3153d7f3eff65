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

// The files of the base `name` in the db directory: every file called the
// name, a dot and an extension of one to three characters without a dot, in
// any case (the base's own files and its link file). The name is compared as
// it is, never used as a pattern; a sysop's copy beside them
// ("GENERAL.DAT.bak") is no file of the base.
// A db directory that is not there holds none; one that cannot be listed is
// an error (false, `error` naming it), never a base without files.
bool baseFiles(const QString& name, QFileInfoList& out, QString& error, QStringList* leftovers = nullptr) {
    out.clear();
    if (leftovers) leftovers->clear();
    switch (boardFolderState(boardDir(BoardDir::Db), error)) {
    case BoardFile::Missing: return true;
    case BoardFile::Unreadable: return false;
    case BoardFile::Present: break;
    }
    const QString dir = plat::hostPath(boardDir(BoardDir::Db));
    const QString prefix = name + QLatin1Char('.');
    // The name, a dot and an extension: a sysop's copy named further
    // (NAME.DAT.bak) is no file of the base and stays. What a pack or an
    // append of ours left beside the base (NAME.~zk32~PKB) goes with it;
    // another name with our mark (NAME.~zk32~old) is none of ours.
    for (const QFileInfo& fi : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!fi.fileName().startsWith(prefix, Qt::CaseInsensitive)) continue;
        const QString ext = fi.fileName().mid(prefix.size());
        if (!ext.isEmpty() && ext.size() <= 3 && !ext.contains(QLatin1Char('.')))
            out << fi;
        else if (leftovers && mb::baseOfJobFile(fi.fileName()).compare(name, Qt::CaseInsensitive) == 0)
            *leftovers << fi.absoluteFilePath();
    }
    return true;
}

// Asks whether the files go too; a name that cannot name files, or that
// another database shares, keeps them (and the sysop is told).
QString filesToDelete(forms::ListEditForm& form, int row) {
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
    for (int i = 0; i < images.size(); ++i) {
        if (i + 1 == n) continue;
        if (rec::decodeRecord<DatabaseCfg>(images[i]).DbFilename.trimmed().toUpper() != name) continue;
        ui::message(&form, kDeleteTitle,
                    QStringLiteral("Another database uses the file name %1 as well, so its files were not deleted.")
                        .arg(name),
                    ui::Icon::Information);
        return {};
    }
    return name;
}

const ModuleLog logFailure{kForm};

QString jobText(const QString& name) { return QStringLiteral("DELETE ") + name + QStringLiteral("\r\n"); }

// The base name a job record names; empty when it names none.
QString jobName(const QByteArray& bytes) {
    const QList<QByteArray> lines = plat::splitLineBytes(bytes);
    if (lines.isEmpty() || !lines[0].startsWith("DELETE ")) return {};
    const QString name = QString::fromLatin1(lines[0].mid(7)).trimmed().toUpper();
    return validDbFilename(name) ? name : QString();
}

// Everything the deletion of the files will change, judged before the
// first change: each file and the job record's folder.
bool judgeFiles(const QString& name, QString& error) {
    QFileInfoList files;
    QStringList leftovers;
    if (!baseFiles(name, files, error, &leftovers)) return false;
    for (const QFileInfo& fi : files)
        if (!plat::mayReplace(fi.absoluteFilePath(), error)) return false;
    for (const QString& left : leftovers)
        if (!plat::mayReplace(left, error)) return false;
    const QString record = databaseJobPath();
    if (record.isEmpty()) {
        error = plat::pathFault(QStringLiteral("Cannot write"), databaseCfgLayout().dosPath());
        return false;
    }
    return plat::mayCreateIn(QFileInfo(record).absolutePath(), error) && plat::mayReplace(record, error);
}

// The job's last steps: the base's files, then its record. False with
// `error` naming what stays; the record then stays too, for the next run.
bool removeFilesAndRecord(const QString& name, QString& error) {
    QStringList reasons;
    QFileInfoList files;
    QStringList leftovers;
    if (!baseFiles(name, files, error, &leftovers)) return false;
    for (const QFileInfo& fi : files) {
        QString why;
        if (!plat::removeFile(fi.absoluteFilePath(), why)) reasons << why;
    }
    // What a pack or an append of ours left, unless a running one holds it.
    for (const QString& left : leftovers) {
        QString why;
        if (!plat::removeTemporary(left, why)) reasons << why;
    }
    if (!reasons.isEmpty()) {
        error = reasons.join(QStringLiteral("; "));
        return false;
    }
    return plat::removeFile(databaseJobPath(), error);
}

}  // namespace

QString databaseJobPath() {
    const QString host = plat::hostPath(databaseCfgLayout().dosPath());
    return host.isEmpty() ? QString() : QFileInfo(host).absolutePath() + QStringLiteral("/DATABASE.JOB");
}

bool finishDatabaseDeletion(QString& error) {
    auto fail = [&](const QString& why) {
        error = why;
        logFailure("FinishDatabaseDeletion", why);
        return false;
    };
    // The step's own change of DATABASE.CFG, cut short, goes the way of the
    // deletion: taken back unless the deletion went through.
    const QString cfgHost = plat::hostPath(databaseCfgLayout().dosPath());
    auto recordChange = [&](bool stands) {
        bool hadJob = false;
        QString why;
        return forms::finishRecordJob(cfgHost, {}, {}, hadJob, why, stands) || fail(why);
    };
    const QString record = databaseJobPath();
    if (record.isEmpty()) return recordChange(false);
    const plat::PathState state = plat::pathState(record);
    if (state.missing()) return recordChange(false);
    if (state.unusable()) return fail(plat::unreadableText(state.reason, record));
    QByteArray bytes;
    if (!plat::readWholeFile(record, bytes, error)) return fail(plat::unreadableText(error, record));
    const QString name = jobName(bytes);
    if (name.isEmpty())
        return fail(plat::fileFault(QStringLiteral("Cannot read the unfinished database deletion in"), record,
                                    QStringLiteral("it names no database file")));
    // The record of the database goes first: while a database of that file
    // name is still listed, the deletion had not begun and its files stay.
    const forms::RecordListFile file(databaseCfgLayout());
    QList<QByteArray> images;
    QString why;
    if (file.state(why) == BoardFile::Unreadable || !file.readAll(images, why)) return fail(why);
    bool listed = false;
    for (const QByteArray& image : images)
        listed = listed || rec::decodeRecord<DatabaseCfg>(image).DbFilename.trimmed().toUpper() == name;
    if (!recordChange(!listed)) return false;
    if (listed) {
        if (!plat::removeFile(record, why)) return fail(why);
        return true;
    }
    if (!judgeFiles(name, why) || !removeFilesAndRecord(name, why)) return fail(why);
    return true;
}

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
    // Deleting a database with its files is one job: judged whole first, its
    // record <main>\DATABASE.JOB ("DELETE <name>") written before the
    // database's record goes, the files removed after it, the job record
    // last. Cut short, the next opening of the list or the server's start
    // finishes it (finishDatabaseDeletion).
    r.side.judge = [files](const forms::RecordListSetup::SideFiles::Step&, QString& error) {
        if (files->name.isEmpty()) return true;
        if (!finishDatabaseDeletion(error) || !judgeFiles(files->name, error)) return false;
        return plat::writeFileAtomic(databaseJobPath(), plat::toCp1252(jobText(files->name)), error);
    };
    r.side.removed = [files](const QList<int>&, QString& refused) {
        const QString name = std::exchange(files->name, QString());
        if (name.isEmpty()) return true;
        // From here the deletion goes through: a run cut short while the
        // files go is finished, never taken back to a record without them.
        QString error;
        if (!forms::RecordJob::markStands(plat::hostPath(databaseCfgLayout().dosPath()), refused)) return false;
        // The database's record is gone for good now: what stays of its
        // files is told, and the next opening removes it.
        if (!removeFilesAndRecord(name, error)) {
            logFailure("cmdDelete_Click", QStringLiteral("Could not delete ") + error);
            ui::message(nullptr, kDeleteTitle,
                        QStringLiteral("The database was deleted, but not all of its files:\r\n") + error +
                            QStringLiteral("\r\nThe next opening of the list deletes them."),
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
        pending->name.clear();
        if (!ui::question(&form, kDeleteTitle, QStringLiteral("Are you sure you want to delete this database?")))
            return false;
        pending->name = filesToDelete(form, row);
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
    // A deletion a kill cut short is finished before the list is read.
    if (!finishDatabaseDeletion(error)) {
        ui::error(owner, kDeleteTitle, error);
        return;
    }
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
