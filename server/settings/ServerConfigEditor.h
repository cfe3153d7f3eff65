#pragma once
// The server settings editor zelk32config over ServerConfig (ZELK32.CFG):
// two pages, Basic and Advanced, each control named like the member it
// shows. OK writes the whole record to the file and reloads the server's
// configuration; Cancel stores nothing. The Settings menu entry opens it and
// then brings the listening port, the node list, the tray icon, the node
// set-up entry and the updater timer in line with the new settings.
#include <QDialog>
#include <functional>
#include <memory>

#include "server/core/ServerConfig.h"
#include "server/forms/FieldForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;

class zelk32config : public QDialog {
    Q_OBJECT
public:
    // anyNodeBusy answers whether a node is in use or a caller is being
    // connected (IsUserOnline(-1)); it is asked once, while the form loads.
    explicit zelk32config(std::function<bool()> anyNodeBusy, QWidget* parent = nullptr);
    ~zelk32config() override;

    bool closeRequested() const { return closeRequested_; }
    // The controls of every frame, found by the member they show.
    const forms::FormSet<Zelk32Cfg>& form() const { return *frames_; }

    QTabBar* tbsOptions = nullptr;  // "&Basic" (index 0), "&Advanced" (index 1)
    QWidget* picOptions[2] = {};    // the two pages

    // Basic / General
    QLineEdit* maxlogsize = nullptr;
    QLabel* lblTelnetport = nullptr;
    QLineEdit* telnetport = nullptr;
    QComboBox* runminimized = nullptr;
    // Basic / BBS Maintenance
    // Basic / Lodestar
    QCheckBox* lodestarenable = nullptr;
    QLabel* lblLodestarusername = nullptr;
    QLineEdit* lodestarusername = nullptr;
    QLabel* lblLodestarpassword = nullptr;
    QLineEdit* lodestarpassword = nullptr;  // masked
    // Basic / Miscellaneous
    // Advanced / Update Notification
    QComboBox* updatetype = nullptr;
    QComboBox* updatefreq = nullptr;
    // Advanced / Node Options
    QCheckBox* autoload = nullptr;
    QLabel* lblNetfossbuffer = nullptr;
    QLineEdit* netfossbuffer = nullptr;
    QLabel* lblNetfossdelay = nullptr;
    QLineEdit* netfossdelay = nullptr;
    QLabel* lblNetfosssleep = nullptr;
    QLineEdit* netfosssleep = nullptr;

    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

public slots:
    void tbsOptions_Click();
    // Ctrl+Tab selects the next tab (after the last, the first).
    void Form_KeyDown(int key, Qt::KeyboardModifiers shift);
    // The enabling rules.
    void autoload_Click();
    void lodestarenable_Click();
    void updatetype_Click();
    // Stores the settings and closes. A telnet port outside 1-32767 is
    // refused with a message and the form stays open; a failed write is
    // reported and logged, and the form closes with the settings reloaded
    // from the file.
    void cmdOK_Click();
    void cmdCancel_Click();

protected:
    // The form sees the keys before its controls.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;

private:
    void Form_Load(const std::function<bool()>& anyNodeBusy);
    void failLoad(const QString& error);

    std::unique_ptr<forms::FormSet<Zelk32Cfg>> frames_;  // one form per frame
    QStackedWidget* pages_ = nullptr;
    bool closeRequested_ = false;
    bool portLocked_ = false;  // a node was busy at load: the port stays as it is
};

// What the main window does around the editor. Every member may be left
// empty, and is then skipped.
struct Zelk32ConfigHooks {
    std::function<bool()> anyNodeBusy;               // IsUserOnline(-1)
    std::function<void()> openListenPort;            // OpenListenPort
    std::function<void()> refillNodeList;            // empty the node list and fill it again
    std::function<void(bool)> trayIcon;              // true: the icon of the current state; false: remove it
    std::function<void(bool)> enableAutoNodeSetup;   // the Settings menu's automatic node set-up entry
    std::function<void(bool)> enableUpdaterTimer;    // the updater timer
    // Shows the form modally (exec() when empty); DialogOpen is set around it.
    std::function<int(QDialog&)> showModal;
};

// The Settings menu's "&ZELK32 Configuration": the editor, modally; then,
// whatever the sysop chose, in this order: the listening port is reopened
// when no node is busy, the node list refilled, the tray icon shown when
// mintotray is 1 (else removed), the automatic node set-up entry enabled
// exactly when autoconfig is 0, the updater timer enabled exactly when
// updatetype is 1 or more.
void ShowZelk32Config(QWidget* owner, const Zelk32ConfigHooks& hooks);
