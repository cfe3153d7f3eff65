#pragma once
// The FidoNet settings of the main FidoNet network in <dat>\NET.4 (whatever
// number its NETWORKS.LST entry carries): the board's main address, the
// network directory and two switches, with the buttons that open the lists
// kept in the same file (AKAs, netmail routes, dial list) and Uninstall,
// which removes the settings files of every FidoNet-type network.
#include <QDialog>
#include <QList>
#include <QString>
#include <memory>

#include "server/networks/NetFile.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace forms {
template <class R>
class FieldForm;
}

namespace net {

// The value of "netdir" for the box's text: trimmed, upper case; an inner
// blank stays (an "_" would name another folder).
QString fidoNetDir(const QString& boxText);

// What the form writes, in order: systemid (the typed address as one word,
// lineWord) and netdir always, each switch only when it is on (an old line
// of a switch that is off is dropped).
QList<Setting> fidoSettings(const QString& systemIdTyped, const QString& netDirBox, bool useAltZmodem,
                            bool passThru);

// The form's fields as its boxes hold them (the texts as typed; the switches
// 0 or 1).
struct FidoFields {
    QString systemId;
    QString netDir;
    qint16 useAltZmodem = 0;
    qint16 passThru = 0;
};

class zelknetfido : public QDialog {
    Q_OBJECT
public:
    explicit zelknetfido(QWidget* parent = nullptr);
    ~zelknetfido() override;

    // The window's boxes, found by their fields' names.
    const forms::FieldForm<FidoFields>& form() const { return *form_; }

    QLineEdit* SystemId = nullptr;
    QPushButton* cmdOurAlias = nullptr;
    QPushButton* cmdRouting = nullptr;
    QPushButton* cmdDialList = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdUninstall = nullptr;

public slots:
    void cmdOk_Click();
    void cmdCancel_Click();
    void cmdUninstall_Click();
    void cmdOurAlias_Click();
    void cmdRouting_Click();
    void cmdDialList_Click();
    void SystemId_Change();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void formLoad();
    // False (reported) when NET.4 could not be read.
    bool ReadNetFile();
    // False (reported, the old file whole) when NET.4 could not be written.
    bool WriteNetFile();
    // Saves the settings on screen, shows the list modally, reads them back.
    void openList(void (*show)(QWidget*));

    std::unique_ptr<forms::FieldForm<FidoFields>> form_;
    bool closeRequested_ = false;
};

// Opened from the main window's Settings menu (modal, DialogOpen set).
void ShowFidonet(QWidget* owner);

}  // namespace net
