#include "server/settings/AddOnKit.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>
#include <vector>

#include "platform/FileFault.h"
#include "platform/DosPath.h"
#include "platform/IniFile.h"
#include "server/forms/ConfigDialog.h"
#include "server/forms/FieldForm.h"
#include "server/forms/KeyFilter.h"
#include "server/forms/ListEditForm.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/ui/Ui.h"

namespace {

const QString kSection = QStringLiteral("TARN");
const QString kModule = QStringLiteral("modTARN");
const QString kForm = QStringLiteral("tarnconfig");
// The profile reader's buffer holds 255 characters and the end mark.
constexpr int kMaxValue = 255;
constexpr int kShownChars = 48;  // characters a box shows at once

// Loads the file with its "[TARN]" section in place: a missing file starts
// as the one line "[TARN]", a file without the section gets it as its first
// line (any letter case counts as present). With `store`, such a fix-up is
// written at once.
bool openSection(plat::IniFile& ini, bool store, QString& error) {
    const QString path = TarnIniPath();
    if (path.isEmpty()) {
        error = plat::fileFault(QStringLiteral("Cannot read"), QStringLiteral("KRT-INET.INI"),
                                QStringLiteral("the Windows directory cannot be found"));
        return false;
    }
    if (!ini.load(path, error)) return false;
    bool changed = false;
    if (!ini.existed()) {
        ini.setBytes(QByteArrayLiteral("[TARN]\r\n"));
        changed = true;
    } else if (!ini.hasSection(kSection)) {
        ini.prependSection(kSection);
        changed = true;
    }
    // The section holds the POP3 password: the file is the sysops' only
    // after every write.
    return !(store && changed) || ini.save(error, plat::sysopsOnly());
}

}  // namespace

QString TarnIniPath() {
    const QString dir = plat::windowsDir();
    if (dir.isEmpty()) return {};
    return plat::hostPath(dir + QStringLiteral("/KRT-INET.INI"));
}

QString GetTarnSetting(const QString& key) {
    plat::IniFile ini;
    QString error;
    if (!openSection(ini, true, error)) {
        ErrorLog(QStringLiteral("GetTarnSetting"), ProgramVersion, kModule, error);
        return {};
    }
    return ini.value(kSection, key.trimmed()).value_or(QString()).left(kMaxValue);
}

bool PutTarnSettings(const QList<QPair<QString, QString>>& settings, QString& error) {
    plat::IniFile ini;
    bool ok = openSection(ini, false, error);
    if (ok) {
        for (const auto& [key, value] : settings) ini.setValue(kSection, key.trimmed(), value.trimmed());
        ok = ini.save(error, plat::sysopsOnly());
    }
    // The description names the file and the failure, never a value: the
    // section holds the POP3 password.
    if (!ok) ErrorLog(QStringLiteral("PutTarnSetting"), ProgramVersion, kModule, error);
    return ok;
}

bool PutTarnSetting(const QString& key, const QString& value) {
    QString error;
    return PutTarnSettings({{key, value}}, error);
}

// --- the editor ------------------------------------------------------------------

namespace {

using TarnRow = forms::FieldRow<TarnFields>;

// The keys of the section, in the order OK writes them, with the field each
// one is shown in.
const std::pair<const char*, QString TarnFields::*> kKeys[] = {
    {"SMTP", &TarnFields::smtp},           {"DOMAIN", &TarnFields::domain},
    {"SMTPPATH", &TarnFields::smtpPath},   {"POP3", &TarnFields::pop3},
    {"POP3LOGIN", &TarnFields::pop3Login}, {"POP3PW", &TarnFields::pop3Password},
    {"POP3PATH", &TarnFields::pop3Path},   {"NEWS", &TarnFields::news},
    {"NEWSINPATH", &TarnFields::newsInPath}, {"NEWSOUTPATH", &TarnFields::newsOutPath},
    {"GMTOFFSET", &TarnFields::gmtOffset}};

// A host name, login or password of the kit; the profile reader takes at
// most kMaxValue characters of a value.
TarnRow valueRow(const QString& member, QString TarnFields::*m, const QString& caption, const QString& tip,
                 forms::Control kind = forms::Control::Text) {
    return forms::textRow(member, m, caption, tip, kMaxValue, forms::Keys::Any, forms::Case::AsTyped, kind)
        .holding(kMaxValue)
        .showing(kShownChars);
}

// A folder the kit's DOS programs read: typed with the directory keys in
// upper case, picked in the board's form, stored without its trailing
// backslashes.
TarnRow folderRow(const QString& member, QString TarnFields::*m, const QString& caption, const QString& tip,
                  const QString& button) {
    return forms::pathRow(member, m, caption, tip, kMaxValue, forms::Pick::Folder, forms::Keys::Directory,
                          forms::PathForm::Board, button)
        .holding(kMaxValue)
        .showing(kShownChars)
        .storedWithoutTrailingBackslashes();
}

struct Frame {
    const char* name;
    const char* caption;
    std::vector<TarnRow> rows;
};

std::vector<Frame> tarnFrames() {
    using S = QString;
    return {
        {"fraSmtp", "Outgoing Email (SMTP)",
         {valueRow(S("smtphost"), &TarnFields::smtp, S("Host:"), S("The hostname of your SMTP server.")),
          valueRow(S("smtpdomain"), &TarnFields::domain, S("Domain:"),
                   S("Your domain name. If you do not have one, use your ISP's main address.")),
          folderRow(S("smtppath"), &TarnFields::smtpPath, S("Out-Path:"),
                    S("The directory where SMTP should look for outgoing email to send."), S("cmdSmtpPathBrowse"))}},
        {"fraPop", "Incoming Email (POP3)",
         {valueRow(S("pophost"), &TarnFields::pop3, S("Host:"), S("The hostname of your POP3 server.")),
          valueRow(S("poplogin"), &TarnFields::pop3Login, S("Login:"), S("Your POP3 username.")),
          valueRow(S("poppassword"), &TarnFields::pop3Password, S("Password:"), S("Your POP3 password."),
                   forms::Control::Password),
          folderRow(S("poppath"), &TarnFields::pop3Path, S("In-Path:"),
                    S("The directory where POP3 should put incoming email to be processed."),
                    S("cmdPopPathBrowse"))}},
        {"fraNntp", "Newsgroups (NNTP)",
         {valueRow(S("nntphost"), &TarnFields::news, S("Host:"), S("The hostname of your NNTP server.")),
          // The caption and the key cross: the box named "In-Path:" is
          // stored under NEWSOUTPATH.
          folderRow(S("nntpoutpath"), &TarnFields::newsOutPath, S("In-Path:"),
                    S("The directory where NNTP should put incoming messages it has received."),
                    S("cmdNntpOutPathBrowse")),
          folderRow(S("nntpinpath"), &TarnFields::newsInPath, S("Out-Path:"),
                    S("The directory where NNTP should look for outgoing messages to post."),
                    S("cmdNntpInPathBrowse"))}},
        {"fraMisc", "Miscellaneous",
         {forms::textRow(S("gmtoffset"), &TarnFields::gmtOffset, S("GMT Offset:"),
                         S("Your timezone in relation with GMT (numeric only)."), 3)
              .showing(3)}},
    };
}

}  // namespace

tarnconfig::~tarnconfig() = default;

tarnconfig::tarnconfig(QWidget* parent) : QDialog(parent), forms_(std::make_unique<forms::FormSet<TarnFields>>()) {
    setObjectName(kForm);
    setWindowTitle(QStringLiteral("TARN - Configuration"));
    setModal(true);

    auto* top = new QVBoxLayout(this);
    for (const Frame& f : tarnFrames()) {
        auto* frame = new QGroupBox(QString::fromLatin1(f.caption), this);
        frame->setObjectName(QLatin1String(f.name));
        forms_->add(f.rows, frame, new QGridLayout(frame));
        top->addWidget(frame);
    }
    forms_->lineUpCaptions();

    top->addLayout(forms::okCancelRow(this, QStringLiteral("cmdOK"), cmdOK, cmdCancel));
    forms::onClick(cmdOK, this, &tarnconfig::cmdOK_Click);
    forms::onClick(cmdCancel, this, &tarnconfig::cmdCancel_Click);

    forms::guarded(QStringLiteral("Form_Load"), kForm, [this] { Form_Load(); });
    forms::finishWindow(this, forms_->inputs(), {cmdOK, cmdCancel});
}

void tarnconfig::Form_Load() {
    // One read of the file for every key: a file that cannot be read is one
    // failure, told once, never a window of blank boxes.
    plat::IniFile ini;
    QString error;
    if (!openSection(ini, true, error)) {
        ErrorLog(QStringLiteral("Form_Load"), ProgramVersion, kForm, error);
        ui::error(this, QStringLiteral("ZELK32 - Error"),
                  QStringLiteral("The Tarnkit configuration cannot be shown: ") + error);
        return;
    }
    TarnFields shown;
    for (const auto& [key, member] : kKeys)
        shown.*member = ini.value(kSection, QString::fromLatin1(key)).value_or(QString()).left(kMaxValue).trimmed();
    forms_->show(shown);
    loaded_ = true;
}

void tarnconfig::cmdOK_Click() {
    TarnFields f;
    if (!forms::takeFields(this, windowTitle(), *forms_, f)) return;
    QList<QPair<QString, QString>> settings;
    for (const auto& [key, member] : kKeys) settings.append({QString::fromLatin1(key), f.*member});
    // The writer has logged the failure; the box names the file and the
    // reason, and the window stays open with what the sysop entered.
    if (QString error; !PutTarnSettings(settings, error)) {
        forms::showSaveFailed(this, error, QStringLiteral("The Tarnkit configuration was not saved."));
        return;
    }
    accept();
}

void tarnconfig::cmdCancel_Click() { reject(); }

void ShowTarnConfig(QWidget* owner) {
    tarnconfig form(owner);
    if (form.loaded()) forms::showConfigWindow(form);
}
