#pragma once
// The IP list editor frmIpConfig over ZELK32IP.DAT and ServerConfig.ipmode:
// four octet boxes and Add, the list with Remove, and the choice between
// "Allow" (only listed addresses may connect) and "Block" (listed addresses
// are refused). Every change goes to disk at once: the list is rewritten
// sorted and normalised after each Add and Remove, the mode is saved with
// each click on an option. Close only closes; an empty list file is removed.
#include <QDialog>
#include <QStringList>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

class frmIpConfig : public QDialog {
    Q_OBJECT
public:
    explicit frmIpConfig(QWidget* parent = nullptr);

    bool busy() const { return busy_; }
    bool closeRequested() const { return closeRequested_; }

    QLineEdit* txtIp[4] = {};  // txtIp1 .. txtIp4, left to right
    QLabel* dot[3] = {};       // dot1 .. dot3
    QPushButton* cmdAdd = nullptr;
    QGroupBox* fraIp = nullptr;
    QListWidget* lstIp = nullptr;
    QPushButton* cmdDelete = nullptr;       // "Remove"
    QRadioButton* optAllowBlock[2] = {};    // 0 "Allow" (ipmode 1), 1 "Block" (ipmode 0)
    QPushButton* cmdCancel = nullptr;       // "Close"

    // Closing is refused while busy; otherwise an empty list file is removed.
    void done(int r) override;

public slots:
    // Adds the typed pattern. An octet above 255 is refused with a message.
    void cmdAdd_Click();
    void cmdDelete_Click();
    void cmdCancel_Click();
    void optAllowBlock_Click(int index);
    // A key typed into octet box k (1 to 4); true when it was dealt with
    // here and must not reach the box.
    bool txtIp_KeyPress(int k, QChar key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void Form_Load();
    bool LoadIps(QString& error);
    void FillIpList();
    bool SaveIps(QString& error);
    // Save, reload and refill; false after the failure has been reported,
    // the entries then as `before` (the list before the change).
    bool store(const QStringList& before);
    void failed(const QString& procedure, const QString& error);

    QStringList ips_;  // the entries in file order
    bool busy_ = false;
    bool closeRequested_ = false;
};

// The Settings menu's "Allow/Block &IP Addresses": the editor, modally, with
// DialogOpen set while it is open.
void ShowIpConfig(QWidget* owner);
