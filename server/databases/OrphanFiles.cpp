#include "server/databases/OrphanFiles.h"

#include <utility>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QHash>
#include <QSet>
#include <QVBoxLayout>

#include "platform/AtomicFile.h"
#include "platform/DosPath.h"
#include "platform/PathState.h"
#include "server/core/ServerGlobals.h"
#include "server/databases/DatabaseRun.h"
#include "server/forms/ConfigDialog.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/EventPacer.h"
#include "shared/Globals.h"
#include "shared/RecordsDatabase.h"
#include "shared/Trap.h"
#include "shared/ui/Ui.h"

namespace {

const QString kTitle = QStringLiteral("ZELK - Check for DB Orphans");

QString dbHost() { return plat::hostPath(boardDir(BoardDir::Db).trimmed()); }

// The database file names of DATABASE.CFG, read whole as the sort reads it:
// a file that cannot be read, that ends in a record cut short or holds a
// record the board does not write (a control byte in a name) names no
// orphan, since a base it lists would pass for one.
bool databaseNames(QStringList& names, dbrun::WholeRefusal& refusal) {
    QByteArray bytes;
    bool existed = false;
    if (!dbrun::readWholeRecords<DatabaseCfg>(databaseCfgLayout().dosPath(), QStringLiteral("DATABASE.CFG"),
                                              databaseCfgFault, bytes, existed, refusal))
        return false;
    rec::eachRecordIn<DatabaseCfg>(bytes, [&](const DatabaseCfg& d, const char*, qint64) {
        names << d.DbFilename;
        return true;
    });
    return true;
}

// A host path in a text as the board names it.
QString shownText(QString text, const QString& host) { return text.replace(host, plat::boardPath(host)); }

}  // namespace

QStringList findOrphans(const QStringList& files, const QStringList& databases) {
    static const QSet<QString> kExtensions = {QStringLiteral("BIN"), QStringLiteral("DAT"), QStringLiteral("QSC"),
                                              kDbLinkExtension};
    QSet<QString> configured;
    for (const QString& d : databases) configured.insert(d.trimmed().toUpper());
    QStringList out;
    for (const QString& f : files) {
        // The name as it is on disk (a blank before it too), upper-cased:
        // what Delete looks for.
        const QString name = f.toUpper();
        const QString trimmed = name.trimmed();
        if (!trimmed.contains(QLatin1Char('.'))) continue;
        const QString base = trimmed.left(trimmed.size() - 4).trimmed();
        const QString ext = trimmed.right(3).trimmed();
        if (isBuiltInBase(base) || !kExtensions.contains(ext) || configured.contains(base)) continue;
        out << name;
    }
    return out;
}

zelkorphanfiles::zelkorphanfiles(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("zelkorphanfiles"));
    setWindowTitle(kTitle);

    fraDb = new QGroupBox(this);
    fraDb->setObjectName(QStringLiteral("fraDb"));
    flbDb = new QListWidget(fraDb);
    flbDb->setObjectName(QStringLiteral("flbDb"));
    flbDb->setToolTip(QStringLiteral("The list of files in your database directory."));
    (new QVBoxLayout(fraDb))->addWidget(flbDb);

    fraOrphans = new QGroupBox(this);
    fraOrphans->setObjectName(QStringLiteral("fraOrphans"));
    lstOrphans = new QListWidget(fraOrphans);
    lstOrphans->setObjectName(QStringLiteral("lstOrphans"));
    lstOrphans->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstOrphans->setToolTip(QStringLiteral("The files found that do not belong to any database entry."));
    lstOrphans->setContextMenuPolicy(Qt::CustomContextMenu);
    (new QVBoxLayout(fraOrphans))->addWidget(lstOrphans);

    const auto button = [this](const char* name, const char* caption, const char* tip) {
        return forms::plainButton(this, QLatin1String(name), QLatin1String(caption), QLatin1String(tip));
    };
    cmdCheck = button("cmdCheck", "Check", "Check for orphaned files.");
    cmdDelete = button("cmdDelete", "Delete Orphan Files", "Delete the selected orphaned files.");
    cmdCancel = button("cmdCancel", "Close", "Close this window.");

    mnuSelect = new QMenu(QStringLiteral("Select"), this);
    mnuSelect->setObjectName(QStringLiteral("mnuSelect"));
    mnuSelectAll = mnuSelect->addAction(QStringLiteral("Select All"));
    mnuSelectAll->setObjectName(QStringLiteral("mnuSelectAll"));
    mnuSelectNone = mnuSelect->addAction(QStringLiteral("Select None"));
    mnuSelectNone->setObjectName(QStringLiteral("mnuSelectNone"));

    auto* lists = new QHBoxLayout;
    lists->addWidget(fraDb);
    lists->addWidget(fraOrphans);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdCheck);
    buttons->addWidget(cmdDelete);
    buttons->addStretch();
    buttons->addWidget(cmdCancel);
    auto* all = new QVBoxLayout(this);
    all->addLayout(lists);
    all->addLayout(buttons);

    forms::onClick(cmdCheck, this, &zelkorphanfiles::cmdCheck_Click);
    forms::onClick(cmdDelete, this, &zelkorphanfiles::cmdDelete_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    forms::onSignal(mnuSelectAll, &QAction::triggered, this, QStringLiteral("mnuSelectAll_Click"),
                  [this] { selectAll(true); });
    forms::onSignal(mnuSelectNone, &QAction::triggered, this, QStringLiteral("mnuSelectNone_Click"),
                  [this] { selectAll(false); });
    connect(lstOrphans, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { showSelectMenu(at); });
    connect(lstOrphans, &QListWidget::itemSelectionChanged, this,
            [this] { cmdDelete->setEnabled(!lstOrphans->selectedItems().isEmpty()); });

    forms::guarded(QStringLiteral("Form_Load"), objectName(), [this] {
        CreateFile(dbGroupCfgLayout().dosPath());
        CreateFile(databaseCfgLayout().dosPath());
        refreshFiles();
    });
    lstOrphans->clear();
    showOrphanCount();
    cmdDelete->setEnabled(false);
}

void zelkorphanfiles::refreshFiles() {
    flbDb->clear();
    const QString host = dbHost();
    if (!host.isEmpty()) {
        QDir dir(host);
        dir.setNameFilters({QStringLiteral("*.dat"), QStringLiteral("*.bin"), QStringLiteral("*.net"), QStringLiteral("*.qsc")});
        dir.setFilter(QDir::Files | QDir::Hidden | QDir::System);
        dir.setSorting(QDir::Name | QDir::IgnoreCase);
        flbDb->addItems(dir.entryList());
    }
    fraDb->setTitle(QStringLiteral("DB Files (%1)").arg(flbDb->count()));
}

void zelkorphanfiles::showOrphanCount() { fraOrphans->setTitle(QStringLiteral("Orphans (%1)").arg(lstOrphans->count())); }

void zelkorphanfiles::cmdCheck_Click() {
    cmdCheck->setEnabled(false);
    cmdDelete->setEnabled(false);
    cmdCancel->setEnabled(false);
    lstOrphans->clear();
    showOrphanCount();
    QStringList dbs;
    dbrun::WholeRefusal refusal;
    const bool read = databaseNames(dbs, refusal);
    if (!read) {
        ErrorLog(QStringLiteral("cmdCheck_Click"), ProgramVersion, objectName(),
                 refusal.logged + QStringLiteral("; no file was listed as an orphan"));
        ui::message(this, kTitle,
                    QStringLiteral("Cannot check for orphaned files.\r\n") + refusal.told +
                        QStringLiteral(" No file is listed, so nothing can be deleted."),
                    ui::Icon::Warning);
    }
    QStringList files;
    for (int i = 0; i < flbDb->count(); ++i) files << flbDb->item(i)->text();
    if (read) {
        EventPacer pacer;
        const QStringList orphans = findOrphans(files, dbs);
        lstOrphans->setUpdatesEnabled(false);
        for (const QString& o : orphans) {
            lstOrphans->addItem(o);
            pacer.tick();
        }
        lstOrphans->setUpdatesEnabled(true);
        showOrphanCount();
    }
    if (flbDb->count() > 0) flbDb->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    if (lstOrphans->count() > 0) {
        if (dbs.isEmpty()) {
            // Every database file would be an orphan: nothing is selected, so
            // that one click cannot delete every base of a board whose
            // configuration is missing.
            lstOrphans->setCurrentRow(0, QItemSelectionModel::NoUpdate);
            ui::message(this, kTitle,
                        QStringLiteral("DATABASE.CFG holds no databases, so every database file is listed.\r\n"
                                       "Check the database configuration before deleting any of them."),
                        ui::Icon::Warning);
        } else {
            selectAll(true);
        }
    }
    cmdDelete->setEnabled(!lstOrphans->selectedItems().isEmpty());
    cmdCheck->setEnabled(true);
    cmdCancel->setEnabled(true);
}

void zelkorphanfiles::cmdDelete_Click() {
    const QList<QListWidgetItem*> selected = lstOrphans->selectedItems();
    if (lstOrphans->count() == 0 || selected.isEmpty()) return;
    if (!ui::question(this, kTitle,
                      QStringLiteral("Delete the %1 selected orphan file(s)?").arg(selected.size()), ui::Answer::No))
        return;
    // The files of the folder by upper-cased name, as the board finds them.
    const QString host = dbHost();
    QHash<QString, QString> onDisk;
    if (!host.isEmpty())
        for (const QString& f : QDir(host).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            onDisk.insert(f.toUpper(), f);
    QStringList failures;
    EventPacer pacer;
    QList<QListWidgetItem*> keep, gone;
    for (int i = 0; i < lstOrphans->count(); ++i) {
        QListWidgetItem* item = lstOrphans->item(i);
        if (!item->isSelected()) continue;
        const QString name = item->text().toUpper();
        const auto found = onDisk.constFind(name);
        if (found == onDisk.cend()) {
            gone << item;  // already gone: taken off the list without a word
            continue;
        }
        const QString file = host + QLatin1Char('/') + *found;
        QString refused;
        const plat::PathState state = plat::pathState(file);
        const QFileInfo link(file);
        const bool dangling = link.isSymLink() && state.kind == plat::PathKind::Unknown &&
                              plat::pathState(link.symLinkTarget()).missing();
        if (!dangling && (state.missing() || (state.file() && plat::removeFile(file, refused)))) {
            gone << item;
        } else {
            // Each line names the file once, as the board names it; a link's
            // target only where the board has a name for it (below one of
            // its drives), never as the host's path.
            const QString shown = plat::boardPath(file);
            const QString target = plat::boardPath(link.symLinkTarget());
            const QString said =
                dangling ? shown + QStringLiteral(": it is a link to %1, which is not there")
                                       .arg(target.startsWith(QLatin1Char('/'))
                                                ? QStringLiteral("a file outside the board's drives")
                                                : target)
                : state.kind == plat::PathKind::Folder ? shown + QStringLiteral(": it is a folder")
                : state.file()                      ? shownText(refused, file)
                                                     : plat::unreadableText(state.reason, shown);
            failures << said;
            ErrorLog(QStringLiteral("cmdDelete_Click"), ProgramVersion, objectName(), said);
        }
        pacer.tick();
    }
    lstOrphans->setUpdatesEnabled(false);
    for (QListWidgetItem* item : gone) delete item;
    lstOrphans->setUpdatesEnabled(true);
    showOrphanCount();
    refreshFiles();
    selectAll(false);
    if (!failures.isEmpty())
        ui::error(this, kTitle, QStringLiteral("These files could not be deleted:\r\n") + failures.join(QStringLiteral("\r\n")));
}

void zelkorphanfiles::selectAll(bool on) {
    if (lstOrphans->count() == 0) return;
    if (on)
        lstOrphans->selectAll();
    else
        lstOrphans->clearSelection();
    lstOrphans->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    cmdDelete->setEnabled(on);
}

void zelkorphanfiles::showSelectMenu(const QPoint& at) {
    if (lstOrphans->count() == 0) return;
    mnuSelect->popup(lstOrphans->viewport()->mapToGlobal(at));
}

void showOrphanFiles(QWidget* owner) {
    DialogOpenScope open;
    zelkorphanfiles dialog(owner);
    dialog.exec();
}
