#include "server/board/ChannelEditor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cctype>

#include "platform/DosPath.h"
#include "server/core/ServerGlobals.h"
#include "server/forms/ConfigDialog.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/RecordFile.h"
#include "shared/RecordSave.h"
#include "shared/RecordsBoard.h"
#include "shared/ui/Ui.h"

namespace board {

namespace {

const QString kForm = QStringLiteral("zelkchannel");
const QString kCaption = QStringLiteral("ZELK - Channel Configuration");
constexpr int kNodes = 100;

using Row = forms::FieldRow<ChannelXCfg>;

const QString kBadAddress = QStringLiteral("The base address must be a hexadecimal number from 0 to FFFF.");

std::vector<Row> rows() {
    Row address{QStringLiteral("baseaddy"), forms::Control::Text, QStringLiteral("Base Address:"),
                QStringLiteral("Base address of the port to use for this node."), 5, forms::Keys::Any,
                forms::Case::AsTyped,
                [](const ChannelXCfg& r) { return QString::number(quint16(r.baseaddy), 16).toUpper(); },
                [](ChannelXCfg& r, const QString& v) { r.baseaddy = hexAddress(v).value_or(r.baseaddy); }, {},
                [](const QString& v) { return hexAddress(v) ? QString() : kBadAddress; }};
    return {
        forms::textRow("init1", &ChannelXCfg::init1, "Init String 1:", "Modem initialization string #1.", 40),
        forms::textRow("init2", &ChannelXCfg::init2, "Init String 2:", "Modem initialization string #2", 40),
        forms::textRow("init3", &ChannelXCfg::init3, "Init String 3:", "Modem initialization string #3.", 40),
        forms::textRow("answer", &ChannelXCfg::answer, "Answer String:", "Modem command to answer an incoming call.",
                       20),
        forms::textRow("dial", &ChannelXCfg::dial, "Dial String:", "Modem command to make an outgoing call.", 20),
        forms::textRow("offhook", &ChannelXCfg::offhook, "Off-Hook String:", "Modem command to take the line off-hook.",
                       20),
        forms::numberRow("baudrate", &ChannelXCfg::baudrate, "Baudrate:", "Highest baudrate supported by this node.",
                         6),
        forms::switchRow(QStringLiteral("lockedbaud"), &ChannelXCfg::lockedbaud, QStringLiteral("Locked"),
                         QStringLiteral("Enable to lock the baudrate.")),
        forms::listRow(QStringLiteral("rtscts"), &ChannelXCfg::rtscts, QStringLiteral("CTS/RTS Handshake:"),
                       QStringLiteral("Hardware handshake options."),
                       {QStringLiteral("No"), QStringLiteral("Yes (Normal)"), QStringLiteral("Yes (Slow)")}),
        forms::listRow(QStringLiteral("serialport"), &ChannelXCfg::serialport, QStringLiteral("Serial Port:"),
                       QStringLiteral("Serial port to use for this node."), serialPorts()),
        address,
        forms::numberRow("irq", &ChannelXCfg::irq, "IRQ:", "IRQ of the port to use for this node.", 2),
        forms::numberRow("minbaud", &ChannelXCfg::minbaud,
                         "Minimum Baudrate:", "Minimum baudrate allowed to connect to this node.", 6),
    };
}

QString nodeCaption(int node) { return QStringLiteral("Node %1 / %2").arg(node).arg(kNodes); }

QPushButton* button(QWidget* parent, const char* name, const QString& caption, const char* tip) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(QLatin1String(tip));
    b->setAutoDefault(false);
    return b;
}

}  // namespace

QStringList serialPorts() {
    QStringList out{QStringLiteral("Local")};
    for (int i = 1; i <= 8; ++i) out << QStringLiteral("COM%1").arg(i);
    for (int i = 1; i <= 56; ++i) out << QStringLiteral("DigiBoard Port %1").arg(i);
    for (int i = 0; i <= 15; ++i) out << QStringLiteral("Fossil Device %1").arg(i);
    return out;
}

std::optional<qint16> hexAddress(const QString& text) {
    const QString t = trimBlanks(text);
    if (t.isEmpty()) return std::nullopt;
    int value = 0;
    for (const QChar c : t) {
        const int digit = c.unicode() < 128 && std::isxdigit(c.unicode()) ? QString(c).toInt(nullptr, 16) : -1;
        if (digit < 0) return std::nullopt;
        value = value * 16 + digit;
        if (value > 0xFFFF) return std::nullopt;
    }
    return qint16(quint16(value));
}

zelkchannel::zelkchannel(QWidget* parent) : SingleRecordForm<ChannelXCfg>(kForm, kCaption, parent) {
    fraNode = new QGroupBox(nodeCaption(1), this);
    fraNode->setObjectName(QStringLiteral("fraNode"));
    auto* grid = new QGridLayout(fraNode);
    addFrame(rows(), fraNode, grid);

    scrNodeScroll = new QScrollBar(Qt::Horizontal, this);
    scrNodeScroll->setObjectName(QStringLiteral("scrNodeScroll"));
    scrNodeScroll->setAccessibleName(QStringLiteral("Node"));
    PreviousNode = button(this, "PreviousNode", QStringLiteral("\u00AB"), "Previous node.");
    PreviousNode->setAccessibleName(QStringLiteral("Previous Node"));
    NextNode = button(this, "NextNode", QStringLiteral("\u00BB"), "Next node.");
    NextNode->setAccessibleName(QStringLiteral("Next Node"));
    cmdReload = button(this, "cmdReload", QStringLiteral("Reload"), "Reload this node.");
    cmdOK = button(this, "cmdOK", QStringLiteral("Save"), "Save this node.");
    cmdOK->setDefault(true);
    cmdCancel = button(this, "cmdCancel", QStringLiteral("Close"), "Close this window.");
    setupnode = new QLabel(QStringLiteral("<a href=\"setup\">Setup This Node For ZELK32</a>"), this);
    setupnode->setObjectName(QStringLiteral("setupnode"));
    setupnode->setToolTip(QStringLiteral("Click here to automatically setup this node for use with ZELK32."));
    forms::linkLabel(setupnode, [this] { setupnode_Click(); });

    auto* navigation = new QHBoxLayout;
    navigation->addWidget(PreviousNode);
    navigation->addWidget(scrNodeScroll, 1);
    navigation->addWidget(NextNode);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(setupnode);
    buttons->addStretch();
    buttons->addWidget(cmdReload);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* top = new QVBoxLayout(this);
    top->addWidget(fraNode);
    top->addLayout(navigation);
    top->addLayout(buttons);

    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdReload, &QPushButton::clicked, this, [this] { handler("cmdReload_Click", [this] { cmdReload_Click(); }); });
    connect(NextNode, &QPushButton::clicked, this, [this] { handler("NextNode_Click", [this] { NextNode_Click(); }); });
    connect(PreviousNode, &QPushButton::clicked, this,
            [this] { handler("PreviousNode_Click", [this] { PreviousNode_Click(); }); });
    connect(scrNodeScroll, &QScrollBar::valueChanged, this,
            [this] { handler("scrNodeScroll_Change", [this] { scrNodeScroll_Change(); }); });

    handler("Form_Load", [this] { Form_Load(); });
    // The arrows, the scroll bar and the preset link come after the boxes,
    // before the window's buttons.
    forms::finishWindow(this, frames().inputs(),
                        {PreviousNode, scrNodeScroll, NextNode, setupnode, cmdReload, cmdOK, cmdCancel});
}

template <class F>
void zelkchannel::handler(const char* procedure, F&& step) {
    forms::guarded(QLatin1String(procedure), kForm, std::forward<F>(step));
}

void zelkchannel::Form_Load() {
    Loading = true;
    CreateFile(channelsCfgLayout().dosPath());
    CreateFile(channelXCfgLayout().dosPath());
    CurrentNode = 1;
    fraNode->setTitle(nodeCaption(1));
    LoadNode(1);
    scrNodeScroll->setMinimum(1);
    scrNodeScroll->setMaximum(kNodes);
    scrNodeScroll->setValue(1);
    if (ServerConfig.autoconfig == 1)
        ui::message(this, QStringLiteral("ZELK32 - Message"),
                    QStringLiteral("Automatic Node Configuration is active.\r\n"
                                   "Any changes to ZELK32 nodes will be lost when a user connects."),
                    ui::Icon::Information);
    Loading = false;
}

void zelkchannel::LoadNode(int n) {
    if (n >= 1) CurrentNode = n;
    if (auto error = caughtError([this] {
            if (loadRecord()) fraNode->setTitle(nodeCaption(CurrentNode));
        }))
        loadFailed(*error);
}

QString zelkchannel::recordName() const { return QStringLiteral("Node %1").arg(CurrentNode); }

bool zelkchannel::readRecord(ChannelXCfg& r, QString& error) {
    return rec::loadRecord(channelXCfgLayout(), CurrentNode, r, error);
}

void zelkchannel::loadFailed(const QString& error) {
    ui::message(this, QStringLiteral("ZELK32 - Error"),
                QStringLiteral("Error reading node %1, closing configuration.").arg(CurrentNode), ui::Icon::Critical);
    ErrorLog(QStringLiteral("LoadNode"), ProgramVersion, kForm, error);
    requestClose();
}

bool zelkchannel::baseRecord(ChannelXCfg& r, QString& error) {
    // Read again, so that the spares go back as stored now.
    return readRecord(r, error);
}

bool zelkchannel::check(ChannelXCfg& r) {
    ChannelsCfg s;
    if (QString error; !rec::loadRecord(channelsCfgLayout(), CurrentNode, s, error)) {
        saveReadFailed(error);
        return false;
    }
    s.init1 = r.init1;
    s.baudrate = r.baudrate;
    s.lockedbaud = r.lockedbaud;
    s.rtscts = r.rtscts;
    s.serialport = r.serialport;
    s.baseaddy = r.baseaddy;
    s.irq = r.irq;
    s.minbaud = r.minbaud;
    short_ = s;
    return true;
}

void zelkchannel::saveReadFailed(const QString& error) {
    // A record that cannot be read back is not written over: the window
    // closes.
    forms::reportSaveFailed(this, QStringLiteral("cmdOK_Click"), kForm, error,
                            QStringLiteral("Error saving node %1, closing configuration.").arg(CurrentNode), QString());
    requestClose();
}

bool zelkchannel::writeRecord(const ChannelXCfg& r, QString& error) {
    // CHANNELS.CFG is left alone when CHANNELX.CFG fails, so the two files
    // still agree.
    halfSaved_ = false;
    if (!rec::saveRecord(channelXCfgLayout(), CurrentNode, r, error)) return false;
    halfSaved_ = !rec::saveRecord(channelsCfgLayout(), CurrentNode, short_, error);
    return !halfSaved_;
}

QString zelkchannel::saveHeadline() const {
    return halfSaved_ ? QStringLiteral("Error saving node %1: CHANNELX.CFG was written, but CHANNELS.CFG could not be.")
                            .arg(CurrentNode)
                      : QStringLiteral("Error saving node %1; it was not saved.").arg(CurrentNode);
}

void zelkchannel::cmdOK_Click() {
    // A save leaves the window open on the node.
    handler("cmdOK_Click", [this] { saveRecord(); });
}

void zelkchannel::cmdCancel_Click() { reject(); }

void zelkchannel::cmdReload_Click() { LoadNode(CurrentNode); }

void zelkchannel::scrNodeScroll_Change() {
    if (Loading) return;
    CurrentNode = scrNodeScroll->value();
    LoadNode(CurrentNode);
    if (!closeRequested()) control(QStringLiteral("init1"))->setFocus();
}

void zelkchannel::NextNode_Click() {
    if (CurrentNode >= kNodes) {
        QApplication::beep();
        return;
    }
    scrNodeScroll->setValue(CurrentNode + 1);  // its change shows the node
}

void zelkchannel::PreviousNode_Click() {
    if (CurrentNode <= 1) {
        QApplication::beep();
        return;
    }
    scrNodeScroll->setValue(CurrentNode - 1);
}

void zelkchannel::setupnode_Click() {
    handler("setupnode_Click", [this] {
        // The telnet preset: the FOSSIL driver's device 0 at 115200, base 3F8,
        // IRQ 4, no modem strings.
        for (const char* box : {"init1", "init2", "init3", "answer", "dial", "offhook"})
            control<QLineEdit>(QLatin1String(box))->clear();
        control<QLineEdit>(QStringLiteral("baudrate"))->setText(QStringLiteral("115200"));
        control<QCheckBox>(QStringLiteral("lockedbaud"))->setChecked(false);
        control<QComboBox>(QStringLiteral("rtscts"))->setCurrentIndex(0);
        control<QComboBox>(QStringLiteral("serialport"))->setCurrentIndex(65);
        control<QLineEdit>(QStringLiteral("baseaddy"))->setText(QStringLiteral("3F8"));
        control<QLineEdit>(QStringLiteral("irq"))->setText(QStringLiteral("4"));
        control<QLineEdit>(QStringLiteral("minbaud"))->setText(QStringLiteral("0"));
        saveRecord();
    });
}

void ShowChannels(QWidget* owner) {
    zelkchannel form(owner);
    form.exec();
}

}  // namespace board
