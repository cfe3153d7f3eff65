#pragma once
// zelkorphanfiles: the database files of the db directory (.DAT, .BIN, .QSC,
// .NET) that belong to no database of DATABASE.CFG, listed, and deleted when
// the sysop selects them and confirms. The built-in bases ONELINE, EMAIL,
// SNTEMAIL, UPLOADS and the base JUNK are never orphans.
#include <QDialog>
#include <QStringList>

class QGroupBox;
class QListWidget;
class QMenu;
class QAction;
class QPushButton;

class zelkorphanfiles : public QDialog {
    Q_OBJECT
public:
    explicit zelkorphanfiles(QWidget* owner = nullptr);

    QGroupBox* fraDb = nullptr;
    QListWidget* flbDb = nullptr;
    QGroupBox* fraOrphans = nullptr;
    QListWidget* lstOrphans = nullptr;
    QPushButton* cmdCheck = nullptr;
    QPushButton* cmdDelete = nullptr;
    QPushButton* cmdCancel = nullptr;
    QMenu* mnuSelect = nullptr;
    QAction* mnuSelectAll = nullptr;
    QAction* mnuSelectNone = nullptr;

    void cmdCheck_Click();
    // Asks first, naming the count; files that cannot be deleted stay listed
    // and are named in one message afterwards.
    void cmdDelete_Click();
    void mnuSelectAll_Click() { selectAll(true); }
    void mnuSelectNone_Click() { selectAll(false); }

private:
    void refreshFiles();
    void showOrphanCount();
    void selectAll(bool on);
    void showSelectMenu(const QPoint& at);
};

// The orphans among the given file names of the db directory (any case), in
// their order, upper-cased, for the databases named in `databases` (file
// names as stored).
QStringList findOrphans(const QStringList& files, const QStringList& databases);

// Tools "Check for &Orphaned Files": the dialog, modal, DialogOpen set.
void showOrphanFiles(QWidget* owner);
