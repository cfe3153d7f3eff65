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
// name, a dot and an extension, in any case. The name is compared as it is,
// never used as a pattern.
// A db directory that is not there holds none; one that cannot be listed is
// an error (false, `error` naming it), never a base without files.
bool baseFiles(const QString& name, QFileInfoList& out, QString& error) {
    out.clear();
    switch (boardFolderState(boardDir(BoardDir::Db), error)) {
    case BoardFile::Missing: return true;
    case BoardFile::Unreadable: return false;
    case BoardFile::Present: break;
    }
    const QString dir = plat::hostPath(boardDir(BoardDir::Db));
    const QString prefix = name + QLatin1Char('.');
    // The name, a dot and an extension: a sysop's copy named further
    // (NAME.DAT.bak) is no file of the base and stays.
    for (const QFileInfo& fi : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        if (fi.fileName().size() > prefix.size() && fi.fileName().startsWith(prefix, Qt::CaseInsensitive) &&
            !fi.fileName().mid(prefix.size()).contains(QLatin1Char('.')))
            out << fi;
    return true;
}

// What the sysop decided about the files of the database being deleted:
// the base name whose files go once its record is gone, or nothing.
struct PendingFiles {
    QString name;
};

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

// Removes the base's files; what cannot be removed is logged and shown.
void deleteBaseFiles(const QString& name) {
    QStringList failed, reasons;
    QFileInfoList files;
    QString error;
    if (!baseFiles(name, files, error)) {
        failed << plat::shownPath(boardDir(BoardDir::Db));
        reasons << error;
    }
    for (const QFileInfo& fi : files) {
        QString why;
        if (plat::removeFile(fi.absoluteFilePath(), why)) continue;
        failed << fi.fileName();
        reasons << why;
    }
    if (failed.isEmpty()) return;
    ErrorLog(QStringLiteral("cmdDelete_Click"), ProgramVersion, kForm,
             QStringLiteral("Could not delete ") + reasons.join(QStringLiteral("; ")));
    ui::message(nullptr, kDeleteTitle,
                QStringLiteral("These files of the database could not be deleted:\r\n") + failed.join(QStringLiteral("\r\n")),
                ui::Icon::Warning);
}

}  // namespace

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
    d.records.file = databaseCfgLayout();
    d.records.belongs = [letter](const QByteArray& img) {
        return rec::decodeRecord<DatabaseCfg>(img).DbGroupId.trimmed().toUpper() == letter;
    };
    d.records.newRecord = forms::recordMaker<DatabaseCfg>([letter, kind = group.kindLetter()] {
        DatabaseCfg r = rec::freshRecord<DatabaseCfg>();
        r.DbFilename = QStringLiteral("NEWDB");
        r.DbDesc = QStringLiteral("New Unconfigured Database");
        r.DbGroupId = letter;
        r.DbKind = kind;
        return r;
    });
    d.records.lineText = forms::recordLine<DatabaseCfg>(databaseLine);
    d.records.removeEmptyOnClose = false;  // the board expects the file
    auto pending = std::make_shared<PendingFiles>();
    d.records.side.removed = [pending](const QList<int>&, QString&) {
        const QString name = std::exchange(pending->name, QString());
        if (!name.isEmpty()) deleteBaseFiles(name);
        return true;
    };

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
