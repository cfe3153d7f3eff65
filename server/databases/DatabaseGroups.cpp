// zelkdatabase and zelkdatabasegroupedit: the groups of one kind.
#include <algorithm>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <memory>
#include <utility>

#include "server/core/ServerGlobals.h"
#include "server/databases/DatabaseEditors.h"
#include "server/databases/DatabaseJobs.h"
#include "platform/AtomicFile.h"
#include "platform/PathState.h"
#include <QFileInfo>
#include "shared/ui/DialogFit.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/ui/Ui.h"

namespace databases {

namespace {

const QString kCaption = QStringLiteral("ZELK - Database Configuration");

QString kindOfGroup(const DbGroupCfg& g) { return g.DbKind.trimmed().toUpper(); }

// Every group of the file; false when it cannot be read.
bool readGroups(QList<DbGroupCfg>& groups, QString& error) {
    groups.clear();
    QList<QByteArray> images;
    if (!forms::RecordListFile(dbGroupCfgLayout()).readAll(images, error)) return false;
    for (const QByteArray& img : images) groups << rec::decodeRecord<DbGroupCfg>(img);
    return true;
}

QStringList lettersInUse(const QList<DbGroupCfg>& groups) {
    QStringList out;
    for (const DbGroupCfg& g : groups) out << g.DbTopic.trimmed().toUpper();
    return out;
}

QString letterOf(const QByteArray& databaseImage) {
    return rec::decodeRecord<DatabaseCfg>(databaseImage).DbGroupId.trimmed().toUpper();
}

// The letters a new group may not take: those of the groups, and those
// still carried by databases (a deleted group's databases stay in
// DATABASE.CFG until the sort, which would file them under a new group of
// their letter). A file that cannot be read adds nothing; the write that
// follows fails on it.
QStringList lettersTaken() {
    QList<DbGroupCfg> groups;
    QString error;
    readGroups(groups, error);
    QStringList taken = lettersInUse(groups);
    QList<QByteArray> databases;
    if (forms::RecordListFile(databaseCfgLayout()).readAll(databases, error))
        for (const QByteArray& img : databases) taken << letterOf(img);
    return taken;
}

// The databases of a deleted group's letter go with it, unless another
// group (of any kind) still carries the letter: then they are that group's.
// The groups that stay keep first and last numbers that match the records
// left. A DATABASE.CFG that is not a whole number of records is not
// rewritten.
bool removeGroupDatabases(const QString& letter, QString& error) {
    QList<DbGroupCfg> groups;
    if (!readGroups(groups, error)) return false;
    const forms::RecordListFile file(databaseCfgLayout());
    const qint64 size = file.size();
    if (size < 0) return true;
    if (size % file.length() != 0) {
        error = QStringLiteral("DATABASE.CFG is %1 bytes long, not a whole number of %2-byte records; the group's "
                               "databases could not be removed")
                    .arg(size)
                    .arg(file.length());
        return false;
    }
    QList<QByteArray> databases;
    if (!file.readAll(databases, error)) return false;
    const bool goes = !letter.isEmpty() && !lettersInUse(groups).contains(letter);
    QList<int> newNumber;
    QList<QByteArray> kept;
    for (const QByteArray& img : databases) {
        if (goes && letterOf(img) == letter) {
            newNumber << 0;
            continue;
        }
        kept << img;
        newNumber << int(kept.size());
    }
    if (kept.size() != databases.size() && !file.replaceAll(kept, error)) return false;
    return carryRanges(newNumber, error);
}

}  // namespace

DatabaseKind kindOf(const QString& word) {
    const QString w = word.trimmed().toLower();
    if (w == QLatin1String("file")) return {QStringLiteral("F"), QStringLiteral("File")};
    if (w == QLatin1String("custom")) return {QStringLiteral("O"), QStringLiteral("Custom")};
    return {QStringLiteral("M"), QStringLiteral("Message")};
}

std::optional<QChar> nextGroupLetter(const QStringList& lettersInUse) {
    ushort highest = 0;
    for (const QString& l : lettersInUse) {
        const QString letter = l.trimmed().toUpper();
        if (letter.size() == 1) highest = std::max<ushort>(highest, letter[0].unicode());
    }
    // A gap a deleted group left is not filled: the letter after the
    // highest one in use.
    if (highest < 'A') return QChar(QLatin1Char('A'));
    if (highest < 'Z') return QChar(char16_t(highest + 1));
    // Past Z the first free letter, never a second Z, whose group would
    // share the first one's databases.
    for (char c = 'A'; c <= 'Z'; ++c)
        if (!lettersInUse.contains(QString(QLatin1Char(c)), Qt::CaseInsensitive)) return QChar(QLatin1Char(c));
    return std::nullopt;
}

QString groupLine(const DbGroupCfg& g) {
    return g.DbTopic.trimmed().toUpper().leftJustified(1, QLatin1Char(' '), true) + QStringLiteral(" - ") +
           g.DbDesc.trimmed();
}

forms::RecordEditor databaseGroupsEditor(const DatabaseKind& kind) {
    forms::RecordEditor d;
    d.records.file = dbGroupCfgLayout();
    d.records.belongs = [k = kind.letter](const QByteArray& img) {
        return kindOfGroup(rec::decodeRecord<DbGroupCfg>(img)) == k;
    };
    d.records.newRecord = forms::recordMaker<DbGroupCfg>([k = kind.letter] {
        DbGroupCfg g = rec::freshRecord<DbGroupCfg>();
        g.DbKind = k;
        g.DbTopic = QString(nextGroupLetter(lettersTaken()).value_or(QLatin1Char('Z')));
        g.DbDesc = QStringLiteral("New Topic");
        g.DbFirstDb = 1;
        g.DbLastDb = 1;
        return g;
    });
    d.records.lineText = forms::recordLine<DbGroupCfg>(groupLine);
    d.records.removeEmptyOnClose = false;  // the board expects the file
    // The letter of the group being deleted, from the question to the pack.
    auto deleting = std::make_shared<QString>();
    // A group deleted with its databases is one job of both files: the
    // store keeps DBGROUP.CFG and, through `touched`, DATABASE.CFG before the
    // first change, and the next opening of a database list or the server's
    // start puts both back when it was cut short (finishDatabaseJobs).
    d.records.side.judge = [](const forms::RecordListSetup::SideFiles::Step&, QString& error) {
        if (!finishDatabaseJobs(error)) return false;
        const QString databases = databaseCfgHost();
        return databases.isEmpty() || plat::pathState(databases).missing() || plat::mayReplace(databases, error);
    };
    d.records.side.partners = [] {
        const QString other = databaseCfgHost();
        return other.isEmpty() ? QStringList{} : QStringList{other};
    };
    d.records.side.removed = [deleting](const QList<int>&, QString& error) {
        return removeGroupDatabases(std::exchange(*deleting, QString()), error);
    };

    forms::ListFormSetup& f = d.form;
    f.formName = QStringLiteral("zelkdatabase");
    f.caption = kCaption;
    f.frameName = QStringLiteral("fraDatabase");
    f.listName = QStringLiteral("lstDatabase");
    f.title = kind.name + QStringLiteral(" Database Groups");
    f.loaderName = QStringLiteral("LoadGroups");
    f.itemWord = QStringLiteral("group");
    f.limit = 200;
    f.move = false;
    f.openEditor = [kind](QWidget* owner) {
        zelkdatabasegroupedit dlg(kind, owner);
        dlg.exec();
    };
    f.buttons.push_back({QStringLiteral("cmdSelect"), QStringLiteral("Select"), QStringLiteral("Select the current group."),
                         [](const forms::ListEditForm& form) { return form.list()->count() > 0; },
                         [](forms::ListEditForm& form) {
                             const int row = form.selectedRow();
                             if (row < 0) return;
                             const qint16 keptRecord = RecordNumber;
                             const QString keptParameter = DialogParameter;
                             RecordNumber = qint16(form.entryNumber(row));
                             showDatabaseList(&form, RecordNumber);
                             RecordNumber = keptRecord;
                             DialogParameter = keptParameter;
                         }});
    f.doubleClick = [](forms::ListEditForm& form) { form.press(QStringLiteral("cmdSelect")); };
    f.mayInsert = [](forms::ListEditForm& form) {
        QList<DbGroupCfg> groups;
        QString error;
        if (!readGroups(groups, error) || nextGroupLetter(lettersTaken())) return true;
        ui::message(&form, kCaption,
                    QStringLiteral("Every group letter from A to Z is in use already.\r\n"
                                   "Delete a group, or give it another letter, before you insert a new one."),
                    ui::Icon::Information);
        return false;
    };
    f.mayDelete = [deleting](forms::ListEditForm& form, int row) {
        deleting->clear();
        if (ui::message(&form, QStringLiteral("ZELK - Delete Database Group"),
                        QStringLiteral("All databases contained in this group will be deleted as well!\r\n"
                                       "Are you sure you want to delete this group?"),
                        ui::Icon::Question, ui::Buttons::YesNo, ui::Answer::Yes) != ui::Answer::Yes)
            return false;
        QByteArray image;
        QString error;
        if (forms::RecordListFile(dbGroupCfgLayout()).get(form.entryNumber(row), image, error))
            *deleting = rec::decodeRecord<DbGroupCfg>(image).DbTopic.trimmed().toUpper();
        return true;
    };
    return d;
}

void showDatabaseGroups(QWidget* owner, const QString& kindWord) {
    QString error;
    // A job of the database configuration a kill cut short is finished
    // before the groups are read.
    QString refused;
    if (!finishDatabaseJobs(error, &refused)) {
        ui::error(owner, kCaption, error);
        return;
    }
    if (!refused.isEmpty()) ui::message(owner, kCaption, refused, ui::Icon::Warning);
    if (!forms::RecordListFile(databaseCfgLayout()).create(error))
        ErrorLog(QStringLiteral("Form_Load"), ProgramVersion, QStringLiteral("zelkdatabase"), error);
    auto form = forms::makeListForm(databaseGroupsEditor(kindOf(kindWord)), owner);
    if (auto* edit = form->findChild<QPushButton*>(QStringLiteral("cmdEdit")))
        edit->setToolTip(QStringLiteral("Edit the current group's properties."));
    form->exec();
}

// --- the group dialog -------------------------------------------------------

namespace {

std::vector<forms::FieldRow<DbGroupCfg>> groupRows() {
    // The group is its letter: the first one typed, upper-cased; nothing
    // typed leaves a blank.
    forms::FieldRow<DbGroupCfg> topic =
        forms::upperRow(QStringLiteral("DbTopic"), &DbGroupCfg::DbTopic, QStringLiteral("DB Group:"),
                        QStringLiteral("The group's topic identifier."), 0, forms::Keys::Letters)
            .holding(0)
            .labelled(QStringLiteral("lblDbTopic"));
    topic.get = [](const DbGroupCfg& g) { return g.DbTopic.trimmed().toUpper(); };
    topic.set = [](DbGroupCfg& g, const QString& v) {
        const QString typed = v.trimmed().toUpper();
        g.DbTopic = typed.isEmpty() ? QStringLiteral(" ") : typed.left(1);
    };
    forms::FieldRow<DbGroupCfg> desc =
        forms::textRow(QStringLiteral("DbDesc"), &DbGroupCfg::DbDesc, QStringLiteral("Description:"),
                       QStringLiteral("Enter the name for the database group."), 65)
            .showing(40)
            .labelled(QStringLiteral("lblDbDesc"));
    desc.get = [](const DbGroupCfg& g) { return g.DbDesc.trimmed(); };
    desc.set = [](DbGroupCfg& g, const QString& v) { g.DbDesc = v.trimmed(); };
    return {topic, desc};
}

}  // namespace

zelkdatabasegroupedit::zelkdatabasegroupedit(const DatabaseKind& kind, QWidget* parent)
    : forms::TableRecordDialog<DbGroupCfg>({{.formName = QStringLiteral("zelkdatabasegroupedit"),
                                             .caption = QStringLiteral("ZELK - Database Configuration - Groups"),
                                             .frameName = QStringLiteral("fraGroup"),
                                             .frameWord = QStringLiteral("Group "),
                                             .itemWord = QStringLiteral("group")},
                                            dbGroupCfgLayout()},
                                           groupRows(), parent, 0),
      kind_(kind) {
    DbTopic = form().control<QLineEdit>(QStringLiteral("DbTopic"));
    formLoad();
    // "Group p / t": the place among the groups of the kind.
    QList<QByteArray> images;
    QString error;
    if (file().readAll(images, error)) {
        int p = 0, t = 0;
        for (int i = 0; i < images.size(); ++i) {
            if (kindOfGroup(rec::decodeRecord<DbGroupCfg>(images[i])) != kind_.letter) continue;
            ++t;
            if (i + 1 <= RecordNumber) ++p;
        }
        frame()->setTitle(QStringLiteral("Group %1 / %2").arg(p).arg(t));
    }
    fit::fitTitle(this);
}

bool zelkdatabasegroupedit::display(const DbGroupCfg& r, QString& error) {
    const int n = file().count();
    if (n > 0 && (RecordNumber < 1 || RecordNumber > n)) {
        error = QStringLiteral("Bad record number");
        return false;
    }
    read_ = r;
    return TableRecordDialog::display(r, error);
}

bool zelkdatabasegroupedit::collect(DbGroupCfg& r) {
    // The members the dialog does not show are kept as read.
    r = read_;
    return TableRecordDialog::collect(r);
}

bool zelkdatabasegroupedit::check(DbGroupCfg& r) {
    const QString letter = r.DbTopic;
    // A letter taken from another group would tie that group's databases to
    // this one as well; a letter the group already had is left alone.
    if (letter.trimmed() == read_.DbTopic.trimmed().toUpper() || letter.trimmed().isEmpty()) return true;
    QList<DbGroupCfg> groups;
    QString error;
    if (!readGroups(groups, error)) return true;
    for (int i = 0; i < groups.size(); ++i) {
        if (i + 1 == RecordNumber || groups[i].DbTopic.trimmed().toUpper() != letter) continue;
        ui::message(this, dialogSetup().caption,
                    QStringLiteral("Another group already uses the letter %1.\r\nPlease choose another letter.")
                        .arg(letter),
                    ui::Icon::Warning);
        DbTopic->setFocus();
        DbTopic->selectAll();
        return false;
    }
    return true;
}

}  // namespace databases
