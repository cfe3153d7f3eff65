#include "server/settings/ServerConfigEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>
#include <cmath>

#include "platform/DosPath.h"
#include "server/core/ServerConfig.h"
#include "server/core/ServerGlobals.h"
#include "server/forms/ConfigDialog.h"
#include "server/forms/EditBoxes.h"
#include "server/forms/FieldForm.h"
#include "server/forms/KeyFilter.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/RecordFile.h"
#include "shared/Ui.h"
#include "shared/WinHelpers.h"

namespace {

const QString kForm = QStringLiteral("zelk32config");
const QString kMain = QStringLiteral("frmMain");

QLineEdit* numberBox(QWidget* owner, const QString& name, int max, const QString& tip) {
    auto* b = new QLineEdit(owner);
    b->setObjectName(name);
    b->setMaxLength(max);
    b->setToolTip(tip);
    forms::setKeyFilter(b, forms::Keys::Digits);
    return b;
}

QCheckBox* checkBox(QWidget* owner, const QString& name, const QString& caption, const QString& tip) {
    auto* b = new QCheckBox(caption, owner);
    b->setObjectName(name);
    b->setToolTip(tip);
    return b;
}

QComboBox* dropDown(QWidget* owner, const QString& name, const QString& tip) {
    auto* b = new QComboBox(owner);
    b->setObjectName(name);
    b->setEditable(false);
    b->setToolTip(tip);
    return b;
}

QLabel* label(QWidget* owner, const QString& text, const QString& name = {}) {
    auto* l = new QLabel(text, owner);
    if (!name.isEmpty()) l->setObjectName(name);
    return l;
}

// A box that does not apply is greyed in the button face colour.
void enableBox(QLabel* lbl, QLineEdit* box, bool on) {
    lbl->setEnabled(on);
    box->setEnabled(on);
    QPalette pal = box->palette();
    const QPalette standard;
    pal.setColor(QPalette::Base, on ? standard.color(QPalette::Base) : standard.color(QPalette::Button));
    box->setPalette(pal);
}

qint16 checkValue(const QCheckBox* b) {
    switch (b->checkState()) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 0;
    }
}

}  // namespace

zelk32config::zelk32config(std::function<bool()> anyNodeBusy, QWidget* parent) : QDialog(parent) {
    setObjectName(kForm);
    setWindowTitle(QStringLiteral("ZELK32 - Configuration"));
    setModal(true);

    tbsOptions = new QTabBar(this);
    tbsOptions->setObjectName(QStringLiteral("tbsOptions"));
    tbsOptions->addTab(QStringLiteral("&Basic"));
    tbsOptions->addTab(QStringLiteral("&Advanced"));
    for (int i = 0; i < 2; ++i) {
        picOptions[i] = new QWidget(this);
        picOptions[i]->setObjectName(QStringLiteral("picOptions%1").arg(i));
    }
    QWidget* basic = picOptions[0];
    QWidget* advanced = picOptions[1];

    // --- Basic page ---------------------------------------------------------
    auto* general = new QGroupBox(QStringLiteral("General"), basic);
    maxlogsize = numberBox(general, QStringLiteral("maxlogsize"), 10,
                           QStringLiteral("The maximum size (in bytes) the ZELK32 logfile may grow before it is rotated."));
    startnode = numberBox(general, QStringLiteral("startnode"), 2,
                          QStringLiteral("The first node to be used for telnet connections."));
    telnetport = numberBox(general, QStringLiteral("telnetport"), 5,
                           QStringLiteral("The port to listen for telnet connections."));
    lblTelnetport = label(general, QStringLiteral("Telnet Port:"), QStringLiteral("lblTelnetport"));
    maxconnections = numberBox(general, QStringLiteral("maxconnections"), 3,
                               QStringLiteral("The number of available nodes for telnet connections."));
    runminimized = dropDown(general, QStringLiteral("runminimized"), QStringLiteral("How to display node windows."));
    auto* generalForm = new QFormLayout(general);
    generalForm->addRow(label(general, QStringLiteral("Maximum Log Size:")), maxlogsize);
    generalForm->addRow(label(general, QStringLiteral("Starting Node:")), startnode);
    generalForm->addRow(lblTelnetport, telnetport);
    generalForm->addRow(label(general, QStringLiteral("No. of Telnet Nodes:")), maxconnections);
    generalForm->addRow(label(general, QStringLiteral("Node Windows:")), runminimized);

    auto* maint = new QGroupBox(QStringLiteral("BBS Maintenance"), basic);
    monitortimezone = checkBox(maint, QStringLiteral("monitortimezone"), QStringLiteral("Auto-Update TimeZone"),
                               QStringLiteral("If enabled, ZELK32 will automatically update the BBS timezone to match the system's."));
    dailymaint = checkBox(maint, QStringLiteral("dailymaint"), QStringLiteral("Perform Daily Maintenance"),
                          QStringLiteral("If enabled, then ZELK32 will perform the daily maintenance. Disable if you run node 1 at the WFC."));
    eventbatch = checkBox(maint, QStringLiteral("eventbatch"), QStringLiteral("Enable ZK32EVNT.BAT"),
                          QStringLiteral("Enable to run ZK32EVNT.BAT at 00:01 each day."));
    networktossing = checkBox(maint, QStringLiteral("networktossing"), QStringLiteral("Perform Message Tossing"),
                              QStringLiteral("If enabled, then ZELK32 will perform network message tossing. Disable if you run node 1 at the WFC."));
    zelkevents = checkBox(maint, QStringLiteral("zelkevents"), QStringLiteral("Execute ZELK Events"),
                          QStringLiteral("If enabled, then ZELK32 will run events configured in Setmoor."));
    auto* maintLayout = new QVBoxLayout(maint);
    for (QCheckBox* b : {monitortimezone, dailymaint, eventbatch, networktossing, zelkevents}) maintLayout->addWidget(b);

    auto* lodestar = new QGroupBox(QStringLiteral("Lodestar"), basic);
    lodestarenable = checkBox(lodestar, QStringLiteral("lodestarenable"), QStringLiteral("Enable Lodestar"),
                              QStringLiteral("Help callers find your board: list it with the Lodestar listing service on its web site."));
    lblLodestarusername = label(lodestar, QStringLiteral("Username:"), QStringLiteral("lblLodestarusername"));
    lodestarusername = new QLineEdit(lodestar);
    lodestarusername->setObjectName(QStringLiteral("lodestarusername"));
    lodestarusername->setMaxLength(40);
    lodestarusername->setToolTip(QStringLiteral("Your username at the Lodestar web site."));
    lblLodestarpassword = label(lodestar, QStringLiteral("Password:"), QStringLiteral("lblLodestarpassword"));
    lodestarpassword = new QLineEdit(lodestar);
    lodestarpassword->setObjectName(QStringLiteral("lodestarpassword"));
    lodestarpassword->setMaxLength(40);
    forms::maskWithStars(lodestarpassword);
    lodestarpassword->setToolTip(QStringLiteral("Your password at the Lodestar web site."));
    auto* lodestarForm = new QFormLayout(lodestar);
    lodestarForm->addRow(lodestarenable);
    lodestarForm->addRow(lblLodestarusername, lodestarusername);
    lodestarForm->addRow(lblLodestarpassword, lodestarpassword);

    auto* misc = new QGroupBox(QStringLiteral("Miscellaneous"), basic);
    refreshstatsinterval = numberBox(misc, QStringLiteral("refreshstatsinterval"), 5,
                                     QStringLiteral("The interval to refresh the BBS statistics (in minutes)."));
    closetotaskbar = checkBox(misc, QStringLiteral("closetotaskbar"), QStringLiteral("Close to Taskbar"),
                              QStringLiteral("If enabled, ZELK32 will minimize itself instead of exiting when told to close using the X button."));
    showeventwindow = checkBox(misc, QStringLiteral("showeventwindow"), QStringLiteral("Show Event Windows"),
                               QStringLiteral("If enabled, the Daily Maintenance and Message Tossing windows will be visible and accessible."));
    savewindowpos = checkBox(misc, QStringLiteral("savewindowpos"), QStringLiteral("Save Window Position on Exit"),
                             QStringLiteral("Enable if you want ZELK32 to remember its position on your screen when closed."));
    mintotray = checkBox(misc, QStringLiteral("mintotray"), QStringLiteral("Minimize to Tray"),
                         QStringLiteral("Enable to allow ZELK32 to be minimized to the tray."));
    beeponconnect = checkBox(misc, QStringLiteral("beeponconnect"), QStringLiteral("Beep When a User Connects"),
                             QStringLiteral("If enabled, then the computer will beep whenever a user connects to ZELK32."));
    resolvehostname = checkBox(misc, QStringLiteral("resolvehostname"), QStringLiteral("Resolve User Hostname"),
                               QStringLiteral("If enabled, then ZELK32 will resolve the user's hostname. This may add a delay while connecting."));
    auto* miscForm = new QFormLayout(misc);
    miscForm->addRow(label(misc, QStringLiteral("Refresh Interval:")), refreshstatsinterval);
    for (QCheckBox* b : {closetotaskbar, showeventwindow, savewindowpos, mintotray, beeponconnect, resolvehostname})
        miscForm->addRow(b);

    auto* basicGrid = new QGridLayout(basic);
    basicGrid->addWidget(general, 0, 0);
    basicGrid->addWidget(maint, 0, 1);
    basicGrid->addWidget(lodestar, 1, 0);
    basicGrid->addWidget(misc, 1, 1);

    // --- Advanced page ------------------------------------------------------
    auto* update = new QGroupBox(QStringLiteral("Update Notification"), advanced);
    updatetype = dropDown(update, QStringLiteral("updatetype"),
                          QStringLiteral("ZELK32 can notify you if there are any Z32 updates available for download."));
    updatefreq = dropDown(update, QStringLiteral("updatefreq"),
                          QStringLiteral("You can change the frequency at which updates are checked."));
    auto* updateLayout = new QVBoxLayout(update);
    updateLayout->addWidget(updatetype);
    updateLayout->addWidget(updatefreq);

    auto* node = new QGroupBox(QStringLiteral("Node Options"), advanced);
    autoconfig = checkBox(node, QStringLiteral("autoconfig"), QStringLiteral("Automatic Node Configuration"),
                          QStringLiteral("If enabled, then ZELK32 will change node settings automatically when a user connects."));
    autoload = checkBox(node, QStringLiteral("autoload"), QStringLiteral("Internal Node Handling"),
                        QStringLiteral("If enabled, ZELK32 will use Netfoss and load the node without using LOADBBS.BAT. Disable if you wish to use LOADBBS.BAT."));
    netfossbuffer = numberBox(node, QStringLiteral("netfossbuffer"), 5,
                              QStringLiteral("The maximum amount of outgoing data to buffer before sending the TCP/IP packet to Winsock. Default = 100"));
    lblNetfossbuffer = label(node, QStringLiteral("NetFoss Buffer:"), QStringLiteral("lblNetfossbuffer"));
    netfossdelay = numberBox(node, QStringLiteral("netfossdelay"), 5,
                             QStringLiteral("The maximum amount of time to wait before sending the buffered TCP/IP packet to Winsock. Default = 100"));
    lblNetfossdelay = label(node, QStringLiteral("NetFoss Write Delay Time:"), QStringLiteral("lblNetfossdelay"));
    netfosssleep = numberBox(node, QStringLiteral("netfosssleep"), 5,
                             QStringLiteral("The amount of time NetCom should wait before releasing idle time to Windows. Default = 20"));
    lblNetfosssleep = label(node, QStringLiteral("NetFoss Sleep Time:"), QStringLiteral("lblNetfosssleep"));
    auto* nodeForm = new QFormLayout(node);
    nodeForm->addRow(autoconfig);
    nodeForm->addRow(autoload);
    nodeForm->addRow(lblNetfossbuffer, netfossbuffer);
    nodeForm->addRow(lblNetfossdelay, netfossdelay);
    nodeForm->addRow(lblNetfosssleep, netfosssleep);

    auto* advancedLayout = new QVBoxLayout(advanced);
    advancedLayout->addWidget(update);
    advancedLayout->addWidget(node);
    advancedLayout->addStretch();

    // --- buttons --------------------------------------------------------------
    QHBoxLayout* buttons = cfg::okCancelRow(this, QStringLiteral("cmdOK"), cmdOK, cmdCancel);

    auto* top = new QVBoxLayout(this);
    top->addWidget(tbsOptions);
    top->addWidget(picOptions[0]);
    top->addWidget(picOptions[1]);
    top->addLayout(buttons);

    // Key preview: the form's key handler sees every key of its controls first.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);

    connect(tbsOptions, &QTabBar::currentChanged, this, &zelk32config::tbsOptions_Click);
    connect(autoload, &QCheckBox::clicked, this, &zelk32config::autoload_Click);
    connect(lodestarenable, &QCheckBox::clicked, this, &zelk32config::lodestarenable_Click);
    connect(updatetype, &QComboBox::currentIndexChanged, this, &zelk32config::updatetype_Click);
    connect(cmdOK, &QPushButton::clicked, this, &zelk32config::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &zelk32config::cmdCancel_Click);

    cfg::guarded(QStringLiteral("Form_Load"), kForm, [&] { Form_Load(anyNodeBusy); });
}

void zelk32config::FillCombos() {
    const QStringList node{QStringLiteral("Normal"), QStringLiteral("Minimized"), QStringLiteral("Hidden")};
    const QStringList type{QStringLiteral("Disabled"), QStringLiteral("Latest Build"),
                           QStringLiteral("Unofficial and Official Releases"), QStringLiteral("Official Releases")};
    const QStringList freq{QStringLiteral("Hourly"), QStringLiteral("Daily"), QStringLiteral("Weekly"),
                           QStringLiteral("Monthly")};
    for (int i = 0; i < node.size(); ++i) AddComboItem(runminimized, node[i], i);
    for (int i = 0; i < type.size(); ++i) AddComboItem(updatetype, type[i], i);
    for (int i = 0; i < freq.size(); ++i) AddComboItem(updatefreq, freq[i], i);
}

void zelk32config::failLoad(const QString& error) {
    cfg::reportClosing(this, QStringLiteral("Form_Load"), kForm, error);
    closeRequested_ = true;
}

void zelk32config::Form_Load(const std::function<bool()>& anyNodeBusy) {
    FillCombos();
    tbsOptions->setCurrentIndex(0);
    tbsOptions_Click();

    const Zelk32Cfg& c = ServerConfig;
    const std::pair<QLineEdit*, qint32> numbers[] = {
        {startnode, c.startnode},         {telnetport, c.telnetport},       {maxconnections, c.maxconnections},
        {maxlogsize, c.maxlogsize},       {netfosssleep, c.netfosssleep},   {netfossdelay, c.netfossdelay},
        {netfossbuffer, c.netfossbuffer}, {refreshstatsinterval, c.refreshstatsinterval}};
    for (const auto& [box, value] : numbers) box->setText(QString::number(value));

    // A list position the list does not have stops the load.
    const std::pair<QComboBox*, qint16> lists[] = {
        {runminimized, c.runminimized}, {updatetype, c.updatetype}, {updatefreq, c.updatefreq}};
    for (const auto& [list, value] : lists) {
        if (value < 0 || value >= list->count()) return failLoad(QStringLiteral("Invalid property value"));
        list->setCurrentIndex(value);
    }

    const std::pair<QCheckBox*, qint16> checks[] = {
        {dailymaint, c.dailymaint},         {eventbatch, c.eventbatch},           {lodestarenable, c.lodestarenable},
        {savewindowpos, c.savewindowpos},   {mintotray, c.mintotray},             {networktossing, c.networktossing},
        {beeponconnect, c.beeponconnect},   {resolvehostname, c.resolvehostname}, {zelkevents, c.zelkevents},
        {autoconfig, c.autoconfig},         {showeventwindow, c.showeventwindow}, {monitortimezone, c.monitortimezone},
        {closetotaskbar, c.closetotaskbar}};
    for (const auto& [box, value] : checks) box->setChecked(ValCheck(value) == 1);
    // autoload is shown as it is: 2 is the greyed third state.
    switch (c.autoload) {
    case 0: autoload->setCheckState(Qt::Unchecked); break;
    case 1: autoload->setCheckState(Qt::Checked); break;
    case 2:
        autoload->setTristate(true);
        autoload->setCheckState(Qt::PartiallyChecked);
        break;
    default: return failLoad(QStringLiteral("Invalid property value"));
    }

    lodestarusername->setText(c.lodestarusername.trimmed());
    lodestarpassword->setText(c.lodestarpassword.trimmed());

    autoload_Click();
    lodestarenable_Click();
    updatetype_Click();

    // The listening port stays as it is while a node is in use.
    if (anyNodeBusy && anyNodeBusy()) {
        portLocked_ = true;
        lblTelnetport->setEnabled(false);
        telnetport->setEnabled(false);
    }
}

void zelk32config::tbsOptions_Click() {
    const int selected = tbsOptions->currentIndex();
    for (int i = 0; i < 2; ++i) {
        picOptions[i]->setVisible(i == selected);
        picOptions[i]->setEnabled(i == selected);
    }
}

void zelk32config::Form_KeyDown(int key, Qt::KeyboardModifiers shift) {
    if (key != Qt::Key_Tab || shift != Qt::ControlModifier) return;
    const int last = tbsOptions->count() - 1;
    tbsOptions->setCurrentIndex(tbsOptions->currentIndex() >= last ? 0 : tbsOptions->currentIndex() + 1);
}

bool zelk32config::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Tab && k->modifiers() == Qt::ControlModifier) {
            cfg::guarded(QStringLiteral("Form_KeyDown"), kForm, [&] { Form_KeyDown(k->key(), k->modifiers()); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void zelk32config::autoload_Click() {
    // Once clicked the box has two states again; the greyed one is only shown.
    if (autoload->isTristate() && autoload->checkState() != Qt::PartiallyChecked) autoload->setTristate(false);
    const bool on = autoload->checkState() == Qt::Checked;
    enableBox(lblNetfosssleep, netfosssleep, on);
    enableBox(lblNetfossdelay, netfossdelay, on);
    enableBox(lblNetfossbuffer, netfossbuffer, on);
}

void zelk32config::lodestarenable_Click() {
    const bool on = lodestarenable->isChecked();
    enableBox(lblLodestarusername, lodestarusername, on);
    enableBox(lblLodestarpassword, lodestarpassword, on);
}

void zelk32config::updatetype_Click() { updatefreq->setEnabled(updatetype->currentIndex() != 0); }

void zelk32config::cmdOK_Click() {
    cfg::guarded(QStringLiteral("cmdOK_Click"), kForm, [this] {
        // A port the socket cannot listen on is not stored.
        if (!portLocked_) {
            const double port = std::nearbyint(ValNumber(telnetport->text()));
            if (port < 1 || port > 32767) {
                ui::message(this, QStringLiteral("ZELK32 - Error"),
                            QStringLiteral("The telnet port must be a number from 1 to 32767."), ui::Icon::Critical);
                tbsOptions->setCurrentIndex(0);
                telnetport->setFocus();
                telnetport->selectAll();
                return;
            }
        }

        // The members without a control are taken as ServerConfig holds
        // them now, so that a value another routine stored meanwhile stays.
        Zelk32Cfg c = ServerConfig;
        c.startnode = ValInteger(startnode->text());
        if (!portLocked_) c.telnetport = ValInteger(telnetport->text());
        c.maxconnections = ValInteger(maxconnections->text());
        c.netfosssleep = ValInteger(netfosssleep->text());
        c.netfossdelay = ValInteger(netfossdelay->text());
        c.netfossbuffer = ValInteger(netfossbuffer->text());
        c.refreshstatsinterval = ValInteger(refreshstatsinterval->text());
        c.maxlogsize = ValLong(maxlogsize->text());
        c.dailymaint = checkValue(dailymaint);
        c.eventbatch = checkValue(eventbatch);
        c.lodestarenable = checkValue(lodestarenable);
        c.savewindowpos = checkValue(savewindowpos);
        c.mintotray = checkValue(mintotray);
        c.networktossing = checkValue(networktossing);
        c.beeponconnect = checkValue(beeponconnect);
        c.resolvehostname = checkValue(resolvehostname);
        c.zelkevents = checkValue(zelkevents);
        c.autoconfig = checkValue(autoconfig);
        c.showeventwindow = checkValue(showeventwindow);
        c.monitortimezone = checkValue(monitortimezone);
        c.closetotaskbar = checkValue(closetotaskbar);
        c.autoload = checkValue(autoload);
        c.runminimized = qint16(runminimized->currentData().toInt());
        c.updatetype = qint16(updatetype->currentData().toInt());
        c.updatefreq = qint16(updatefreq->currentData().toInt());
        c.lodestarusername = lodestarusername->text().trimmed().left(40);
        c.lodestarpassword = lodestarpassword->text().trimmed().left(40);
        if (c.maxconnections > 100) c.maxconnections = 100;

        QString error;
        if (!WriteServerCfg(c, error)) {
            // The sysop is told, the settings in memory are those of the file.
            cfg::reportClosing(this, QStringLiteral("cmdOK_Click"), kForm, error);
            LoadCfg(CfgLoad::Reload);
            reject();
            return;
        }
        ServerConfig = c;
        LoadCfg(CfgLoad::Reload);
        accept();
    });
}

void zelk32config::cmdCancel_Click() { reject(); }

void zelk32config::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (closeRequested_) cfg::closeWhenShown(this);
}

void ShowZelk32Config(QWidget* owner, const Zelk32ConfigHooks& hooks) {
    {
        zelk32config form(hooks.anyNodeBusy, owner);
        DialogOpenScope open;
        if (hooks.showModal)
            hooks.showModal(form);
        else
            form.exec();
    }
    const QString proc = QStringLiteral("mnuSettingsZelk32_Click");
    cfg::guarded(proc, kMain, [&] {
        if (hooks.openListenPort && !(hooks.anyNodeBusy && hooks.anyNodeBusy())) hooks.openListenPort();
    });
    cfg::guarded(proc, kMain, [&] { if (hooks.refillNodeList) hooks.refillNodeList(); });
    cfg::guarded(proc, kMain, [&] { if (hooks.trayIcon) hooks.trayIcon(ServerConfig.mintotray == 1); });
    cfg::guarded(proc, kMain, [&] { if (hooks.enableAutoNodeSetup) hooks.enableAutoNodeSetup(ServerConfig.autoconfig == 0); });
    cfg::guarded(proc, kMain, [&] { if (hooks.enableUpdaterTimer) hooks.enableUpdaterTimer(ServerConfig.updatetype >= 1); });
}
