#include "server/networks/InternetSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "server/core/ServerGlobals.h"
#include "server/forms/ConfigDialog.h"
#include "server/forms/FieldForm.h"
#include "server/forms/KeyFilter.h"
#include "server/forms/ListEditForm.h"
#include "server/networks/NetworkList.h"
#include "server/networks/RemoteSystems.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/ui/Ui.h"

namespace net {
namespace {

const QString kForm = QStringLiteral("zelknetinet");
const QString kErrorTitle = QStringLiteral("ZELK32 - Error");

// A value that must stay one word in the file.
QString oneWord(const QString& typed) { return trimBlanks(typed).replace(QLatin1Char(' '), QLatin1Char('_')); }

QString yesNo(bool on) { return on ? QStringLiteral("Y") : QStringLiteral("N"); }

bool isYes(const QString& v) { return v.compare(QLatin1String("y"), Qt::CaseInsensitive) == 0; }

}  // namespace

int packetRowOf(const QString& stored) {
    const double v = ValNumber(stored);
    if (v <= 1 || v >= 8) return 0;
    // The default rounding is to the nearest, a half to the even one; a
    // code just above 1 or just below 8 stays within the list.
    return qBound(0, int(RoundHalfEven(v - 2)), int(kPacketSizes.size()) - 1);
}

QString packetCodeOf(int row) { return QString::number(qBound(0, row, int(kPacketSizes.size()) - 1) + 2); }

InternetSettings internetSettingsOf(const NetFile& file, InternetSettings s) {
    bool sized = false;
    for (const KeyedLine& l : file.lines) {
        if (l.key == QLatin1String("systemid"))
            s.systemId = l.value;
        else if (l.key == QLatin1String("netdir"))
            s.netDir = l.value;
        else if (l.key == QLatin1String("suffix"))
            s.suffix = l.value;
        else if (l.key == QLatin1String("pss")) {
            s.packetRow = packetRowOf(l.value);
            sized = true;
        } else if (l.key == QLatin1String("allowrefeed"))
            s.allowRefeed = isYes(l.value);
        else if (l.key == QLatin1String("striphdrs"))
            s.stripHdrs = isYes(l.value);
    }
    // Without a size the form would save an invalid code; the recommended
    // size is shown instead.
    if (!sized) s.packetRow = kRecommendedPacketRow;
    return s;
}

QList<Setting> internetSettingLines(const InternetSettings& s) {
    return {{QStringLiteral("systemid"), oneWord(s.systemId)},
            // A folder's blank stays a blank: "_" would name another folder.
            {QStringLiteral("netdir"), withoutTrailingBackslashes(s.netDir).toUpper()},
            {QStringLiteral("pss"), packetCodeOf(s.packetRow)},
            {QStringLiteral("allowrefeed"), yesNo(s.allowRefeed)},
            {QStringLiteral("striphdrs"), yesNo(s.stripHdrs)},
            {QStringLiteral("suffix"), oneWord(s.suffix)}};
}

// ---- The form ----------------------------------------------------------------

namespace {

using InetRow = forms::FieldRow<InternetSettings>;

// The settings' own rules (internetSettingLines) trim and convert the texts.
std::vector<InetRow> internetRows() {
    using forms::Keys;
    return {
        forms::textRow(QStringLiteral("SystemId"), &InternetSettings::systemId, QStringLiteral("System Name:"),
                       QStringLiteral("Your full Internet address."), 40)
            .takenAsTyped(&InternetSettings::systemId),
        // The line is "netdir=<folder>": a blank in the folder stays a blank.
        forms::pathRow(QStringLiteral("NetDir"), &InternetSettings::netDir, QStringLiteral("Spool Directory:"),
                       QStringLiteral("The directory to be used for storing incoming and outgoing data."), 50,
                       forms::Pick::Folder, Keys::Directory, forms::PathForm::BoardOrHost)
            .takenAsTyped(&InternetSettings::netDir)
            .storedWithoutTrailingBackslashes(),
        forms::choiceRow(QStringLiteral("Pss"), &InternetSettings::packetRow, QStringLiteral("Max Receive Packet:"),
                         QStringLiteral("The maximum size of UUCP packets to be received. Recommended = 2048"),
                         kPacketSizes)
            .measuredIn(QStringLiteral("bytes")),
        forms::checkRow(QStringLiteral("AllowRefeed"), &InternetSettings::allowRefeed,
                        QStringLiteral("Allow Newsgroup Refeed"),
                        QStringLiteral("If you refeed newsgroups to downstream sites, then enable this.")),
        forms::checkRow(QStringLiteral("StripHdrs"), &InternetSettings::stripHdrs,
                        QStringLiteral("Strip RFC822 Headers"),
                        QStringLiteral("If enabled, then the RFC822 header information will be stripped before data "
                                       "is written to your databases.")),
        forms::textRow(QStringLiteral("Suffix"), &InternetSettings::suffix, QStringLiteral("Suffix Address Solution:"),
                       QStringLiteral("This should always be left blank unless you are specifically instructed to "
                                      "enter something by your UUCP provider."),
                       8)
            .takenAsTyped(&InternetSettings::suffix),
    };
}

}  // namespace

zelknetinet::~zelknetinet() = default;

zelknetinet::zelknetinet(QWidget* parent)
    : QDialog(parent), form_(std::make_unique<forms::FieldForm<InternetSettings>>(internetRows())) {
    setObjectName(kForm);
    setWindowTitle(QStringLiteral("ZELK - Network Configuration - Internet"));
    setModal(true);
    auto* frame = new QGroupBox(QStringLiteral("Internet Configuration"), this);
    frame->setObjectName(QStringLiteral("fraInet"));
    auto* grid = new QGridLayout(frame);
    form_->build(frame, grid);
    SystemId = form_->control<QLineEdit>(QStringLiteral("SystemId"));

    cmdEditRemote = forms::plainButton(frame, QStringLiteral("cmdEditRemote"), QStringLiteral("Remote Systems"),
                                     QStringLiteral("Edit your remote systems listing."));
    grid->addWidget(cmdEditRemote, forms::nextGridRow(grid), 1);

    QHBoxLayout* buttons = forms::okCancelRow(this, QStringLiteral("cmdOk"), cmdOk, cmdCancel);
    cmdUninstall = forms::plainButton(this, QStringLiteral("cmdUninstall"), QStringLiteral("Uninstall"));
    buttons->addWidget(cmdUninstall);
    auto* top = new QVBoxLayout(this);
    top->addWidget(frame);
    top->addLayout(buttons);

    forms::onClick(cmdOk, this, &zelknetinet::cmdOk_Click);
    forms::onClick(cmdCancel, this, &zelknetinet::cmdCancel_Click);
    forms::onClick(cmdUninstall, this, &zelknetinet::cmdUninstall_Click);
    forms::onClick(cmdEditRemote, this, &zelknetinet::cmdEditRemote_Click);
    connect(SystemId, &QLineEdit::textChanged, this, [this](const QString& t) {
        cmdEditRemote->setEnabled(!trimBlanks(t).isEmpty());
    });

    forms::guarded(QStringLiteral("Form_Load"), objectName(), [this] {
        QString error;
        if (!networkListFile()->prepare(error)) ErrorLog(QStringLiteral("Form_Load"), ProgramVersion, kForm, error);
        if (!readNetFile()) {
            ui::error(this, kErrorTitle, QStringLiteral("NET.9 could not be read, closing configuration."));
            closeRequested_ = true;
        }
        cmdEditRemote->setEnabled(!trimBlanks(SystemId->text()).isEmpty());
    });
    forms::finishWindow(this, form_->inputs() + QList<QWidget*>{cmdEditRemote}, {cmdOk, cmdCancel, cmdUninstall});
}

void zelknetinet::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (closeRequested_) forms::closeWhenShown(this);
}

bool zelknetinet::readNetFile() {
    NetFile file;
    QString error;
    if (!net::readNetFile(internetNetFilePath(), file, error, kForm)) return false;
    InternetSettings shown;
    if (file.exists) {
        // A key the file does not hold leaves its box as it is.
        form_->collect(shown);
        shown = internetSettingsOf(file, shown);
    }
    form_->show(shown);
    cmdUninstall->setEnabled(file.exists);
    return true;
}

bool zelknetinet::writeNetFile() {
    InternetSettings s;
    if (!forms::takeFields(this, windowTitle(), *form_, s)) return false;
    if (s.packetRow < 0) s.packetRow = kRecommendedPacketRow;
    QString error;
    if (!rewriteNetSettings(internetNetFilePath(), internetSettingLines(s), error, kForm)) {
        forms::showSaveFailed(this, error, QStringLiteral("The settings could not be saved; the old settings file is unchanged."),
                              QStringLiteral("The window stays open with what you entered."), kErrorTitle);
        return false;
    }
    return true;
}

void zelknetinet::cmdOk_Click() {
    if (writeNetFile()) accept();
}

void zelknetinet::cmdCancel_Click() { reject(); }

void zelknetinet::cmdEditRemote_Click() {
    // The list edits NET.9 as saved now, and a later Cancel keeps it so.
    if (!writeNetFile()) return;
    {
        // The values of this form's own caller are not the list's business.
        HandOverScope keep;
        DialogParameter = trimBlanks(SystemId->text());
        ShowRemoteSystems(this);
    }
    if (!readNetFile()) ui::error(this, kErrorTitle, QStringLiteral("NET.9 could not be read again."));
}

void zelknetinet::cmdUninstall_Click() {
    if (!ui::question(this, kUninstallTitle, kUninstallQuestion, ui::Answer::Yes)) return;
    QString error;
    if (!deleteNetFiles(uninstallFiles(SettingsForm::Internet, QString::number(kInternetNetFile), {}), error, kForm)) {
        ui::error(this, kErrorTitle, QStringLiteral("The network's files could not all be deleted.\r\n") + error);
        return;
    }
    reject();
}

void ShowInternetSettings(QWidget* owner) {
    zelknetinet d(owner);
    forms::showConfigWindow(d);
}

}  // namespace net
