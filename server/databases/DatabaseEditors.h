#pragma once
// The sysop's editors of the database configuration, opened from the
// Settings menu for one kind of database:
//
// - zelkdatabase: the groups of the kind in DBGROUP.CFG (Select opens the
//   group's databases), with zelkdatabasegroupedit for one group;
// - zelkdatabaselist: the databases of one group in DATABASE.CFG (a
//   database belongs to the group whose letter it carries), with
//   zelkdatabaseedit for one database and zelkdatabaseglobaledit for all of
//   them at once;
// - zelkdatabasenet: a database's network links, the lines of
//   <db>\<FILE>.NET, with zelkdatabasenetedit for one link.
//
// New groups and databases go to the end of their files; the database sort
// and the link compilation that run when the editors close put them in
// order. What each window needs from the one that opened it comes as
// arguments; RecordNumber and DialogParameter are set as the board's windows
// expect and put back when a nested window has closed.
#include <QDialog>
#include <QListWidget>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>

#include "server/forms/EditorDescription.h"
#include "server/forms/FieldForm.h"
#include "server/forms/RecordEditDialog.h"
#include "server/forms/TextLineEditDialog.h"
#include "shared/RecordsDatabase.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace databases {

// A kind of database: its letter in both files and its name in captions.
struct DatabaseKind {
    QString letter;  // "M", "F" or "O"
    QString name;    // "Message", "File" or "Custom"
};
// The kind for the menu's word: "file", "custom", anything else message
// (trimmed, any case).
DatabaseKind kindOf(const QString& word);

// --- groups -------------------------------------------------------------------

// The letter Insert gives a new group: the one after the highest letter in
// `lettersInUse` (A when there is none; gaps are not filled) - the letters
// of the groups of every kind (a letter shared between kinds would move
// databases from one kind to the other) and those still carried by
// databases (a deleted group's databases would come back under the new
// group). Once Z is in use, the lowest of A to Z not in use; nullopt when
// every letter is taken.
std::optional<QChar> nextGroupLetter(const QStringList& lettersInUse);

// A group's list line after "n: ": its letter (a blank when it has none),
// " - " and its description.
QString groupLine(const DbGroupCfg& g);

// Deleting a group deletes the databases of its letter from DATABASE.CFG as
// well, unless another group still carries the letter; when they cannot be
// deleted the group stays too.
forms::RecordEditor databaseGroupsEditor(const DatabaseKind& kind);

// zelkdatabase for the kind named by `kindWord`, modally. Creates missing
// DBGROUP.CFG and DATABASE.CFG.
void showDatabaseGroups(QWidget* owner, const QString& kindWord);

class zelkdatabasegroupedit : public forms::TableRecordDialog<DbGroupCfg> {
public:
    // Group RecordNumber of DBGROUP.CFG, a group of `kind`.
    zelkdatabasegroupedit(const DatabaseKind& kind, QWidget* parent = nullptr);

    QLineEdit* DbTopic = nullptr;

protected:
    bool display(const DbGroupCfg& r, QString& error) override;
    bool collect(DbGroupCfg& r) override;
    bool check(DbGroupCfg& r) override;

private:
    DatabaseKind kind_;
    DbGroupCfg read_;
};

// --- databases of one group ---------------------------------------------------

// A group as the database windows get it: its record number in DBGROUP.CFG
// and the record as read when the list opened.
struct GroupRef {
    int record = 0;
    DbGroupCfg group;
    QString letter() const { return group.DbTopic.trimmed().toUpper(); }
    QString kindLetter() const { return group.DbKind.trimmed().toUpper(); }
};

// A database's list line after "n: ": file name, description, read and
// write levels, age limit, first access flag and "*" when it has links.
QString databaseLine(const DatabaseCfg& db);

forms::RecordEditor databaseListEditor(const GroupRef& group);

// The base whose files go with the database being deleted (the sysop's
// answer to "Do you want to delete the database files?"); empty: none.
struct FilesToDelete {
    QString name;
    int number = 0;      // its record number in DATABASE.CFG
    QByteArray image;    // and its record, for the job's record
};
// The database list's file side. Deleting a database is one job with the
// groups' numbers in DBGROUP.CFG; with its files, the base's files
// (<name>.<ext>, an extension of one to three characters: not a sysop's
// "GENERAL.DAT.bak") go once its record main\DATABASE.JOB stands
// (DatabaseJobs.h).
forms::RecordListSetup databaseRecords(const GroupRef& group, std::shared_ptr<FilesToDelete> files);

// zelkdatabaselist for group `groupRecord` of DBGROUP.CFG, modally. A group
// that cannot be read is reported and nothing opens.
void showDatabaseList(QWidget* owner, int groupRecord);
// Widens the database list to show a whole row, so that it needs no
// horizontal scroll bar.
void fitDatabaseRows(QListWidget* list);

// What the database list hands its edit dialog: the entry's place in the
// list, the number of entries, and the group.
struct DatabaseEditArgs {
    int position = 1;
    int count = 1;
    GroupRef group;
};

class zelkdatabaseedit : public forms::TableRecordDialog<DatabaseCfg> {
public:
    // Database RecordNumber of DATABASE.CFG.
    zelkdatabaseedit(DatabaseEditArgs args, QWidget* parent = nullptr);
    // The dialog's setup; the database list shares its caption, frame name
    // and item word.
    static forms::EditDialogSetup texts();

    QWidget* control(const QString& member);
    QPushButton* cmdDbNetConfig = nullptr;

protected:
    bool display(const DatabaseCfg& r, QString& error) override;
    bool collect(DatabaseCfg& r) override;
    bool check(DatabaseCfg& r) override;

private:
    bool fileKind() const { return args_.group.kindLetter() == QLatin1String("F"); }
    void cmdDbNetConfig_Click();

    DatabaseEditArgs args_;
    DatabaseCfg read_;
};

// The global edit's controls as its form collects them: a box's text or a
// list's entry by member.
struct GlobalValues {
    std::map<QString, QString> values;
};

// Sets chosen members of every database of a group at once.
class zelkdatabaseglobaledit : public QDialog {
    Q_OBJECT
public:
    zelkdatabaseglobaledit(GroupRef group, QWidget* parent = nullptr);
    ~zelkdatabaseglobaledit() override;

    QWidget* control(const QString& member) const;

public slots:
    void cmdOk_Click();

private:
    GroupRef group_;
    std::unique_ptr<forms::FieldForm<GlobalValues>> form_;
};

// --- network links ------------------------------------------------------------

// The row of link k (from 1) of `count`: k padded to the width of the count,
// ": ", the network number padded or cut to 3, a blank, the identifier.
QString linkRow(int k, int count, const QString& entry);

// The links list over <db>\<name>.NET of database `databaseRecord`.
forms::TextLineEditor databaseLinksEditor(const QString& name, int databaseRecord);

// zelkdatabasenet for database `databaseRecord` of DATABASE.CFG, modally. A
// record that cannot be read, or a file name that cannot name a file, is
// reported and logged and nothing opens.
void showDatabaseLinks(QWidget* owner, int databaseRecord);

// A link taken apart: the text before the first "=" and after it.
struct DatabaseLink {
    QString number;
    QString id;
};

class zelkdatabasenetedit : public forms::TableLineDialog<DatabaseLink> {
    Q_OBJECT
public:
    // Link RecordNumber of <db>\<name>.NET.
    zelkdatabasenetedit(const QString& name, QWidget* parent = nullptr);

protected:
    DatabaseLink parse(const QString& line) const override;
    bool compose(const DatabaseLink& fields, QString& line) override;
};

}  // namespace databases
