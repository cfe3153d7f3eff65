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
#include <cmath>

#include "server/core/ServerGlobals.h"
#include "server/forms/ConfigDialog.h"
#include "server/forms/EditBoxes.h"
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

QString internetNetFilePath() { return netFilePath(QStringLiteral("9")); }

int packetRowOf(const QString& stored) {
    const double v = ValNumber(stored);
    if (v <= 1 || v >= 8) return 0;
    // The default rounding is to the nearest, a half to the even one; a
    // code just above 1 or just below 8 stays within the list.
    return qBound(0, int(std::nearbyint(v - 2)), int(kPacketSizes.size()) - 1);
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

QString spoolDirTrimmed(const QString& typed) {
    QString d = trimBlanks(typed);
    while (d.endsWith(QLatin1Char('\\'))) d = trimBlanks(d.chopped(1));
    return d;
}

QList<Setting> internetSettingLines(const InternetSettings& s) {
    return {{QStringLiteral("systemid"), oneWord(s.systemId)},
            // A folder's blank stays a blank: "_" would name another folder.
            {QStringLiteral("netdir"), spoolDirTrimmed(s.netDir).toUpper()},
            {QStringLiteral("pss"), packetCodeOf(s.packetRow)},
            {QStringLiteral("allowrefeed"), yesNo(s.allowRefeed)},
            {QStringLiteral("striphdrs"), yesNo(s.stripHdrs)},
            {QStringLiteral("suffix"), oneWord(s.suffix)}};
}

// ---- The form ----------------------------------------------------------------

zelknetinet::zelknetinet(QWidget* parent) : QDialog(parent) {
    setObjectName(kForm);
    setWindowTitle(QStringLiteral("ZELK - Network Configuration - Internet"));
    setModal(true);
    auto* frame = new QGroupBox(QStringLiteral("Internet Configuration"), this);
    frame->setObjectName(QStringLiteral("fraInet"));
    auto* grid = new QGridLayout(frame);
    const auto label = [this, grid](const char* name, const QString& text, QWidget* buddy, int row) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->setBuddy(buddy);
        grid->addWidget(l, row, 0);
    };
    const auto box = [this](const char* name, const QString& tip) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setToolTip(tip);
        return e;
    };
    const auto button = [this](const char* name, const QString& text, const QString& tip) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        if (!tip.isEmpty()) b->setToolTip(tip);
        b->setAutoDefault(false);
        return b;
    };

    SystemId = box("SystemId", QStringLiteral("Your full Internet address."));
    forms::setKeyFilter(SystemId, forms::Keys::Any, 40);
    label("lblSystemId", QStringLiteral("System Name:"), SystemId, 0);
    grid->addWidget(SystemId, 0, 1, 1, 2);

    NetDir = box("NetDir", QStringLiteral("The directory to be used for storing incoming and outgoing data."));
    forms::setKeyFilter(NetDir, forms::Keys::Directory, 50, forms::Case::Upper);
    cmdNetDirBrowse = button("cmdNetDirBrowse", QStringLiteral("..."), QString());
    label("lblNetDir", QStringLiteral("Spool Directory:"), NetDir, 1);
    grid->addWidget(NetDir, 1, 1);
    grid->addWidget(cmdNetDirBrowse, 1, 2);

    Pss = new QComboBox(this);
    Pss->setObjectName(QStringLiteral("Pss"));
    Pss->setToolTip(QStringLiteral("The maximum size of UUCP packets to be received. Recommended = 2048"));
    label("lblPss", QStringLiteral("Max Receive Packet:"), Pss, 2);
    auto* bytes = new QLabel(QStringLiteral("bytes"), this);
    bytes->setObjectName(QStringLiteral("lblPssBytes"));
    bytes->setBuddy(Pss);
    auto* pssRow = new QHBoxLayout;
    pssRow->addWidget(Pss);
    pssRow->addWidget(bytes);
    pssRow->addStretch();
    grid->addLayout(pssRow, 2, 1, 1, 2);

    AllowRefeed = new QCheckBox(QStringLiteral("Allow Newsgroup Refeed"), this);
    AllowRefeed->setObjectName(QStringLiteral("AllowRefeed"));
    AllowRefeed->setToolTip(QStringLiteral("If you refeed newsgroups to downstream sites, then enable this."));
    grid->addWidget(AllowRefeed, 3, 1, 1, 2);
    StripHdrs = new QCheckBox(QStringLiteral("Strip RFC822 Headers"), this);
    StripHdrs->setObjectName(QStringLiteral("StripHdrs"));
    StripHdrs->setToolTip(QStringLiteral(
        "If enabled, then the RFC822 header information will be stripped before data is written to your databases."));
    grid->addWidget(StripHdrs, 4, 1, 1, 2);

    Suffix = box("Suffix", QStringLiteral("This should always be left blank unless you are specifically instructed to "
                                          "enter something by your UUCP provider."));
    forms::setKeyFilter(Suffix, forms::Keys::Any, 8);
    label("lblSuffix", QStringLiteral("Suffix Address Solution:"), Suffix, 5);
    grid->addWidget(Suffix, 5, 1, 1, 2);

    cmdEditRemote = button("cmdEditRemote", QStringLiteral("Remote Systems"),
                           QStringLiteral("Edit your remote systems listing."));
    grid->addWidget(cmdEditRemote, 6, 1);

    QHBoxLayout* buttons = cfg::okCancelRow(this, QStringLiteral("cmdOk"), cmdOk, cmdCancel);
    cmdUninstall = button("cmdUninstall", QStringLiteral("Uninstall"), QString());
    buttons->addWidget(cmdUninstall);
    auto* top = new QVBoxLayout(this);
    top->addWidget(frame);
    top->addLayout(buttons);


    const auto wire = [this](QPushButton* b, const char* procedure, void (zelknetinet::*slot)()) {
        connect(b, &QPushButton::clicked, this, [this, procedure, slot] {
            cfg::guarded(QString::fromLatin1(procedure), objectName(), [this, slot] { (this->*slot)(); });
        });
    };
    wire(cmdOk, "cmdOk_Click", &zelknetinet::cmdOk_Click);
    wire(cmdCancel, "cmdCancel_Click", &zelknetinet::cmdCancel_Click);
    wire(cmdUninstall, "cmdUninstall_Click", &zelknetinet::cmdUninstall_Click);
    wire(cmdEditRemote, "cmdEditRemote_Click", &zelknetinet::cmdEditRemote_Click);
    wire(cmdNetDirBrowse, "cmdNetDirBrowse_Click", &zelknetinet::cmdNetDirBrowse_Click);
    connect(SystemId, &QLineEdit::textChanged, this, [this](const QString& t) {
        cmdEditRemote->setEnabled(!trimBlanks(t).isEmpty());
    });

    cfg::guarded(QStringLiteral("Form_Load"), objectName(), [this] {
        QString error;
        if (!networkListFile()->prepare(error)) ErrorLog(QStringLiteral("Form_Load"), ProgramVersion, kForm, error);
        Pss->addItems(kPacketSizes);
        if (!readNetFile()) {
            ui::error(this, kErrorTitle, QStringLiteral("NET.9 could not be read, closing configuration."));
            closeRequested_ = true;
        }
        edit::folderBox(NetDir);
        cmdEditRemote->setEnabled(!trimBlanks(SystemId->text()).isEmpty());
    });
    forms::finishWindow(this, {SystemId, NetDir, cmdNetDirBrowse, Pss, AllowRefeed, StripHdrs, Suffix, cmdEditRemote},
                        {cmdOk, cmdCancel, cmdUninstall});
}

void zelknetinet::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (closeRequested_) cfg::closeWhenShown(this);
}

bool zelknetinet::readNetFile() {
    NetFile file;
    QString error;
    if (!net::readNetFile(internetNetFilePath(), file, error, kForm)) return false;
    InternetSettings shown;
    if (file.exists) {
        shown.systemId = SystemId->text();
        shown.netDir = NetDir->text();
        shown.packetRow = Pss->currentIndex();
        shown.allowRefeed = AllowRefeed->isChecked();
        shown.stripHdrs = StripHdrs->isChecked();
        shown.suffix = Suffix->text();
        shown = internetSettingsOf(file, shown);
    }
    SystemId->setText(shown.systemId);
    NetDir->setText(shown.netDir);
    Pss->setCurrentIndex(shown.packetRow);
    AllowRefeed->setChecked(shown.allowRefeed);
    StripHdrs->setChecked(shown.stripHdrs);
    Suffix->setText(shown.suffix);
    cmdUninstall->setEnabled(file.exists);
    return true;
}

bool zelknetinet::writeNetFile() {
    NetDir->setText(spoolDirTrimmed(NetDir->text()));
    InternetSettings s;
    s.systemId = SystemId->text();
    s.netDir = NetDir->text();
    s.packetRow = Pss->currentIndex() < 0 ? kRecommendedPacketRow : Pss->currentIndex();
    s.allowRefeed = AllowRefeed->isChecked();
    s.stripHdrs = StripHdrs->isChecked();
    s.suffix = Suffix->text();
    QString error;
    if (!rewriteNetSettings(internetNetFilePath(), internetSettingLines(s), error, kForm)) {
        ui::error(this, kErrorTitle,
                  QStringLiteral("The settings could not be saved; the old settings file is unchanged.\r\n") + error);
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

void zelknetinet::cmdNetDirBrowse_Click() { edit::browseForFolder(this, NetDir); }

void zelknetinet::cmdUninstall_Click() {
    if (!ui::question(this, kUninstallTitle, kUninstallQuestion, ui::Answer::Yes)) return;
    QString error;
    if (!deleteNetFiles(uninstallFiles(SettingsForm::Internet, QStringLiteral("9"), {}), error, kForm)) {
        ui::error(this, kErrorTitle, QStringLiteral("The network's files could not all be deleted.\r\n") + error);
        return;
    }
    reject();
}

void ShowInternetSettings(QWidget* owner) {
    zelknetinet d(owner);
    showConfigWindow(d);
}

}  // namespace net
