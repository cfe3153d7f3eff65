/*
 * Presents the server's Zelk32Cfg settings as a two-page dialog. Each frame's controls are
 * produced by one FormSet from row tables, and the governed boxes are then looked up by member
 * name. The constructor builds the pages, then runs Form_Load. Form_Load checks the stored list
 * and check-box values, shows the config and syncs the greyed boxes. A value it cannot show sets
 * closeRequested_, and showEvent then closes the window. OK validates the port, collects into a
 * copy of ServerConfig, writes it, and only after a successful write replaces ServerConfig and
 * reloads. ShowZelk32Config runs the dialog, then pushes the settings to the main window through
 * optional hooks.
 */
#include "server/settings/ServerConfigEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <memory>
#include <vector>

#include "platform/DosPath.h"
#include "server/core/ServerConfig.h"
#include "server/core/ServerGlobals.h"
#include "server/forms/ConfigDialog.h"
#include "server/forms/EditBoxes.h"
#include "server/forms/FieldForm.h"
#include "server/forms/Governing.h"
#include "server/forms/KeyFilter.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/RecordFile.h"
#include "shared/ui/Ui.h"
#include "shared/WinHelpers.h"

namespace {

// Module name under which this window's guarded steps and errors are reported.
const QString kForm = QStringLiteral("zelk32config");
// Module name for the follow-up steps run on the main window's behalf after the dialog closes.
const QString kMain = QStringLiteral("frmMain");

using Row = forms::FieldRow<Zelk32Cfg>;

// A check box showing 1 ticked and anything else clear.
Row check(const QString& member, qint16 Zelk32Cfg::*m, const QString& caption, const QString& tip) {
    // The standard check row is kept, and only its getter is replaced.
    Row r = forms::checkRow(member, m, caption, tip);
    // The getter hands the row the string "1" or "0", so a stored 1 shows ticked and any other
    // value, 2 included, shows clear.
    r.get = [m](const Zelk32Cfg& c) { return QString::number(ValCheck(c.*m) == 1 ? 1 : 0); };
    return r;
}

// The listing-service boxes: shown and stored trimmed, at most 40 characters.
Row lodestarText(const QString& member, QString Zelk32Cfg::*m, const QString& caption, const QString& tip,
                 forms::Control kind) {
    // The row already limits typing to 40 characters; the getter and setter below add trimming.
    Row r = forms::textRow(member, m, caption, tip, 40, forms::Keys::Any, forms::Case::AsTyped, kind);
    // Trimming on display means stored padding never appears in the box.
    r.get = [m](const Zelk32Cfg& c) { return (c.*m).trimmed(); };
    // Stored trimmed and cut to 40, so "  abc  " is saved as "abc".
    r.set = [m](Zelk32Cfg& c, const QString& v) { c.*m = v.trimmed().left(40); };
    return r;
}

// The list position is the stored value: Normal 0, Minimized 1, Hidden 2. Form_Load refuses any
// value outside 0 to count-1.
const QStringList kNodeWindows{QStringLiteral("Normal"), QStringLiteral("Minimized"), QStringLiteral("Hidden")};
// Index 0 is Disabled. updatetype_Click greys the frequency list for it, and the updater timer is
// enabled only for 1 and above.
const QStringList kUpdateTypes{QStringLiteral("Disabled"), QStringLiteral("Latest Build"),
                               QStringLiteral("Unofficial and Official Releases"), QStringLiteral("Official Releases")};
// The list position is the stored updatefreq.
const QStringList kUpdateFrequencies{QStringLiteral("Hourly"), QStringLiteral("Daily"), QStringLiteral("Weekly"),
                                     QStringLiteral("Monthly")};

// The controls of each frame, in tab order.
std::vector<Row> generalRows() {
    // Each number row's last argument is its maximum length in characters. For example, the port
    // takes 5 digits and the node count 3.
    return {
        forms::numberRow("maxlogsize", &Zelk32Cfg::maxlogsize, "Maximum Log Size:",
                         "The maximum size (in bytes) the ZELK32 logfile may grow before it is rotated.", 10),
        forms::numberRow("startnode", &Zelk32Cfg::startnode,
                         "Starting Node:", "The first node to be used for telnet connections.", 2),
        forms::numberRow("telnetport", &Zelk32Cfg::telnetport,
                         "Telnet Port:", "The port to listen for telnet connections.", 5),
        forms::numberRow("maxconnections", &Zelk32Cfg::maxconnections,
                         "No. of Telnet Nodes:", "The number of available nodes for telnet connections.", 3),
        forms::choiceRow("runminimized", &Zelk32Cfg::runminimized, "Node Windows:", "How to display node windows.",
                         kNodeWindows),
    };
}

// Maintenance switches, each stored as 1 when ticked and 0 when clear.
std::vector<Row> maintenanceRows() {
    return {
        check("monitortimezone", &Zelk32Cfg::monitortimezone, "Auto-Update TimeZone",
              "If enabled, ZELK32 will automatically update the BBS timezone to match the system's."),
        check("dailymaint", &Zelk32Cfg::dailymaint, "Perform Daily Maintenance",
              "If enabled, then ZELK32 will perform the daily maintenance. Disable if you run node 1 at the WFC."),
        check("eventbatch", &Zelk32Cfg::eventbatch, "Enable ZK32EVNT.BAT", "Enable to run ZK32EVNT.BAT at 00:01 each day."),
        check("networktossing", &Zelk32Cfg::networktossing, "Perform Message Tossing",
              "If enabled, then ZELK32 will perform network message tossing. Disable if you run node 1 at the WFC."),
        check("zelkevents", &Zelk32Cfg::zelkevents, "Execute ZELK Events",
              "If enabled, then ZELK32 will run events configured in Setmoor."),
    };
}

// The enable box governs the two text boxes below it, through lodestarenable_Click.
std::vector<Row> lodestarRows() {
    return {
        check("lodestarenable", &Zelk32Cfg::lodestarenable, "Enable Lodestar",
              "Help callers find your board: list it with the Lodestar listing service on its web site."),
        lodestarText("lodestarusername", &Zelk32Cfg::lodestarusername, "Username:",
                     "Your username at the Lodestar web site.", forms::Control::Text),
        lodestarText("lodestarpassword", &Zelk32Cfg::lodestarpassword, "Password:",
                     "Your password at the Lodestar web site.", forms::Control::Password),
    };
}

// The refresh interval is a number of minutes, at most 5 digits. The rest are 1/0 switches.
std::vector<Row> miscellaneousRows() {
    return {
        forms::numberRow("refreshstatsinterval", &Zelk32Cfg::refreshstatsinterval,
                         "Refresh Interval:", "The interval to refresh the BBS statistics (in minutes).", 5),
        check("closetotaskbar", &Zelk32Cfg::closetotaskbar, "Close to Taskbar",
              "If enabled, ZELK32 will minimize itself instead of exiting when told to close using the X button."),
        check("showeventwindow", &Zelk32Cfg::showeventwindow, "Show Event Windows",
              "If enabled, the Daily Maintenance and Message Tossing windows will be visible and accessible."),
        check("savewindowpos", &Zelk32Cfg::savewindowpos, "Save Window Position on Exit",
              "Enable if you want ZELK32 to remember its position on your screen when closed."),
        check("mintotray", &Zelk32Cfg::mintotray, "Minimize to Tray",
              "Enable to allow ZELK32 to be minimized to the tray."),
        check("beeponconnect", &Zelk32Cfg::beeponconnect, "Beep When a User Connects",
              "If enabled, then the computer will beep whenever a user connects to ZELK32."),
        check("resolvehostname", &Zelk32Cfg::resolvehostname, "Resolve User Hostname",
              "If enabled, then ZELK32 will resolve the user's hostname. This may add a delay while connecting."),
    };
}

// The captions are empty; the frame caption and the tooltips label these two lists.
std::vector<Row> updateRows() {
    return {
        forms::choiceRow("updatetype", &Zelk32Cfg::updatetype, "",
                         "ZELK32 can notify you if there are any Z32 updates available for download.", kUpdateTypes),
        forms::choiceRow("updatefreq", &Zelk32Cfg::updatefreq, "",
                         "You can change the frequency at which updates are checked.", kUpdateFrequencies),
    };
}

// autoload uses the plain check row, not check(), so its stored 2 can appear as the partial state.
// The three NetFoss boxes follow it through autoload_Click.
std::vector<Row> nodeRows() {
    // autoload shows 2 as the greyed third state.
    return {
        check("autoconfig", &Zelk32Cfg::autoconfig, "Automatic Node Configuration",
              "If enabled, then ZELK32 will change node settings automatically when a user connects."),
        forms::checkRow("autoload", &Zelk32Cfg::autoload, QStringLiteral("Internal Node Handling"),
                        QStringLiteral("If enabled, ZELK32 will use Netfoss and load the node without using "
                                       "LOADBBS.BAT. Disable if you wish to use LOADBBS.BAT.")),
        forms::numberRow(
            "netfossbuffer", &Zelk32Cfg::netfossbuffer, "NetFoss Buffer:",
            "The maximum amount of outgoing data to buffer before sending the TCP/IP packet to Winsock. Default = 100",
            5),
        forms::numberRow(
            "netfossdelay", &Zelk32Cfg::netfossdelay, "NetFoss Write Delay Time:",
            "The maximum amount of time to wait before sending the buffered TCP/IP packet to Winsock. Default = 100",
            5),
        forms::numberRow("netfosssleep", &Zelk32Cfg::netfosssleep, "NetFoss Sleep Time:",
                         "The amount of time NetCom should wait before releasing idle time to Windows. Default = 20",
                         5),
    };
}

// A box that does not apply is greyed in the button face colour.
void enableBox(QLabel* lbl, QLineEdit* box, bool on) {
    // A disabled control takes no focus and no input, so a greyed box keeps the value it showed.
    // collect still gathers that value.
    lbl->setEnabled(on);
    box->setEnabled(on);
    QPalette pal = box->palette();
    const QPalette standard;
    // A freshly built palette supplies the style's colours, so re-enabling brings back the normal
    // background and not one stored earlier.
    pal.setColor(QPalette::Base, on ? standard.color(QPalette::Base) : standard.color(QPalette::Button));
    box->setPalette(pal);
}

}  // namespace

zelk32config::~zelk32config() = default;

zelk32config::zelk32config(std::function<bool()> anyNodeBusy, QWidget* parent)
    : QDialog(parent), frames_(std::make_unique<forms::FormSet<Zelk32Cfg>>()) {
    setObjectName(kForm);
    setWindowTitle(QStringLiteral("ZELK32 - Configuration"));
    setModal(true);

    tbsOptions = new QTabBar(this);
    tbsOptions->setObjectName(QStringLiteral("tbsOptions"));
    tbsOptions->addTab(QStringLiteral("&Basic"));
    tbsOptions->addTab(QStringLiteral("&Advanced"));
    // The pages share one place: the window keeps the size of the larger
    // whichever is shown.
    pages_ = new QStackedWidget(this);
    // There are two pages, one per tab, in the same order as the tabs.
    for (int i = 0; i < 2; ++i) {
        picOptions[i] = new QWidget(pages_);
        picOptions[i]->setObjectName(QStringLiteral("picOptions%1").arg(i));
        pages_->addWidget(picOptions[i]);
    }
    QWidget* basic = picOptions[0];
    QWidget* advanced = picOptions[1];

    // A frame of the page holding one field form.
    auto frame = [this](QWidget* page, const QString& caption, std::vector<Row> rows) {
        // Each frame's rows are added to the one shared FormSet, so show, collect and tab chaining
        // cover every frame together.
        auto* box = new QGroupBox(caption, page);
        auto* grid = new QGridLayout(box);
        frames_->add(std::move(rows), box, grid);
        // An empty stretching row below the last control keeps the rows packed at the top of a
        // taller frame.
        grid->setRowStretch(grid->rowCount(), 1);
        return box;
    };
    auto* basicGrid = new QGridLayout(basic);
    basicGrid->addWidget(frame(basic, QStringLiteral("General"), generalRows()), 0, 0);
    basicGrid->addWidget(frame(basic, QStringLiteral("BBS Maintenance"), maintenanceRows()), 0, 1);
    basicGrid->addWidget(frame(basic, QStringLiteral("Lodestar"), lodestarRows()), 1, 0);
    basicGrid->addWidget(frame(basic, QStringLiteral("Miscellaneous"), miscellaneousRows()), 1, 1);
    auto* advancedLayout = new QVBoxLayout(advanced);
    advancedLayout->addWidget(frame(advanced, QStringLiteral("Update Notification"), updateRows()));
    advancedLayout->addWidget(frame(advanced, QStringLiteral("Node Options"), nodeRows()));
    advancedLayout->addStretch();

    // The controls are fetched by member name only after every frame exists, because the lookups
    // need the rows already added.
    const forms::FormSet<Zelk32Cfg>& f = *frames_;
    maxlogsize = f.control<QLineEdit>(QStringLiteral("maxlogsize"));
    telnetport = f.control<QLineEdit>(QStringLiteral("telnetport"));
    runminimized = f.control<QComboBox>(QStringLiteral("runminimized"));
    lodestarenable = f.control<QCheckBox>(QStringLiteral("lodestarenable"));
    lodestarusername = f.control<QLineEdit>(QStringLiteral("lodestarusername"));
    lodestarpassword = f.control<QLineEdit>(QStringLiteral("lodestarpassword"));
    updatetype = f.control<QComboBox>(QStringLiteral("updatetype"));
    updatefreq = f.control<QComboBox>(QStringLiteral("updatefreq"));
    autoload = f.control<QCheckBox>(QStringLiteral("autoload"));
    netfossbuffer = f.control<QLineEdit>(QStringLiteral("netfossbuffer"));
    netfossdelay = f.control<QLineEdit>(QStringLiteral("netfossdelay"));
    netfosssleep = f.control<QLineEdit>(QStringLiteral("netfosssleep"));
    // Each label is found by the member it captions, under the name given.
    lblTelnetport = f.label(QStringLiteral("telnetport"), QStringLiteral("lblTelnetport"));
    lblLodestarusername = f.label(QStringLiteral("lodestarusername"), QStringLiteral("lblLodestarusername"));
    lblLodestarpassword = f.label(QStringLiteral("lodestarpassword"), QStringLiteral("lblLodestarpassword"));
    lblNetfossbuffer = f.label(QStringLiteral("netfossbuffer"), QStringLiteral("lblNetfossbuffer"));
    lblNetfossdelay = f.label(QStringLiteral("netfossdelay"), QStringLiteral("lblNetfossdelay"));
    lblNetfosssleep = f.label(QStringLiteral("netfosssleep"), QStringLiteral("lblNetfosssleep"));

    // --- buttons --------------------------------------------------------------
    QHBoxLayout* buttons = forms::okCancelRow(this, QStringLiteral("cmdOK"), cmdOK, cmdCancel);

    // The window stacks three parts top to bottom: the tab bar, the page stack and the button row.
    auto* top = new QVBoxLayout(this);
    top->addWidget(tbsOptions);
    top->addWidget(pages_);
    top->addLayout(buttons);

    // Tab order: the frames in table order, then OK and Cancel.
    f.chainTabs({cmdOK, cmdCancel});

    // Key preview: the form's key handler sees every key of its controls first.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);

    // Switching tabs, by click, key or Form_KeyDown, swaps the page shown and which page is
    // enabled.
    connect(tbsOptions, &QTabBar::currentChanged, this, &zelk32config::tbsOptions_Click);
    // The governed boxes follow the state, however it changed: a click, a
    // key, or a screen reader's toggle.
    forms::governs(autoload, {}, [this](bool) { autoload_Click(); });
    // The governed boxes re-evaluate on any state change of their check box.
    forms::governs(lodestarenable, {}, [this](bool) { lodestarenable_Click(); });
    // The frequency list follows the update type on every index change, including those made by
    // frames_->show.
    connect(updatetype, &QComboBox::currentIndexChanged, this, &zelk32config::updatetype_Click);
    connect(cmdOK, &QPushButton::clicked, this, &zelk32config::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &zelk32config::cmdCancel_Click);

    // Form_Load runs inside the constructor, so closeRequested_ is already settled when the dialog
    // is first shown.
    forms::guarded(QStringLiteral("Form_Load"), kForm, [&] { Form_Load(anyNodeBusy); });
    // Focus starts in the first General box.
    maxlogsize->setFocus();
}

// The failure is reported before the close is requested, and the window closes when it is shown.
void zelk32config::failLoad(const QString& error) {
    forms::reportClosing(this, QStringLiteral("Form_Load"), kForm, error);
    closeRequested_ = true;
}

void zelk32config::Form_Load(const std::function<bool()>& anyNodeBusy) {
    // Starting on Basic and calling the handler directly enables page 0 and disables page 1, even
    // if the index did not change and no signal fired.
    tbsOptions->setCurrentIndex(0);
    tbsOptions_Click();

    // A list position the list does not have, or a check box value it
    // cannot show, stops the load.
    const Zelk32Cfg& c = ServerConfig;
    // Each combo's stored index is checked against its own list. For example, updatetype 4 fails
    // with the four update types, whose last index is 3.
    const std::pair<QComboBox*, qint16> lists[] = {
        {runminimized, c.runminimized}, {updatetype, c.updatetype}, {updatefreq, c.updatefreq}};
    for (const auto& [list, value] : lists)
        if (value < 0 || value >= list->count()) return failLoad(QStringLiteral("Invalid property value"));
    // autoload may be 0, 1 or 2, where 2 is the partial state; anything else stops the load.
    if (c.autoload < 0 || c.autoload > 2) return failLoad(QStringLiteral("Invalid property value"));
    // The controls are filled only after every check has passed, so a failed load never shows a
    // partial config.
    frames_->show(c);

    // The three handlers are called explicitly so the greyed state matches the values just shown.
    autoload_Click();
    lodestarenable_Click();
    updatetype_Click();

    // The listening port stays as it is while a node is in use; the box
    // says so to whoever finds it greyed out.
    if (anyNodeBusy && anyNodeBusy()) {
        // portLocked_ also makes cmdOK_Click skip the port check and keep the stored port.
        portLocked_ = true;
        lblTelnetport->setEnabled(false);
        telnetport->setEnabled(false);
        // The note is appended to the existing tooltip, so the original wording remains first.
        telnetport->setToolTip(telnetport->toolTip() + QStringLiteral(" It cannot be changed while a node is in use."));
    }
}

void zelk32config::tbsOptions_Click() {
    const int selected = tbsOptions->currentIndex();
    pages_->setCurrentIndex(selected);
    // Only the shown page is enabled. Disabled controls take no focus, so Tab cannot wander into
    // the hidden page.
    for (int i = 0; i < 2; ++i) picOptions[i]->setEnabled(i == selected);
}

void zelk32config::Form_KeyDown(int key, Qt::KeyboardModifiers shift) {
    // Only Ctrl+Tab with no other modifier counts, so Ctrl+Shift+Tab does nothing here.
    if (key != Qt::Key_Tab || shift != Qt::ControlModifier) return;
    const int last = tbsOptions->count() - 1;
    // The tabs cycle round: with two tabs, index 1 goes back to 0, and 0 goes to 1.
    tbsOptions->setCurrentIndex(tbsOptions->currentIndex() >= last ? 0 : tbsOptions->currentIndex() + 1);
}

bool zelk32config::eventFilter(QObject* watched, QEvent* event) {
    // The filter sits on every child that existed at construction, so a Ctrl+Tab is seen before
    // any of those controls gets it.
    if (event->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Tab && k->modifiers() == Qt::ControlModifier) {
            forms::guarded(QStringLiteral("Form_KeyDown"), kForm, [&] { Form_KeyDown(k->key(), k->modifiers()); });
            // The key is consumed, so a control never receives the Ctrl+Tab it was handled for.
            return true;
        }
    }
    // All other events go on to their control as usual.
    return QDialog::eventFilter(watched, event);
}

void zelk32config::autoload_Click() {
    // Once clicked the box has two states again; the greyed one is only shown.
    if (autoload->isTristate() && autoload->checkState() != Qt::PartiallyChecked) autoload->setTristate(false);
    // A partial box (a stored 2) counts as off, and the NetFoss boxes are greyed.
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

// Index 0 (Disabled) greys the frequency list; it is not cleared, and collect still stores it.
void zelk32config::updatetype_Click() { updatefreq->setEnabled(updatetype->currentIndex() != 0); }

void zelk32config::cmdOK_Click() {
    forms::guarded(QStringLiteral("cmdOK_Click"), kForm, [this] {
        // A port the socket cannot listen on is not stored.
        if (!portLocked_) {
            // The text is rounded half to even, so "80.5" becomes 80 and "81.5" becomes 82, before
            // the range test.
            const double port = RoundHalfEven(ValNumber(telnetport->text()));
            // Values outside 1 to 32767 are refused, which includes 0.
            if (port < 1 || port > 32767) {
                ui::message(this, QStringLiteral("ZELK32 - Error"),
                            QStringLiteral("The telnet port must be a number from 1 to 32767."), ui::Icon::Critical);
                // The dialog switches to the Basic page, where the port box is, before focusing it
                // and selecting its text.
                tbsOptions->setCurrentIndex(0);
                telnetport->setFocus();
                telnetport->selectAll();
                return;
            }
        }

        // The members without a control are taken as ServerConfig holds
        // them now, so that a value another routine stored meanwhile stays.
        Zelk32Cfg c = ServerConfig;
        frames_->collect(c);
        // A locked port keeps the stored value, whatever the greyed box holds.
        if (portLocked_) c.telnetport = ServerConfig.telnetport;
        // The node count is capped at 100, so a typed 250 is saved as 100.
        if (c.maxconnections > 100) c.maxconnections = 100;

        QString error;
        if (!WriteServerCfg(c, error)) {
            // The sysop is told which file and why; the settings in memory
            // stay those of the file, the window those typed.
            forms::reportSaveFailed(this, QStringLiteral("cmdOK_Click"), kForm, error);
            // Returning without accept leaves the dialog open, so the sysop can retry or cancel.
            return;
        }
        // The global is replaced only after the file write succeeds, and the reload then follows
        // from that new state.
        ServerConfig = c;
        LoadCfg(CfgLoad::Reload);
        accept();
    });
}

void zelk32config::cmdCancel_Click() { reject(); }

void zelk32config::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Closes a window whose load failed, once it has become visible.
    if (closeRequested_) forms::closeWhenShown(this);
}

void ShowZelk32Config(QWidget* owner, const Zelk32ConfigHooks& hooks) {
    {
        // The inner block ends the dialog and the DialogOpen scope before the main window's
        // follow-ups run.
        zelk32config form(hooks.anyNodeBusy, owner);
        DialogOpenScope open;
        // A showModal hook, when given, replaces exec as the way the dialog is shown.
        if (hooks.showModal)
            hooks.showModal(form);
        else
            form.exec();
    }
    const QString proc = QStringLiteral("mnuSettingsZelk32_Click");
    // Each follow-up is guarded on its own under mnuSettingsZelk32_Click of frmMain, and each is
    // skipped when its hook is empty.
    forms::guarded(proc, kMain, [&] {
        // The listen port is reopened only when no node is busy, matching the port lock in
        // Form_Load.
        if (hooks.openListenPort && !(hooks.anyNodeBusy && hooks.anyNodeBusy())) hooks.openListenPort();
    });
    forms::guarded(proc, kMain, [&] { if (hooks.refillNodeList) hooks.refillNodeList(); });
    // These follow-ups read ServerConfig after the dialog. After Cancel, or a failed save, they
    // see the settings as they were before.
    forms::guarded(proc, kMain, [&] { if (hooks.trayIcon) hooks.trayIcon(ServerConfig.mintotray == 1); });
    // The hook receives true when autoconfig is 0, and false otherwise.
    forms::guarded(proc, kMain, [&] { if (hooks.enableAutoNodeSetup) hooks.enableAutoNodeSetup(ServerConfig.autoconfig == 0); });
    forms::guarded(proc, kMain, [&] { if (hooks.enableUpdaterTimer) hooks.enableUpdaterTimer(ServerConfig.updatetype >= 1); });
}
