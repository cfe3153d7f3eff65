/*
 * Holds the Ravelnode settings dialog, the editor for its client and extended-connection lists,
 * and the entry points that open them. The dialog builds its controls from field-row tables in a
 * FormSet. It finds its network from RecordNumber or DialogParameter, reads NET.<n> into
 * RavlBoxes, and on OK writes the six setting lines back. The list buttons save first, put
 * "<number>,<key>" into DialogParameter for the list editor and its line dialog, then restore the
 * value and read the file again. The loading_ flag marks a read from the file, during which the
 * protocol checkboxes leave the preferred protocol alone.
 */
#include "server/networks/RavlWindows.h"

#include <QScopeGuard>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/Clock.h"
#include "platform/DosPath.h"
#include "platform/PathState.h"
#include "server/core/ServerGlobals.h"
#include "server/forms/ConfigDialog.h"
#include "server/forms/EditBoxes.h"
#include "server/forms/FieldForm.h"
#include "server/forms/Governing.h"
#include "server/forms/KeyFilter.h"
#include "server/networks/KeyedList.h"
#include "server/networks/NetListEditor.h"
#include "server/networks/PollBatch.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/ui/Ui.h"

namespace net {
namespace {

const QString kCaption = QStringLiteral("ZELK - Network Configuration - Ravelnode");
const QString kErrorTitle = QStringLiteral("ZELK32 - Error");
const QString kInfoTitle = QStringLiteral("ZELK32 - Information");
const QString kSettingsForm = QStringLiteral("zelknetravledit");

// A label of its own for a row of several controls; its buddy is `buddy`.
QLabel* rowLabel(QWidget* owner, QGridLayout* grid, const QString& name, const QString& caption, QWidget* buddy) {
    auto* label = new QLabel(caption, owner);
    label->setObjectName(name);
    label->setBuddy(buddy);
    // The label takes a new row at column 0; the caller then puts the controls into column 1 of
    // that same last row, so the label must be added first.
    grid->addWidget(label, grid->rowCount(), 0);
    return label;
}

// Index 0 means local and index 1 long distance; ravlBoxes and ravlSettingsOf map serverCall the
// same way.
const QStringList kCallChoices{QStringLiteral("Local"), QStringLiteral("Long Distance")};

using RavlRow = forms::FieldRow<RavlBoxes>;

// The rows above the protocols.
std::vector<RavlRow> ravlNodeRows() {
    using forms::Keys;
    return {
        forms::textRow(QStringLiteral("SystemId"), &RavlBoxes::systemId, QStringLiteral("Node Number:"),
                       QStringLiteral("Enter your node number, or if you do not have one, set to zero."), 9,
                       Keys::Digits),
        // "netdir=<folder>": a blank in the folder stays a blank.
        forms::pathRow(QStringLiteral("NetDir"), &RavlBoxes::netDir, QStringLiteral("Network Directory:"),
                       QStringLiteral("The storage directory to be used by this network."), 50, forms::Pick::Folder,
                       Keys::Directory, forms::PathForm::BoardOrHost)
            .storedWithoutTrailingBackslashes(),
    };
}

// The protocols the remote connections may use, in one row; Ymodem always.
std::vector<RavlRow> ravlProtocolRows() {
    // Builds one checkbox row from a control name, the qint16 member it stores into, and the
    // protocol name shown on the box and in its tooltip.
    const auto allow = [](const char* member, qint16 RavlBoxes::*m, const char* protocol) {
        return forms::checkRow(QLatin1String(member), m, QLatin1String(protocol),
                               QStringLiteral("Allow %1 to be used by remote connections.").arg(QLatin1String(protocol)));
    };
    return {allow("AllowYmodem", &RavlBoxes::allowYmodem, "Ymodem"),
            allow("AllowZmodem", &RavlBoxes::allowZmodem, "Zmodem"),
            allow("AllowHslink", &RavlBoxes::allowHslink, "HS Link")};
}

// The preferred protocol, one of the three.
std::vector<RavlRow> ravlPreferRows() {
    // The option index 0, 1 or 2 is the same number RavlSettings::preferred and the "protocol"
    // line use.
    return {forms::radioRow(QStringLiteral("ProtocolPrefer"), &RavlBoxes::preferred,
                            QStringLiteral("Protocols Preferred:"),
                            QStringLiteral("Set %1 as your preferred protocol when donig a network connection."),
                            {QStringLiteral("Ymodem"), QStringLiteral("Zmodem"), QStringLiteral("HS Link")})
                .labelled(QStringLiteral("lblPrefer"))};
}

// The rows below them: the server and the FTP batch.
std::vector<RavlRow> ravlServerRows() {
    using forms::Case;
    using forms::Control;
    using forms::Keys;
    return {
        forms::textRow(QStringLiteral("ServerId"), &RavlBoxes::serverId, QStringLiteral("Server:"),
                       QStringLiteral("The node number of your host."), 9, Keys::Digits),
        forms::textRow(QStringLiteral("ServerPhone"), &RavlBoxes::serverPhone, QStringLiteral("Server Phone/Domain:"),
                       QStringLiteral("The phone number or domain name for your host."), 40, Keys::Any, Case::Upper),
        forms::choiceRow(QStringLiteral("ServerCall"), &RavlBoxes::serverCall, QStringLiteral("Server Call:"),
                         QStringLiteral("If local, no restrictions apply to polling. If set to long distance, polling "
                                        "is only allowed at night and once per day."),
                         kCallChoices),
        forms::textRow(QStringLiteral("ServerThreshold"), &RavlBoxes::serverThreshold,
                       QStringLiteral("Server Threshold:"),
                       QStringLiteral("The number of kilobytes needed before a dialout is attempted."), 5, Keys::Digits)
            .measuredIn(QStringLiteral("k")),
        forms::textRow(QStringLiteral("ServerPassword"), &RavlBoxes::serverPassword, QStringLiteral("Server Password:"),
                       QStringLiteral("The password needed by your server to authenticate a session."), 12, Keys::Any,
                       Case::AsTyped, Control::Password),
        forms::textRow(QStringLiteral("ServerMacro"), &RavlBoxes::serverMacro, QStringLiteral("Server Macro:"),
                       QStringLiteral("Specifies a macro file to be used to complete the login process."), 20,
                       Keys::Any, Case::Upper),
        forms::textRow(QStringLiteral("ZipTrigger"), &RavlBoxes::zip, QStringLiteral("Zip Trigger:"),
                       QStringLiteral("The level at which pre-zipping of packets occur."), 10, Keys::Digits),
        forms::textRow(QStringLiteral("FtpUsername"), &RavlBoxes::ftpUsername, QStringLiteral("FTP Username:"),
                       QStringLiteral("The username to use for the batch file generated. Defaults to your node "
                                      "number."),
                       0),
        forms::textRow(QStringLiteral("FtpPassword"), &RavlBoxes::ftpPassword, QStringLiteral("FTP Password:"),
                       QStringLiteral("The password to use for the batch file generated. Defaults to the server "
                                      "password."),
                       0, Keys::Any, Case::AsTyped, Control::Password),
    };
}

}  // namespace

// ---- The settings form ------------------------------------------------------

zelknetravledit::~zelknetravledit() = default;

// The order matters here: rows are added before their controls are fetched by name, and the
// signals are connected before formLoad, so values read from the file reach the FTP boxes and the
// list buttons.
zelknetravledit::zelknetravledit(QWidget* parent)
    : QDialog(parent), forms_(std::make_unique<forms::FormSet<RavlBoxes>>()) {
    setObjectName(kSettingsForm);
    setWindowTitle(kCaption);
    setModal(true);
    fraRavl = new QGroupBox(this);
    fraRavl->setObjectName(QStringLiteral("fraRavl"));
    auto* grid = new QGridLayout(fraRavl);

    forms_->add(ravlNodeRows(), fraRavl, grid);
    SystemId = forms_->control<QLineEdit>(QStringLiteral("SystemId"));
    NetDir = forms_->control<QLineEdit>(QStringLiteral("NetDir"));

    // The protocols: a row of switches and a row of one choice.
    auto* allowRow = new QGridLayout;
    allowRow->setContentsMargins(0, 0, 0, 0);
    // The protocol checkboxes go into their own grid, which is then placed beside a label in the
    // main grid.
    forms_->add(ravlProtocolRows(), fraRavl, allowRow, 3);
    AllowYmodem = forms_->control<QCheckBox>(QStringLiteral("AllowYmodem"));
    AllowZmodem = forms_->control<QCheckBox>(QStringLiteral("AllowZmodem"));
    AllowHslink = forms_->control<QCheckBox>(QStringLiteral("AllowHslink"));
    rowLabel(fraRavl, grid, QStringLiteral("lblProtocols"), QStringLiteral("Protocols Allowed:"), AllowZmodem);
    // rowLabel has just added a row, so rowCount() - 1 is that row, and the checkboxes sit in
    // column 1 beside their label.
    grid->addLayout(allowRow, grid->rowCount() - 1, 1);

    // The preferred protocol: one choice of the three.
    forms_->add(ravlPreferRows(), fraRavl, grid);
    const QList<QRadioButton*> prefer = forms::radioButtons(forms_->control(QStringLiteral("ProtocolPrefer")));
    // QList::value gives a null pointer for a missing index instead of reading out of range.
    for (int i = 0; i < 3; ++i) ProtocolPrefer[i] = prefer.value(i);

    forms_->add(ravlServerRows(), fraRavl, grid);
    ServerId = forms_->control<QLineEdit>(QStringLiteral("ServerId"));
    ServerPhone = forms_->control<QLineEdit>(QStringLiteral("ServerPhone"));
    ServerCall = forms_->control<QComboBox>(QStringLiteral("ServerCall"));
    ServerPassword = forms_->control<QLineEdit>(QStringLiteral("ServerPassword"));
    FtpUsername = forms_->control<QLineEdit>(QStringLiteral("FtpUsername"));
    FtpPassword = forms_->control<QLineEdit>(QStringLiteral("FtpPassword"));

    QHBoxLayout* buttons = forms::okCancelRow(this, QStringLiteral("cmdOk"), cmdOk, cmdCancel);
    cmdUninstall = forms::plainButton(this, QStringLiteral("cmdUninstall"), QStringLiteral("Uninstall"));
    cmdEditClients = forms::plainButton(this, QStringLiteral("cmdEditClients"), QStringLiteral("Clients"),
                                      QStringLiteral("Edit your client listing."));
    cmdEditExt = forms::plainButton(this, QStringLiteral("cmdEditExt"), QStringLiteral("Extended Connections"),
                                  QStringLiteral("Edit your extended connections listing."));
    cmdCreateBatch = forms::plainButton(this, QStringLiteral("cmdCreateBatch"), QStringLiteral("Create FTP Batch"),
                                      QStringLiteral("This will create a batch file to connect to your host and "
                                                     "send/receive packets using Windows FTP."));
    for (QPushButton* b : {cmdUninstall, cmdEditClients, cmdEditExt, cmdCreateBatch}) buttons->addWidget(b);
    auto* top = new QVBoxLayout(this);
    top->addWidget(fraRavl);
    top->addLayout(buttons);

    forms::onClick(cmdOk, this, &zelknetravledit::cmdOk_Click);
    forms::onClick(cmdCancel, this, &zelknetravledit::cmdCancel_Click);
    forms::onClick(cmdUninstall, this, &zelknetravledit::cmdUninstall_Click);
    forms::onClick(cmdEditClients, this, &zelknetravledit::cmdEditClients_Click);
    forms::onClick(cmdEditExt, this, &zelknetravledit::cmdEditExt_Click);
    forms::onClick(cmdCreateBatch, this, &zelknetravledit::cmdCreateBatch_Click);
    // Every change of the sysop's - a click, a key, or a screen reader's
    // toggle - governs the preference; a value read from the file leaves it
    // as the file has it.
    forms::governs(AllowZmodem, {ProtocolPrefer[1]}, [this](bool) {
        // readNetFile sets loading_, so a checkbox state taken from the file does not reset a
        // preference the file also holds.
        if (!loading_) AllowZmodem_Click();
    });
    forms::governs(AllowHslink, {ProtocolPrefer[2]}, [this](bool) {
        if (!loading_) AllowHslink_Click();
    });
    // The FTP boxes follow the node number and the password whenever they
    // change, also while the file is read.
    connect(SystemId, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The list buttons need a node number above zero and a found network. The FTP username
        // follows every change of the node number, replacing whatever was typed there.
        const bool numbered = ValNumber(text.trimmed()) > 0 && networkFound();
        cmdEditClients->setEnabled(numbered);
        cmdEditExt->setEnabled(numbered);
        FtpUsername->setText(text.trimmed());
    });
    connect(ServerPassword, &QLineEdit::textChanged, this,
            [this](const QString& text) { FtpPassword->setText(text.trimmed()); });

    // This runs after the handlers are connected, so their effects also apply to the values the
    // file supplies.
    formLoad();
    forms::finishWindow(this, forms_->inputs(), {cmdOk, cmdCancel, cmdUninstall, cmdEditClients, cmdEditExt, cmdCreateBatch});
}

void zelknetravledit::formLoad() {
    // These buttons stay disabled unless loading gets far enough to enable them.
    for (QPushButton* b : {cmdUninstall, cmdEditClients, cmdEditExt}) b->setEnabled(false);
    forms::guarded(QStringLiteral("Form_Load"), objectName(), [this] {
        fillCombos();
        QString error;
        // A failed prepare is only logged; loading carries on and tries to find the network.
        if (!networkListFile()->prepare(error)) {
            ErrorLog(QStringLiteral("Form_Load"), ProgramVersion, objectName(), error);
            error.clear();
        }
        if (!findNetwork()) {
            // Nothing to edit: nothing may be written either.
            for (QWidget* w : std::initializer_list<QWidget*>{fraRavl, cmdOk, cmdCreateBatch}) w->setEnabled(false);
            // A dialog cannot close itself while it is being built, so showEvent closes it once it
            // is shown.
            closeRequested_ = true;
            return;
        }
        if (!readNetFile()) {
            closeRequested_ = true;
            return;
        }
        // Ymodem is always allowed: its box is checked and cannot be changed.
        AllowYmodem->setChecked(true);
        AllowYmodem->setEnabled(false);
        enablePreferences();
        forms::colourFolderBox(NetDir);
        const bool numbered = ValNumber(SystemId->text().trimmed()) > 0;
        cmdEditClients->setEnabled(numbered);
        cmdEditExt->setEnabled(numbered);
    });
}

void zelknetravledit::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (closeRequested_) forms::closeWhenShown(this);
}

// Until values are shown, no call type is selected.
void zelknetravledit::fillCombos() { ServerCall->setCurrentIndex(-1); }

// With an empty DialogParameter, RecordNumber is a 1-based position among the type-1 networks;
// RecordNumber 2 with three such networks picks all[1]. Otherwise findPicked looks the network up
// by record and name. On every failure the sysop is told why and false is returned.
bool zelknetravledit::findNetwork() {
    QStringList lines;
    QString error;
    if (!readAllNetworkLines(lines, error)) {
        ui::error(this, kErrorTitle, QStringLiteral("The network list could not be read.\r\n") + error);
        ErrorLog(QStringLiteral("FindNetwork"), ProgramVersion, objectName(), error);
        return false;
    }
    const QList<PickedNetwork> all = networksOfType(lines, kRavelnodeType);
    std::optional<PickedNetwork> found;
    if (DialogParameter.trimmed().isEmpty()) {
        if (RecordNumber >= 1 && RecordNumber <= all.size()) found = all[RecordNumber - 1];
    } else {
        found = findPicked(lines, kRavelnodeType, PickedNetwork{RecordNumber, DialogParameter, QString()});
    }
    // A network whose number is "0" counts as not yet numbered.
    if (!found || found->number == QLatin1String("0")) {
        QString text;
        if (all.isEmpty())
            text = QStringLiteral("There is no Ravelnode (type 1) network in the network list.\r\n"
                                  "Add one in Tools, Network Tools, Edit Available Networks first.");
        else if (found)
            text = QStringLiteral("The Ravelnode network ") + found->name +
                   QStringLiteral(" has no network number yet.\r\n"
                                  "Give it one in Tools, Network Tools, Edit Available Networks first.");
        else
            text = QStringLiteral("This Ravelnode network is no longer in the network list; nothing was changed.");
        ui::information(this, kInfoTitle, text);
        return false;
    }
    if (!networkNumberValue(found->number)) {
        ui::information(this, kInfoTitle, badNumberMessage(found->name, found->number));
        return false;
    }
    // number_ is set only after every check has passed; the file paths below are built from it.
    number_ = found->number;
    fraRavl->setTitle(QStringLiteral("RAVL Configuration (") + found->name + QLatin1Char(')'));
    return true;
}

// Copies settings into the boxes. The checkboxes take 0 or 1, and the call choice takes 0 for
// local or 1 for long distance.
RavlBoxes ravlBoxes(const RavlSettings& s) {
    RavlBoxes b;
    b.systemId = s.systemId;
    b.netDir = s.netDir;
    b.allowZmodem = s.allowZmodem ? 1 : 0;
    b.allowHslink = s.allowHslink ? 1 : 0;
    b.preferred = s.preferred;
    b.serverId = s.server.node;
    b.serverPhone = s.server.address;
    b.serverCall = s.server.local ? 0 : 1;
    b.serverThreshold = s.server.threshold;
    b.serverMacro = s.server.macro;
    b.serverPassword = s.server.password;
    b.zip = s.zip;
    return b;
}

// Applies one NET.<n> line to the boxes, and unknown keys change nothing. Example: "protocols=YH"
// sets Zmodem 0 and HS Link 1; "protocol=H" sets preferred 2, and any other value sets 0. The
// netdir value is kept as written.
void readRavlLine(RavlBoxes& b, const QString& key, const QString& value) {
    if (key == QLatin1String("systemid")) {
        b.systemId = plainNumber(value);
    } else if (key == QLatin1String("netdir")) {
        b.netDir = value;
    } else if (key == QLatin1String("protocols")) {
        const QString v = value.toLower();
        b.allowZmodem = v.contains(QLatin1Char('z')) ? 1 : 0;
        b.allowHslink = v.contains(QLatin1Char('h')) ? 1 : 0;
    } else if (key == QLatin1String("protocol")) {
        const QString v = value.toLower();
        b.preferred = v == QLatin1String("z") ? 1 : v == QLatin1String("h") ? 2 : 0;
    } else if (key == QLatin1String("server")) {
        const Connection c = parseConnection(value);
        b.serverId = c.node;
        b.serverCall = c.local ? 0 : 1;
        b.serverPhone = c.address;
        b.serverThreshold = c.threshold;
        b.serverPassword = c.password;
        b.serverMacro = c.macro;
    } else if (key == QLatin1String("zip")) {
        b.zip = plainNumber(value);
    }
}

// The reverse of ravlBoxes: a nonzero checkbox means allowed, and call choice 0 means local.
RavlSettings ravlSettingsOf(const RavlBoxes& b) {
    RavlSettings s;
    s.systemId = b.systemId;
    s.netDir = b.netDir;
    s.allowZmodem = b.allowZmodem != 0;
    s.allowHslink = b.allowHslink != 0;
    s.preferred = b.preferred;
    s.server.node = b.serverId;
    s.server.local = b.serverCall == 0;
    s.server.address = b.serverPhone;
    s.server.threshold = b.serverThreshold;
    s.server.macro = b.serverMacro;
    s.server.password = b.serverPassword;
    s.zip = b.zip;
    return s;
}

// b is taken by value because the FTP fields are changed before b is shown. forms_->show puts b's
// FTP fields into their boxes with the rest, so a changed node number or password must be copied
// into them here first.
void zelknetravledit::showBoxes(RavlBoxes b) {
    // The FTP boxes take a node number or password that changes, as they do
    // while the sysop types.
    if (b.systemId != SystemId->text()) b.ftpUsername = b.systemId.trimmed();
    if (b.serverPassword != ServerPassword->text()) b.ftpPassword = b.serverPassword.trimmed();
    forms_->show(b);
}

bool zelknetravledit::readNetFile() {
    // The scope guard clears loading_ on every return, the early error returns included.
    loading_ = true;
    const auto done = qScopeGuard([this] { loading_ = false; });
    NetFile file;
    QString error;
    if (!net::readNetFile(netFilePath(number_), file, error, objectName())) {
        ui::error(this, kErrorTitle,
                  QStringLiteral("The settings file could not be read, closing configuration.\r\n") + error);
        return false;
    }
    // With no settings file, the defaults are shown, and there is nothing to uninstall.
    if (!file.exists) {
        showBoxes(ravlBoxes(defaultRavlSettings()));
        cmdUninstall->setEnabled(false);
        return true;
    }
    // Boxes the file has no line for keep what they show.
    RavlBoxes b;
    // Collecting the current boxes first means a box without a line in the file keeps what it
    // shows.
    forms_->collect(b);
    for (const KeyedLine& l : file.lines) readRavlLine(b, l.key, l.value);
    showBoxes(b);
    cmdUninstall->setEnabled(true);
    return true;
}

bool zelknetravledit::writeNetFile() {
    // Whatever saves - OK or a list that works on the file - saves only
    // what every field can store.
    RavlBoxes b;
    // takeFields checks every field; on a refusal nothing is written and false is returned, so the
    // callers stop.
    if (!forms::takeFields(this, windowTitle(), *forms_, b)) return false;
    QString error;
    if (!rewriteNetSettings(netFilePath(number_), ravlSettingLines(ravlSettingsOf(b)), error, objectName())) {
        forms::showSaveFailed(this, error, QStringLiteral("The settings could not be saved; the old settings file is unchanged."),
                              QStringLiteral("The window stays open with what you entered."), kErrorTitle);
        return false;
    }
    return true;
}

// The radio control's value is the option index as text, read back as an int.
int zelknetravledit::preferred() const {
    return forms::controlValue(forms_->control(QStringLiteral("ProtocolPrefer")), forms::Control::Radio).toInt();
}

void zelknetravledit::setPreferred(int option) {
    forms::setControlValue(forms_->control(QStringLiteral("ProtocolPrefer")), forms::Control::Radio,
                           QString::number(option));
}

// The Ymodem option is always enabled, because Ymodem is always allowed.
void zelknetravledit::enablePreferences() {
    ProtocolPrefer[0]->setEnabled(true);
    ProtocolPrefer[1]->setEnabled(AllowZmodem->isChecked());
    ProtocolPrefer[2]->setEnabled(AllowHslink->isChecked());
}

// Example: unchecking Zmodem while Zmodem is preferred disables option 1 and sets the preference
// to 0, Ymodem. Checking the box again enables the option but leaves the preference as it is.
void zelknetravledit::preferenceFollows(QCheckBox* allow, int option) {
    ProtocolPrefer[option]->setEnabled(allow->isChecked());
    if (!allow->isChecked() && preferred() == option) setPreferred(0);
}

void zelknetravledit::AllowZmodem_Click() { preferenceFollows(AllowZmodem, 1); }
void zelknetravledit::AllowHslink_Click() { preferenceFollows(AllowHslink, 2); }

void zelknetravledit::cmdOk_Click() {
    if (!networkFound()) return;
    // The dialog closes only once the settings are written; otherwise it stays open with the
    // entries.
    if (writeNetFile()) accept();
}

void zelknetravledit::cmdCancel_Click() { reject(); }

void zelknetravledit::cmdUninstall_Click() {
    if (!networkFound()) return;
    if (!ui::question(this, kUninstallTitle, kUninstallQuestion, ui::Answer::Yes)) return;
    QString error;
    // After the sysop confirms, the network's files are deleted. On a failure the dialog stays
    // open; on success it closes without saving.
    if (!deleteNetFiles(uninstallFiles(SettingsForm::Ravelnode, number_, {}), error, objectName())) {
        ui::error(this, kErrorTitle, QStringLiteral("The network's files could not all be deleted.\r\n") + error);
        return;
    }
    reject();
}

// The list editor works on the file, so the settings are saved first, and nothing opens if that
// save fails.
void zelknetravledit::editConnections(const QString& key) {
    if (!networkFound()) return;
    // The list works on the file: it gets the settings as they stand.
    if (!writeNetFile()) return;
    const QString before = DialogParameter;
    // The list editor and its line dialog read the hand-over "<number>,<key>" from
    // DialogParameter, so it must hold that value while the list is open.
    DialogParameter = connectionHandOver(number_, key);
    {
        std::unique_ptr<forms::ListEditForm> list = forms::makeListForm(connectionListEditor(DialogParameter), this);
        // The braces destroy the list before DialogParameter is restored and the file is read
        // again.
        list->exec();
    }
    DialogParameter = before;
    if (!readNetFile()) return;
    // readNetFile runs with loading_ set, which skips the checkbox handlers, so the enabled state
    // of the options is set again here.
    enablePreferences();
}

void zelknetravledit::cmdEditClients_Click() { editConnections(kClientKey); }
void zelknetravledit::cmdEditExt_Click() { editConnections(kExtKey); }

// The batch is made from what the boxes show, saved or not.
void zelknetravledit::cmdCreateBatch_Click() {
    if (!networkFound()) return;
    // The folder goes into the batch file as the box holds it, saved or
    // not: the box's own rule judges it here, even a value the file held.
    if (const QString why = forms::refusalOf(NetDir); !why.isEmpty()) {
        forms::refuseField(this, windowTitle(), why, NetDir);
        return;
    }
    // The ui::question call lets the sysop keep an existing file: answering No returns before
    // anything is written. ui::success then shows the created message, or the failure text with
    // the reason from writePollBatch.
    PollBatchValues v;
    v.mainDir = boardDir(BoardDir::Main);
    v.network = number_;
    v.netDir = NetDir->text();
    v.systemId = SystemId->text();
    v.serverId = ServerId->text();
    v.serverPhone = ServerPhone->text();
    v.ftpUser = FtpUsername->text();
    v.ftpPassword = FtpPassword->text();
    // Anything there, readable or not, is asked about before it is replaced.
    if (!plat::pathState(plat::hostPath(pollBatchPath(v.mainDir, v.network))).missing() &&
        !ui::question(this, kPollTitle, pollExistsQuestion(v.network), ui::Answer::Yes))
        return;
    ui::success(this, kPollTitle, writePollBatch(v, plat::Clock::now()), pollCreatedMessage(v.network),
                QStringLiteral("The batch file could not be created."));
}

// ---- The connection lists -----------------------------------------------------

ConnectionHandOver parseConnectionHandOver(const QString& handOver) {
    // Example: "3,Client " gives the normalised "3" and the key "client". Without a comma the key
    // is empty.
    const qsizetype comma = handOver.indexOf(QLatin1Char(','));
    ConnectionHandOver h;
    h.number = normaliseNetworkNumber(comma < 0 ? handOver : handOver.left(comma));
    h.key = comma < 0 ? QString() : handOver.mid(comma + 1).trimmed().toLower();
    return h;
}

// The inverse of parseConnectionHandOver.
QString connectionHandOver(const QString& number, const QString& key) {
    return normaliseNetworkNumber(number) + QLatin1Char(',') + key;
}

// The text after the first "=" is read with the threshold as written. Example: "client=12
// $555-1234 /50 ! ^" shows "12", then "555-1234", then "50", the first two passed through StrPad
// at widths 12 and 15.
QString connectionRowText(const QString& entry) {
    const qsizetype eq = entry.indexOf(QLatin1Char('='));
    const Connection c = parseConnection(eq < 0 ? QString() : entry.mid(eq + 1).trimmed(), true);
    return StrPad(c.node, 12) + QLatin1Char(' ') + StrPad(c.address, 15) + QLatin1Char(' ') + c.threshold;
}

namespace {

// The edit dialog's setup for the list of a hand-over ("<key>|..."); the
// list shares its caption, frame name and item word.
forms::EditDialogSetup connectionDialog(const QString& handOver) {
    // Only the key "client" gives the word "Client "; every other key gives "Extended Connection
    // ".
    return {.formName = QStringLiteral("zelknetravlremoteedit"),
            .caption = kCaption,
            .frameName = QStringLiteral("fraRemote"),
            .frameWord = parseConnectionHandOver(handOver).key == kClientKey ? QStringLiteral("Client ")
                                                                         : QStringLiteral("Extended Connection "),
            .itemWord = QStringLiteral("entry")};
}

}  // namespace

// The list edits the "<key>=" lines of NET.<n> through a KeyedList. A new line starts as
// "<key>=0", and the form allows one entry fewer than kDefaultLimit.
forms::TextLineEditor connectionListEditor(const QString& handOver) {
    const ConnectionHandOver h = parseConnectionHandOver(handOver);
    const bool clients = h.key == kClientKey;
    forms::TextLineEditor d =
        netLineEditor(std::make_shared<KeyedList>(netFilePath(h.number), h.key, KeyedList::kDefaultLimit));
    d.lines.newLine = h.key + QStringLiteral("=0");
    d.lines.lineText = connectionRowText;
    d.form.formName = QStringLiteral("zelknetravlremote");
    forms::shareNames(d.form, connectionDialog(handOver));
    d.form.listName = QStringLiteral("lstRemote");
    d.form.title = clients ? QStringLiteral("Client Entries") : QStringLiteral("Extended Connection Entries");
    d.form.loaderName = QStringLiteral("FillList");
    d.form.limit = KeyedList::kDefaultLimit - 1;
    // The dialog this opens reads DialogParameter in its constructor, so the list may only be
    // shown while that parameter holds the hand-over.
    d.form.openEditor = forms::editWith<zelknetravlremoteedit>();
    return d;
}

namespace {

// A connection's fields as its edit dialog shows them; the line's own rule
// (formatConnection) trims and converts the texts.
std::vector<forms::FieldRow<Connection>> connectionRows() {
    using forms::Case;
    using forms::Keys;
    forms::FieldRow<Connection> call =
        forms::choiceRow(QStringLiteral("RemoteCall"), &Connection::local, QStringLiteral("Call:"),
                         QStringLiteral("If the BBS is local or long distance. For Internet transfers, select local."),
                         kCallChoices);
    // A local connection shows choice 0 and a long-distance one shows choice 1; on the way back
    // only 0 means local.
    call.get = [](const Connection& c) { return QString::number(c.local ? 0 : 1); };
    // None chosen: long distance.
    call.set = [](Connection& c, const QString& v) { c.local = v.toInt() == 0; };
    return {
        forms::textRow(QStringLiteral("RemoteId"), &Connection::node, QStringLiteral("Node Number:"),
                       QStringLiteral("The connection's node number."), 9, Keys::Digits)
            .takenAsTyped(&Connection::node),
        forms::textRow(QStringLiteral("RemotePhone"), &Connection::address, QStringLiteral("Phone/Domain:"),
                       QStringLiteral("The conneciton's BBS phone number or domain name."), 30, Keys::Any, Case::Upper)
            .takenAsTyped(&Connection::address),
        call,
        forms::textRow(QStringLiteral("RemoteThreshold"), &Connection::threshold, QStringLiteral("Threshold:"),
                       QStringLiteral("When this packet size is reached, an automatic poll is performed."), 9,
                       Keys::Digits)
            .takenAsTyped(&Connection::threshold)
            .measuredIn(QStringLiteral("k")),
        forms::textRow(QStringLiteral("RemoteMacro"), &Connection::macro, QStringLiteral("Macro:"),
                       QStringLiteral("The macro file used to connect to this client."), 20, Keys::Any, Case::Upper)
            .takenAsTyped(&Connection::macro),
        forms::textRow(QStringLiteral("RemotePassword"), &Connection::password, QStringLiteral("Password:"),
                       QStringLiteral("The session password for this connection."), 12, Keys::Any, Case::Upper,
                       forms::Control::Password)
            .takenAsTyped(&Connection::password),
    };
}

}  // namespace

// The setup, the line rules and key_ all come from DialogParameter, which must hold the hand-over
// while this dialog is built.
zelknetravlremoteedit::zelknetravlremoteedit(QWidget* parent)
    : TableLineDialog(connectionDialog(DialogParameter),
                      connectionListEditor(DialogParameter).lines, connectionRows(), parent, 0),
      key_(parseConnectionHandOver(DialogParameter).key) {
    RemoteCall = form().control<QComboBox>(QStringLiteral("RemoteCall"));
    formLoad();
}

void zelknetravlremoteedit::fillCombos() { RemoteCall->setCurrentIndex(-1); }

// Reads the text after the first "="; the threshold is taken as its numeric value here, not as
// written.
Connection zelknetravlremoteedit::parse(const QString& line) const {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return parseConnection(eq < 0 ? QString() : line.mid(eq + 1).trimmed());
}

// Example: key_ "client" with node 12, local, address "bbs.net" and threshold 0 gives "client=12
// +BBS.NET /0 ! ^". This step always succeeds.
bool zelknetravlremoteedit::compose(const Connection& fields, QString& line) {
    line = key_ + QLatin1Char('=') + formatConnection(fields);
    return true;
}

// ---- The pick list and the menu entries ---------------------------------------

PickList ravlPickList() {
    return {kRavelnodeType,
            QStringLiteral("zelknetravl"),
            kCaption,
            QStringLiteral("fraRavl"),
            QStringLiteral("lstRavl"),
            QStringLiteral("RAVL Networks (Type 1)"),
            [](QWidget* owner) {
                // The constructor has already told the sysop when no network is found, so the
                // dialog runs only for a found network.
                zelknetravledit d(owner);
                if (d.networkFound()) d.exec();
            }};
}

bool ShowRavelnode(QWidget* owner) {
    DialogOpenScope open;
    // RecordNumber 1 with an empty DialogParameter picks the first type-1 network; false means
    // none could be opened.
    RecordNumber = 1;
    DialogParameter.clear();
    zelknetravledit d(owner);
    if (!d.networkFound()) return false;
    d.exec();
    return true;
}

void ShowRavlNetworks(QWidget* owner) {
    auto form = makePickList(ravlPickList(), owner);
    forms::showConfigWindow(*form);
}

}  // namespace net
