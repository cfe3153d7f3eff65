#pragma once
// The sysop's window over every slot of <dat>\USERFILE.DAT: one line per
// slot (number, handle, security level, last call or "(AVAILABLE)") in a
// list view over a model that holds only what the lines show, so a file of
// 32,760 users opens at once. Insert appends a fresh slot, Edit opens the
// user edit dialog, Delete frees a slot and purges the user's mail and files,
// Compress drops the free slots at the end of the file. Users are never
// renumbered.
//
// Busy is set from the start of the load and of every command until the
// list has been read again; meanwhile the commands do nothing and the window
// will not close. CloseRequested is set when the list cannot be read; the
// window then closes as soon as it is shown.
#include <QAbstractListModel>
#include <QByteArray>
#include <QDialog>
#include <functional>

class QGroupBox;
class QListView;
class QPushButton;

namespace users {

struct JobOutcome;

// Insert is refused once the list holds this many slots.
constexpr int kMaxSlots = 32760;

// The record of a new slot: every member at its default (a free slot).
QByteArray newUserImage();

// The lines of the list: what they show of each slot, read from the file.
class UserListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    // Collects the slots of a run of whole user records; publish() shows
    // what was collected since the last one in place of the lines before.
    void append(const char* records, qint64 count);
    void publish();
    void discard() { pending_.clear(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QString line(int row) const;
    qint16 level(int row) const;

private:
    static constexpr int kSlot = 48;  // handle 40, level 2, date 6
    QByteArray pending_;
    QByteArray slots_;
    int rows_ = 0;
    int width_ = 1;
};

// Opens the user edit dialog for the user modally and returns when it has
// closed. Tests put their own in; an empty one puts the dialog back.
using UserEditorOpener = std::function<void(QWidget* owner, qint32 user)>;
void setUserEditorOpener(UserEditorOpener opener);

}  // namespace users

class zelkusereditor : public QDialog {
    Q_OBJECT
public:
    explicit zelkusereditor(QWidget* parent = nullptr);

    bool busy() const { return Busy; }
    bool closeRequested() const { return CloseRequested; }
    int count() const;
    // The selected row (current rows follow the selection); -1 when none.
    int currentRow() const;
    void select(int row);
    QString line(int row) const;
    QListView* list() const { return lstUsers; }
    QGroupBox* frame() const { return fraUsers; }

    void done(int r) override;

public slots:
    void cmdInsert_Click();
    void cmdEdit_Click();
    void cmdDelete_Click();
    void cmdCompress_Click();
    void cmdCancel_Click();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void Form_Load();
    bool LoadUsers();
    void loadFailed(const QString& why);
    // A change that did not go through: one error-log line and the box.
    void changeFailed(const QString& procedure, const QString& why);
    // The box for a deletion or insertion that did not go through.
    void jobReport(const users::JobOutcome& outcome);
    template <class F> void trapped(const char* procedure, F&& step);

    bool Busy = false;
    bool CloseRequested = false;
    users::UserListModel* model_ = nullptr;
    QGroupBox* fraUsers = nullptr;
    QListView* lstUsers = nullptr;
    QPushButton *cmdInsert = nullptr, *cmdEdit = nullptr, *cmdDelete = nullptr, *cmdCompress = nullptr,
                *cmdCancel = nullptr;
};
