#pragma once
// The network windows: the network list NETWORKS.LST with its edit dialog,
// the type-2 settings, the pick list of the QWK networks with their
// settings dialog, and the Internet filter list TWIT.LST with its edit
// dialog. The list windows are list-and-edit pairs of the editor framework
// over text-line sources; the settings windows read and write NET.<n>
// through NetFile.h and share its uninstall question.
#include <QDialog>
#include <QList>
#include <QString>

#include "server/forms/EditorDescription.h"
#include "server/forms/TextLineEditDialog.h"
#include "server/networks/NetFile.h"
#include "server/networks/NetworkList.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace net {

// ---- The network list -------------------------------------------------------

forms::TextLineEditor networkListEditor();

// The edit dialog of one NETWORKS.LST entry (RecordNumber). OK refuses a
// number that is empty, 0, not whole or used by another entry and a name
// with ","; a number whose settings file belongs to another type asks first.
class zelkneteditoredit : public forms::TableLineDialog<NetworkEntry> {
    Q_OBJECT
public:
    explicit zelkneteditoredit(QWidget* parent = nullptr, int entry = 0);

    QLineEdit* NetNo = nullptr;
    QComboBox* NetType = nullptr;
    QLineEdit* NetZone = nullptr;
    QLineEdit* NetNodelist = nullptr;
    QLineEdit* NetNodediff = nullptr;
    QCheckBox* NetHandle = nullptr;

public slots:
    void NetType_Click();

protected:
    void afterLoad() override;
    NetworkEntry parse(const QString& line) const override;
    bool compose(const NetworkEntry& fields, QString& line) override;

private:
    QList<QWidget*> fido_;  // the FidoNet fields and their labels
    mutable QString name_;  // the name as loaded, for the frame caption
};

// ---- TWIT.LST ---------------------------------------------------------------

forms::TextLineEditor twitEditor();

// An entry of the list as its box holds it.
struct TwitEntry {
    QString entry;
};

class zelkinettwitedit : public forms::TableLineDialog<TwitEntry> {
    Q_OBJECT
public:
    explicit zelkinettwitedit(QWidget* parent = nullptr);

protected:
    TwitEntry parse(const QString& line) const override;
    bool compose(const TwitEntry& fields, QString& line) override;
};

// ---- Settings forms of one system address ---------------------------------

// What sets the type-2 form and the QWK dialog apart.
struct SystemIdSetup {
    QString formName;
    QString caption;
    QString frameName;
    QString frameCaption;
    QString tip;
    int typingLimit = 0;
    SettingsForm form = SettingsForm::Sprigcast;
};

// The one field of such a window, as its box holds it.
struct SystemIdFields {
    QString systemId;
};

// A settings window of the one key "systemid" in a NET.<n> written whole,
// with OK, Cancel and Uninstall. A write or delete that fails is reported
// and logged, and the window stays open.
class SystemIdDialog : public QDialog {
    Q_OBJECT
public:
    SystemIdDialog(SystemIdSetup setup, QWidget* parent);
    ~SystemIdDialog() override;

    // The window's box, found by its field's name.
    const forms::FieldForm<SystemIdFields>& form() const { return *form_; }

    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdUninstall = nullptr;

public slots:
    void cmdOk_Click();
    void cmdCancel_Click();
    void cmdUninstall_Click();

protected:
    // The network's number; empty when there is none to edit (OK then
    // writes nothing and Uninstall is off).
    virtual QString findNetwork() = 0;
    virtual QString systemIdOf(const QString& typed) const = 0;
    // Sets up the window for the network; the final class calls it.
    void formLoad();
    void showEvent(QShowEvent* e) override;

    void setFrameCaption(const QString& caption);
    // The window closes as soon as it is shown (the sysop has been told why).
    void requestClose() { closeRequested_ = true; }

private:
    SystemIdSetup setup_;
    std::unique_ptr<forms::FieldForm<SystemIdFields>> form_;
    QString number_;
    bool closeRequested_ = false;
    QGroupBox* frame_ = nullptr;
};

class zelknetsprig : public SystemIdDialog {
    Q_OBJECT
public:
    explicit zelknetsprig(QWidget* parent = nullptr);

protected:
    QString findNetwork() override { return QString::number(kSprigcastNetFile); }
    QString systemIdOf(const QString& typed) const override { return sprigcastSystemId(typed); }
};

// The settings of QWK network RecordNumber, counted in file order; the pick
// list hands the number it showed in DialogParameter, and a network that no
// longer carries it (the list changed on disk) is not edited.
class zelknetqwkedit : public SystemIdDialog {
    Q_OBJECT
public:
    explicit zelknetqwkedit(QWidget* parent = nullptr);

protected:
    QString findNetwork() override;
    QString systemIdOf(const QString& typed) const override { return qwkSystemId(typed); }
};

// ---- Pick lists of the networks of one type ---------------------------------

// A pick list of the named networks of `type` (the rows of pickRows) with
// Edit and Close. Edit shows `dialog` for RecordNumber (row + 1) with the
// number the row showed in DialogParameter.
struct PickList {
    int type = 0;
    QString formName;
    QString caption;
    QString frameName;
    QString listName;
    QString title;  // the frame caption
    forms::EntryEditor dialog;
};
forms::ListFormSetup pickListSetup(const PickList& p);
std::unique_ptr<forms::ListEditForm> makePickList(const PickList& p, QWidget* parent = nullptr);

// The QWK pick list.
std::unique_ptr<forms::ListEditForm> makeQwkList(QWidget* parent = nullptr);

// ---- Opened from the main window's menus (modal, DialogOpen set) ----------

void ShowNetworkEditor(QWidget* owner);
void ShowTwitList(QWidget* owner);
void ShowSprigcast(QWidget* owner);
void ShowQwkNetworks(QWidget* owner);

}  // namespace net
