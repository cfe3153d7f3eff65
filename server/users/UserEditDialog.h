#pragma once
// The edit dialog of one user: record n of <dat>\USERFILE.DAT and the user's
// entry in USERFILE.IDX. The opener sets RecordNumber to the user number (or
// passes the number), shows the dialog modally and looks at the files again
// once it has closed; nothing else passes either way.
//
// OK reads the record afresh and puts the dialog's values into it, so the
// members the dialog does not show keep what the board's nodes wrote in the
// meantime. A value that its field cannot store (a text longer than its
// member, however it reached the box) is refused with the field's reason,
// the focus in its box, and nothing is written. A record that could not be
// read is never written: after a failed load the dialog offers no OK and
// closes as soon as it is shown. A user number outside 1 to 32767 or past
// the end of USERFILE.DAT is refused the same way, with a box that says so:
// the file never grows here. A save the system refuses (USERFILE.DAT
// immutable, or read-only to the account) keeps the window open with the
// sysop's values, its box naming the file and the reason, as in every other
// editor.
#include <QDialog>
#include <array>
#include <memory>

#include "server/forms/FieldForm.h"

#include "shared/RecordsStatus.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

class zelkusereditoredit : public QDialog {
    Q_OBJECT
public:
    // The user of RecordNumber.
    explicit zelkusereditoredit(QWidget* parent = nullptr);
    // The given user (1-based).
    explicit zelkusereditoredit(qint32 userNumber, QWidget* parent = nullptr);
    ~zelkusereditoredit() override;

    qint32 userNumber() const { return userNumber_; }
    // False when the user could not be loaded; the dialog then closes at once.
    bool loaded() const { return loaded_; }

protected:
    void showEvent(QShowEvent* e) override;

private slots:
    void cmdOk_Click();
    void quickvalidate_Click(int index);
    void updateAge();
    void updateRatio();

private:
    void buildForm();
    void Form_Load();
    void FillCombos();
    bool LoadUser(qint32 n);
    void loadFailed(const QString& text, const QString& procedure, const QString& why);
    // The box of a refused save (`headline` its first line, by default
    // "Error saving user n; it was not saved."); the window stays open.
    void saveFailed(const QString& why, const QString& headline = {});

    qint32 userNumber_ = 0;
    User original_;  // the record as read on load ("Reset to Original Values")
    bool loaded_ = false;
    std::unique_ptr<forms::FormSet<User>> fields_;  // the editable controls, one form per frame
    bool CloseRequested = false;

    // Editable controls, named like the record members they show.
    QLineEdit *handle = nullptr, *realname = nullptr, *address = nullptr, *accflags = nullptr, *securitylevel = nullptr,
              *maxtime = nullptr, *timeleft = nullptr, *uploadkb = nullptr, *downloadkb = nullptr, *bdaymonth = nullptr,
              *bdayday = nullptr, *bdayyear = nullptr;
    QComboBox* quickvalidate = nullptr;
    // Read-only values.
    QLabel *totalemails = nullptr, *totalposts = nullptr, *totaltime = nullptr, *totalcalls = nullptr,
           *videomode = nullptr, *pagebreak = nullptr, *filesuploaded = nullptr, *filesdownloaded = nullptr,
           *laston = nullptr, *lblUserAge = nullptr, *lblratiovalue = nullptr;
    QGroupBox* fraUser = nullptr;
    QTabWidget* tbsOptions = nullptr;
    QPushButton *cmdOk = nullptr, *cmdCancel = nullptr;
};
