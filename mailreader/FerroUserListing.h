#pragma once
// frmUserListing: the user picker. It lists every user of the board whose
// security level is above 0 and hands the chosen user's number back in
// ferro::DialogParameter (empty when nothing was chosen).
#include <QDialog>
#include <vector>

class QGroupBox;
class QListWidget;
class QPushButton;

namespace ferro {

class frmUserListing : public QDialog {
    Q_OBJECT
public:
    explicit frmUserListing(QWidget* parent = nullptr);

    // The list row of a user: "<n>:" padded to 6, a blank, the handle padded
    // or cut to 20, two blanks, the real name.
    static QString userRow(qint32 n, const QString& handle, const QString& realname);

    std::vector<qint32> UserNumbers;  // the user of each row, in row order
    QGroupBox* fraUserListing = nullptr;
    QListWidget* lstUsers = nullptr;
    QPushButton *cmdOk = nullptr, *cmdCancel = nullptr;

public slots:
    void cmdOk_Click();

private:
    void ListUsers();
};

}  // namespace ferro
