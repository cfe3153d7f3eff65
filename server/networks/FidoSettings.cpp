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
#include "server/forms/FieldForm.h"
#include "server/forms/KeyFilter.h"
#include "server/forms/ListEditForm.h"
#include "server/networks/DialList.h"
#include "server/networks/FidoAkas.h"
#include "server/networks/FidoRoutes.h"
#include "server/networks/NetText.h"
#include "server/networks/NetworkList.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/ui/Ui.h"

namespace net {
namespace {

const QString kErrorTitle = QStringLiteral("ZELK32 - Error");

}  // namespace

QString fidoNetDir(const QString& boxText) {
    return upperAscii(boxText.trimmed());
}

QList<Setting> fidoSettings(const QString& systemIdTyped, const QString& netDirBox, bool useAltZmodem,
                            bool passThru) {
    return {{QStringLiteral("systemid"), lineWord(systemIdTyped)},
            {QStringLiteral("netdir"), fidoNetDir(netDirBox)},
            {QStringLiteral("usealtzmodem"), QStringLiteral("Y"), useAltZmodem},
            {QStringLiteral("passthru"), QStringLiteral("Y"), passThru}};
}

// ---- The form -----------------------------------------------------------------

namespace {

using FidoRow = forms::FieldRow<FidoFields>;

std::vector<FidoRow> fidoRows() {
    using forms::Keys;
    return {
        // The settings' own rules (fidoSettings) trim and convert the texts.
        forms::textRow(QStringLiteral("SystemId"), &FidoFields::systemId, QStringLiteral("System Address:"),
                       QStringLiteral("Your main FIDOnet address."), 32)
            .takenAsTyped(&FidoFields::systemId),
        // A picked folder outside the mapped drives is kept as the host
        // names it; the line is "netdir=<folder>", so a blank stays a blank.
        forms::pathRow(QStringLiteral("NetDir"), &FidoFields::netDir, QStringLiteral("Network Directory:"),
                       QStringLiteral("The directory to be used for storage of incoming and outgoing packets."), 50,
                       forms::Pick::Folder, Keys::Directory, forms::PathForm::BoardOrHost)
            .takenAsTyped(&FidoFields::netDir)
            .storedWithoutTrailingBackslashes(),
        forms::checkRow(QStringLiteral("UseAltZmodem"), &FidoFields::useAltZmodem,
                        QStringLiteral("Use Alternate Zmodem"),
                        QStringLiteral("If disabled, the internal Zmodem engine is used. If enabled, DSZ is used for "
                                       "Zmodem transfers.")),
        forms::checkRow(QStringLiteral("PassThru"), &FidoFields::passThru, QStringLiteral("Enable Refeed Pass-Thru"),
                        QStringLiteral("If enabled you can refeed echos in which you are not subscribed but receive.")),
    };
}

}  // namespace

zelknetfido::~zelknetfido() = default;

zelknetfido::zelknetfido(QWidget* parent)
    : QDialog(parent), form_(std::make_unique<forms::FieldForm<FidoFields>>(fidoRows())) {
    setObjectName(QStringLiteral("zelknetfido"));
    setWindowTitle(QStringLiteral("ZELK - Network Configuration - FIDOnet"));
    setModal(true);

    auto* frame = new QGroupBox(QStringLiteral("FIDOnet Configuration"), this);
    frame->setObjectName(QStringLiteral("fraFido"));
    auto* grid = new QGridLayout(frame);
    form_->build(frame, grid);
    SystemId = form_->control<QLineEdit>(QStringLiteral("SystemId"));

    cmdOurAlias = forms::plainButton(frame, QStringLiteral("cmdOurAlias"), QStringLiteral("Edit AKA's"),
                              QStringLiteral("Edit the list of aliases."));
    cmdRouting = forms::plainButton(frame, QStringLiteral("cmdRouting"), QStringLiteral("Netmail Routing"),
                             QStringLiteral("Edit the routing configuration used for transporting netmail."));
    cmdDialList = forms::plainButton(frame, QStringLiteral("cmdDialList"), QStringLiteral("Edit Dial List"),
                              QStringLiteral("Edit the remote systems that you connect to."));
    auto* lists = new QHBoxLayout;
    lists->addWidget(cmdOurAlias);
    lists->addWidget(cmdRouting);
    lists->addWidget(cmdDialList);
    grid->addLayout(lists, forms::nextGridRow(grid), 0, 1, 3);

    QHBoxLayout* buttons = forms::okCancelRow(this, QStringLiteral("cmdOk"), cmdOk, cmdCancel);
    cmdUninstall = forms::plainButton(this, QStringLiteral("cmdUninstall"), QStringLiteral("Uninstall"), QString());
    buttons->addWidget(cmdUninstall);
    auto* top = new QVBoxLayout(this);
    top->addWidget(frame);
    top->addLayout(buttons);

    forms::onClick(cmdOk, this, &zelknetfido::cmdOk_Click);
    forms::onClick(cmdCancel, this, &zelknetfido::cmdCancel_Click);
    forms::onClick(cmdUninstall, this, &zelknetfido::cmdUninstall_Click);
    forms::onClick(cmdOurAlias, this, &zelknetfido::cmdOurAlias_Click);
    forms::onClick(cmdRouting, this, &zelknetfido::cmdRouting_Click);
    forms::onClick(cmdDialList, this, &zelknetfido::cmdDialList_Click);
    forms::onSignal(SystemId, &QLineEdit::textChanged, this, QStringLiteral("SystemId_Change"),
                  [this] { SystemId_Change(); });

    forms::guarded(QStringLiteral("Form_Load"), objectName(), [this] { formLoad(); });
    forms::finishWindow(this, form_->inputs() + QList<QWidget*>{cmdOurAlias, cmdRouting, cmdDialList},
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
    FidoFields shown;
    if (!file.exists) {
        form_->show(shown);
        cmdUninstall->setEnabled(false);
        return true;
    }
    // A key the file does not hold leaves its box as it is.
    form_->collect(shown);
    const auto apply = [&file](const char* key, auto&& set) {
        if (const std::optional<QString> v = file.value(QLatin1String(key))) set(*v);
    };
    const auto yes = [](const QString& v) { return qint16(v.toLower() == QLatin1String("y") ? 1 : 0); };
    apply("systemid", [&shown](const QString& v) { shown.systemId = v; });
    apply("netdir", [&shown](const QString& v) { shown.netDir = v; });
    apply("usealtzmodem", [&](const QString& v) { shown.useAltZmodem = yes(v); });
    apply("passthru", [&](const QString& v) { shown.passThru = yes(v); });
    form_->show(shown);
    cmdUninstall->setEnabled(true);
    return true;
}

bool zelknetfido::WriteNetFile() {
    FidoFields f;
    if (!forms::takeFields(this, windowTitle(), *form_, f)) return false;
    QString error;
    if (!rewriteNetSettings(fidoNetFilePath(),
                            fidoSettings(f.systemId, f.netDir, f.useAltZmodem != 0, f.passThru != 0),
                            error, objectName())) {
        forms::showSaveFailed(this, error, QStringLiteral("The settings could not be saved; the old settings file is unchanged."),
                              QStringLiteral("The window stays open with what you entered."), kErrorTitle);
        return false;
    }
    return true;
}

void zelknetfido::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (closeRequested_) forms::closeWhenShown(this);
}

void zelknetfido::SystemId_Change() {
    const bool any = !SystemId->text().trimmed().isEmpty();
    for (QPushButton* b : {cmdOurAlias, cmdRouting, cmdDialList}) b->setEnabled(any);
}

void zelknetfido::cmdOk_Click() {
    if (WriteNetFile()) accept();
}

void zelknetfido::cmdCancel_Click() { reject(); }

void zelknetfido::openList(void (*show)(QWidget*)) {
    if (!WriteNetFile()) return;
    show(this);
    // What the file holds now is shown; one that can no longer be read
    // closes the form (reported).
    if (!ReadNetFile()) {
        closeRequested_ = true;
        forms::closeWhenShown(this);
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
    forms::showConfigWindow(d);
}

}  // namespace net
