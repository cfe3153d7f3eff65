#pragma once
// The windows of the type-1 (Ravelnode) networks: the pick list of the
// named type-1 networks of NETWORKS.LST, the settings form of one of them
// over its NET.<n> (with Uninstall and the example poll batch file), and the
// two connection lists of that file - its clients ("client=") and extended
// connections ("ext=") - as a list-and-edit pair over the lines of the key.
#include <QDialog>
#include <QString>
#include <memory>

#include "server/forms/EditorDescription.h"
#include "server/forms/TextLineEditDialog.h"
#include "server/networks/NetworkWindows.h"
#include "server/networks/RavlSettings.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace net {

// ---- The settings form ------------------------------------------------------

// The values of the settings form, as its field tables show and collect
// them; the form reads and writes its file through them.
struct RavlBoxes {
    QString systemId, netDir, serverId, serverPhone, serverThreshold, serverPassword, serverMacro, zip, ftpUsername,
        ftpPassword;
    int serverCall = -1;  // -1: no call class chosen
    qint16 allowYmodem = 1, allowZmodem = 0, allowHslink = 0;
    int preferred = -1;  // the preferred protocol's option (-1: none)
};

// The form's values for settings (the FTP boxes empty).
RavlBoxes ravlBoxes(const RavlSettings& s);
// One line of NET.<n> read into the values; a key the form does not show
// leaves them as they are.
void readRavlLine(RavlBoxes& b, const QString& key, const QString& value);
// The settings the values stand for (no call class chosen: long distance).
RavlSettings ravlSettingsOf(const RavlBoxes& b);

// The settings of the RecordNumber-th named type-1 network. The pick list
// hands over the number its row showed in DialogParameter (a network that no
// longer carries it is not edited); an empty DialogParameter takes the
// network by its place alone. When there is no such network the form says so
// at load and must not be shown: it never writes a NET.<n> of another or of
// no network.
class zelknetravledit : public QDialog {
    Q_OBJECT
public:
    explicit zelknetravledit(QWidget* parent = nullptr);
    ~zelknetravledit() override;

    // The window's boxes, found by their fields' names.
    const forms::FormSet<RavlBoxes>& form() const { return *forms_; }

    bool networkFound() const { return !number_.isEmpty(); }
    // The network's number, normalised ("" when none was found).
    const QString& networkNumber() const { return number_; }

    QGroupBox* fraRavl = nullptr;
    QLineEdit* SystemId = nullptr;
    QLineEdit* NetDir = nullptr;
    QCheckBox* AllowYmodem = nullptr;
    QCheckBox* AllowZmodem = nullptr;
    QCheckBox* AllowHslink = nullptr;
    QRadioButton* ProtocolPrefer[3] = {};  // Ymodem, Zmodem, HS Link
    QLineEdit* ServerId = nullptr;
    QLineEdit* ServerPhone = nullptr;
    QComboBox* ServerCall = nullptr;
    QLineEdit* ServerPassword = nullptr;
    QLineEdit* FtpUsername = nullptr;
    QLineEdit* FtpPassword = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdUninstall = nullptr;
    QPushButton* cmdEditClients = nullptr;
    QPushButton* cmdEditExt = nullptr;
    QPushButton* cmdCreateBatch = nullptr;

public slots:
    void cmdOk_Click();
    void cmdCancel_Click();
    void cmdUninstall_Click();
    void cmdEditClients_Click();
    void cmdEditExt_Click();
    void cmdCreateBatch_Click();
    void AllowZmodem_Click();
    void AllowHslink_Click();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void formLoad();
    void fillCombos();
    // The network to edit; false (having said so) when there is none.
    bool findNetwork();
    // The controls from NET.<n>; false (reported, the form then closes) when
    // the file exists but cannot be read.
    bool readNetFile();
    // NET.<n> from the controls; false (reported) when it was not written.
    bool writeNetFile();
    // The values into the controls; the FTP boxes follow a node number or
    // password that changes.
    void showBoxes(RavlBoxes b);
    // The preferred option: -1 for none.
    int preferred() const;
    void setPreferred(int option);
    // Each preference option enabled while its protocol is allowed.
    void enablePreferences();
    void preferenceFollows(QCheckBox* allow, int option);
    void editConnections(const QString& key);

    QString number_;
    bool closeRequested_ = false;
    bool loading_ = false;  // the file's values are being shown
    std::unique_ptr<forms::FormSet<RavlBoxes>> forms_;
};

// ---- The connection lists -----------------------------------------------------

// The hand-over "<n>,<key>" to the connection lists ("3,client", "3,ext").
struct ConnectionHandOver {
    QString number;  // normalised
    QString key;     // trimmed, lower case
};
ConnectionHandOver parseConnectionHandOver(const QString& handOver);
QString connectionHandOver(const QString& number, const QString& key);

// The list line of an entry (after its "k: "): the node number cut or padded
// to 12, a blank, the address cut or padded to 15, a blank, the threshold as
// written.
QString connectionRowText(const QString& entry);

// The pair over the lines of the hand-over's key in NET.<n>: 256 held
// (the lines beyond are kept), Insert below 255.
forms::TextLineEditor connectionListEditor(const QString& handOver);

// The edit dialog of one entry of the list DialogParameter hands over.
class zelknetravlremoteedit : public forms::TableLineDialog<Connection> {
    Q_OBJECT
public:
    explicit zelknetravlremoteedit(QWidget* parent = nullptr);

    QComboBox* RemoteCall = nullptr;

protected:
    void fillCombos() override;
    Connection parse(const QString& line) const override;
    bool compose(const Connection& fields, QString& line) override;

private:
    QString key_;
};

// ---- The pick list and the menu entries ---------------------------------------

PickList ravlPickList();

// "Ravelnode": the settings of the first type-1 network. False when there is
// none (the form said so, was not shown, and nothing was written).
bool ShowRavelnode(QWidget* owner);
// "RAVL Networks (Type 1)": the pick list.
void ShowRavlNetworks(QWidget* owner);

}  // namespace net
