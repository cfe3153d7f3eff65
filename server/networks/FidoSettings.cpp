#include "server/networks/FidoSettings.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "server/forms/ConfigDialog.h"
#include "server/forms/EditBoxes.h"
#include "server/forms/FieldForm.h"
#include "server/forms/KeyFilter.h"
#include "server/forms/ListEditForm.h"
#include "server/networks/DialList.h"
#include "server/networks/FidoAkas.h"
#include "server/networks/FidoRoutes.h"
#include "server/networks/NetworkList.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/ui/Ui.h"

namespace net {
namespace {

const QString kErrorTitle = QStringLiteral("ZELK32 - Error");

QPushButton* plainButton(QWidget* owner, const QString& name, const QString& text, const QString& tip) {
    auto* b = new QPushButton(text, owner);
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setAutoDefault(false);
    return b;
}

QLabel* buddyLabel(QWidget* owner, const QString& name, const QString& text, QWidget* box) {
    auto* l = new QLabel(text, owner);
    l->setObjectName(name);
    l->setBuddy(box);
    return l;
}

}  // namespace

QString fidoNetFilePath() { return netFilePath(QStringLiteral("4")); }

QString upperAscii(QString text) {
    for (QChar& c : text)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 32);
    return text;
}

QString collapseBlanks(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (c != QLatin1Char(' ') || !out.endsWith(QLatin1Char(' '))) out += c;
    return out;
}

QString collapsedValue(const QString& line) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : collapseBlanks(line.mid(eq + 1).trimmed());
}

QString fidoSystemId(const QString& typed) { return typed.trimmed().replace(QLatin1Char(' '), QLatin1Char('_')); }

QString stripTrailingBackslashes(const QString& typed) {
    QString t = typed;
    while (t.trimmed().endsWith(QLatin1Char('\\'))) t = t.trimmed().chopped(1);
    return t;
}

QString fidoNetDir(const QString& boxText) {
    return upperAscii(boxText.trimmed());
}

QList<Setting> fidoSettings(const QString& systemIdTyped, const QString& netDirBox, bool useAltZmodem,
                            bool passThru) {
    return {{QStringLiteral("systemid"), fidoSystemId(systemIdTyped)},
            {QStringLiteral("netdir"), fidoNetDir(netDirBox)},
            {QStringLiteral("usealtzmodem"), QStringLiteral("Y"), useAltZmodem},
            {QStringLiteral("passthru"), QStringLiteral("Y"), passThru}};
}

// ---- The form -----------------------------------------------------------------

zelknetfido::zelknetfido(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("zelknetfido"));
    setWindowTitle(QStringLiteral("ZELK - Network Configuration - FIDOnet"));
    setModal(true);

    auto* frame = new QGroupBox(QStringLiteral("FIDOnet Configuration"), this);
    frame->setObjectName(QStringLiteral("fraFido"));
    auto* grid = new QGridLayout(frame);

    SystemId = new QLineEdit(this);
    SystemId->setObjectName(QStringLiteral("SystemId"));
    SystemId->setToolTip(QStringLiteral("Your main FIDOnet address."));
    forms::setKeyFilter(SystemId, forms::Keys::Any, 32);
    grid->addWidget(buddyLabel(this, QStringLiteral("lblSystemId"), QStringLiteral("System Address:"), SystemId), 0, 0);
    grid->addWidget(SystemId, 0, 1, 1, 2);

    NetDir = new QLineEdit(this);
    NetDir->setObjectName(QStringLiteral("NetDir"));
    NetDir->setToolTip(QStringLiteral("The directory to be used for storage of incoming and outgoing packets."));
    forms::setKeyFilter(NetDir, forms::Keys::Directory, 50, forms::Case::Upper);
    cmdNetDirBrowse = plainButton(this, QStringLiteral("cmdNetDirBrowse"), QStringLiteral("..."), QString());
    grid->addWidget(buddyLabel(this, QStringLiteral("lblNetDir"), QStringLiteral("Network Directory:"), NetDir), 1, 0);
    grid->addWidget(NetDir, 1, 1);
    grid->addWidget(cmdNetDirBrowse, 1, 2);

    UseAltZmodem = new QCheckBox(QStringLiteral("Use Alternate Zmodem"), this);
    UseAltZmodem->setObjectName(QStringLiteral("UseAltZmodem"));
    UseAltZmodem->setToolTip(
        QStringLiteral("If disabled, the internal Zmodem engine is used. If enabled, DSZ is used for Zmodem transfers."));
    PassThru = new QCheckBox(QStringLiteral("Enable Refeed Pass-Thru"), this);
    PassThru->setObjectName(QStringLiteral("PassThru"));
    PassThru->setToolTip(QStringLiteral("If enabled you can refeed echos in which you are not subscribed but receive."));
    grid->addWidget(UseAltZmodem, 2, 1, 1, 2);
    grid->addWidget(PassThru, 3, 1, 1, 2);

    cmdOurAlias = plainButton(this, QStringLiteral("cmdOurAlias"), QStringLiteral("Edit AKA's"),
                              QStringLiteral("Edit the list of aliases."));
    cmdRouting = plainButton(this, QStringLiteral("cmdRouting"), QStringLiteral("Netmail Routing"),
                             QStringLiteral("Edit the routing configuration used for transporting netmail."));
    cmdDialList = plainButton(this, QStringLiteral("cmdDialList"), QStringLiteral("Edit Dial List"),
                              QStringLiteral("Edit the remote systems that you connect to."));
    auto* lists = new QHBoxLayout;
    lists->addWidget(cmdOurAlias);
    lists->addWidget(cmdRouting);
    lists->addWidget(cmdDialList);
    grid->addLayout(lists, 4, 0, 1, 3);

    QHBoxLayout* buttons = cfg::okCancelRow(this, QStringLiteral("cmdOk"), cmdOk, cmdCancel);
    cmdUninstall = plainButton(this, QStringLiteral("cmdUninstall"), QStringLiteral("Uninstall"), QString());
    buttons->addWidget(cmdUninstall);
    auto* top = new QVBoxLayout(this);
    top->addWidget(frame);
    top->addLayout(buttons);


    const auto wire = [this](QPushButton* b, const char* procedure, void (zelknetfido::*slot)()) {
        connect(b, &QPushButton::clicked, this, [this, procedure, slot] {
            cfg::guarded(QString::fromLatin1(procedure), objectName(), [this, slot] { (this->*slot)(); });
        });
    };
    wire(cmdOk, "cmdOk_Click", &zelknetfido::cmdOk_Click);
    wire(cmdCancel, "cmdCancel_Click", &zelknetfido::cmdCancel_Click);
    wire(cmdUninstall, "cmdUninstall_Click", &zelknetfido::cmdUninstall_Click);
    wire(cmdNetDirBrowse, "cmdNetDirBrowse_Click", &zelknetfido::cmdNetDirBrowse_Click);
    wire(cmdOurAlias, "cmdOurAlias_Click", &zelknetfido::cmdOurAlias_Click);
    wire(cmdRouting, "cmdRouting_Click", &zelknetfido::cmdRouting_Click);
    wire(cmdDialList, "cmdDialList_Click", &zelknetfido::cmdDialList_Click);
    connect(SystemId, &QLineEdit::textChanged, this, [this] {
        cfg::guarded(QStringLiteral("SystemId_Change"), objectName(), [this] { SystemId_Change(); });
    });

    cfg::guarded(QStringLiteral("Form_Load"), objectName(), [this] { formLoad(); });
    // The colour follows every change of the box from here on.
    edit::folderBox(NetDir);
    forms::finishWindow(this, {SystemId, NetDir, cmdNetDirBrowse, UseAltZmodem, PassThru, cmdOurAlias, cmdRouting,
                               cmdDialList},
                        {cmdOk, cmdCancel, cmdUninstall});
}

void zelknetfido::formLoad() {
    QString error;
    if (!networkListFile()->prepare(error)) ErrorLog(QStringLiteral("Form_Load"), ProgramVersion, objectName(), error);
    if (!ReadNetFile()) {
        closeRequested_ = true;
        return;
    }
    SystemId_Change();
}

bool zelknetfido::ReadNetFile() {
    NetFile file;
    QString error;
    if (!readNetFile(fidoNetFilePath(), file, error, objectName())) {
        ui::error(this, kErrorTitle, QStringLiteral("The settings file could not be read, closing configuration.\r\n") + error);
        cmdUninstall->setEnabled(false);
        return false;
    }
    if (!file.exists) {
        SystemId->clear();
        NetDir->clear();
        UseAltZmodem->setChecked(false);
        PassThru->setChecked(false);
        cmdUninstall->setEnabled(false);
        return true;
    }
    const auto apply = [&file](const char* key, auto&& set) {
        if (const std::optional<QString> v = file.value(QLatin1String(key))) set(*v);
    };
    apply("systemid", [this](const QString& v) { SystemId->setText(v); });
    apply("netdir", [this](const QString& v) { NetDir->setText(v); });
    apply("usealtzmodem", [this](const QString& v) { UseAltZmodem->setChecked(v.toLower() == QLatin1String("y")); });
    apply("passthru", [this](const QString& v) { PassThru->setChecked(v.toLower() == QLatin1String("y")); });
    cmdUninstall->setEnabled(true);
    return true;
}

bool zelknetfido::WriteNetFile() {
    const QString stripped = stripTrailingBackslashes(NetDir->text());
    if (stripped != NetDir->text()) NetDir->setText(stripped);
    QString error;
    if (!rewriteNetSettings(fidoNetFilePath(),
                            fidoSettings(SystemId->text(), NetDir->text(), UseAltZmodem->isChecked(),
                                         PassThru->isChecked()),
                            error, objectName())) {
        ui::error(this, kErrorTitle,
                  QStringLiteral("The settings could not be saved; the old settings file is unchanged.\r\n") + error);
        return false;
    }
    return true;
}

void zelknetfido::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (closeRequested_) cfg::closeWhenShown(this);
}

void zelknetfido::SystemId_Change() {
    const bool any = !SystemId->text().trimmed().isEmpty();
    for (QPushButton* b : {cmdOurAlias, cmdRouting, cmdDialList}) b->setEnabled(any);
}

void zelknetfido::cmdOk_Click() {
    if (WriteNetFile()) accept();
}

void zelknetfido::cmdCancel_Click() { reject(); }

void zelknetfido::cmdNetDirBrowse_Click() { edit::browseForFolder(this, NetDir); }

void zelknetfido::openList(void (*show)(QWidget*)) {
    if (!WriteNetFile()) return;
    show(this);
    // What the file holds now is shown; one that can no longer be read
    // closes the form (reported).
    if (!ReadNetFile()) {
        closeRequested_ = true;
        cfg::closeWhenShown(this);
        return;
    }
    SystemId_Change();
}

void zelknetfido::cmdOurAlias_Click() { openList(&ShowFidoAkas); }
void zelknetfido::cmdRouting_Click() { openList(&ShowFidoRouting); }
void zelknetfido::cmdDialList_Click() { openList(&ShowFidoDialList); }

void zelknetfido::cmdUninstall_Click() {
    if (!ui::question(this, kUninstallTitle, kUninstallQuestion, ui::Answer::Yes)) return;
    QStringList lines;
    QString error;
    if (!readAllNetworkLines(lines, error)) {
        // Without the list the further networks' files are unknown: nothing
        // is deleted rather than half of it.
        ErrorLog(QStringLiteral("cmdUninstall_Click"), ProgramVersion, objectName(), error);
        ui::error(this, kErrorTitle, QStringLiteral("NETWORKS.LST could not be read; nothing was uninstalled.\r\n") + error);
        return;
    }
    if (!deleteNetFiles(uninstallFiles(SettingsForm::Fidonet, QString(), lines), error, objectName())) {
        ui::error(this, kErrorTitle, QStringLiteral("The network's files could not all be deleted.\r\n") + error);
        return;
    }
    reject();
}

void ShowFidonet(QWidget* owner) {
    zelknetfido d(owner);
    showConfigWindow(d);
}

}  // namespace net
