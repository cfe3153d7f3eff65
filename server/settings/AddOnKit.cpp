#include "server/settings/AddOnKit.h"

#include <QDir>
#include <algorithm>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/DosPath.h"
#include "platform/IniFile.h"
#include "server/forms/ConfigDialog.h"
#include "server/forms/FieldForm.h"
#include "server/forms/KeyFilter.h"
#include "server/forms/ListEditForm.h"
#include "shared/CommonFunctions.h"
#include "shared/ui/DialogFit.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/ui/Ui.h"
#include "shared/WinHelpers.h"

namespace {

const QString kSection = QStringLiteral("TARN");
const QString kModule = QStringLiteral("modTARN");
const QString kForm = QStringLiteral("tarnconfig");
constexpr int kMaxValue = 255;
constexpr int kShownChars = 48;  // characters a box shows at once  // the profile reader's buffer holds 255 characters and the end mark

// Loads the file with its "[TARN]" section in place: a missing file starts
// as the one line "[TARN]", a file without the section gets it as its first
// line (any letter case counts as present). With `store`, such a fix-up is
// written at once.
bool openSection(plat::IniFile& ini, bool store, QString& error) {
    const QString path = TarnIniPath();
    if (path.isEmpty()) {
        error = QStringLiteral("Path not found: the Windows directory");
        return false;
    }
    if (!ini.load(path, error)) return false;
    bool changed = false;
    if (!ini.exists()) {
        ini.setBytes(QByteArrayLiteral("[TARN]\r\n"));
        changed = true;
    } else if (!ini.hasSection(kSection)) {
        ini.prependSection(kSection);
        changed = true;
    }
    // The section holds the POP3 password: the file is owner-only after
    // every write.
    return !(store && changed) || ini.save(error, plat::ownerOnly());
}

QString withoutTrailingBackslashes(QString s) {
    s = s.trimmed();
    while (s.endsWith(QLatin1Char('\\'))) s = s.left(s.size() - 1).trimmed();
    return s;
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

bool PutTarnSettings(const QList<QPair<QString, QString>>& settings) {
    plat::IniFile ini;
    QString error;
    bool ok = openSection(ini, false, error);
    if (ok) {
        for (const auto& [key, value] : settings) ini.setValue(kSection, key.trimmed(), value.trimmed());
        ok = ini.save(error, plat::ownerOnly());
    }
    // The description names the file and the failure, never a value: the
    // section holds the POP3 password.
    if (!ok) ErrorLog(QStringLiteral("PutTarnSetting"), ProgramVersion, kModule, error);
    return ok;
}

bool PutTarnSetting(const QString& key, const QString& value) { return PutTarnSettings({{key, value}}); }

// --- the editor ------------------------------------------------------------------

tarnconfig::tarnconfig(QWidget* parent) : QDialog(parent) {
    setObjectName(kForm);
    setWindowTitle(QStringLiteral("TARN - Configuration"));
    setModal(true);

    auto box = [this](const QString& name, const QString& tip, int max = 255) {
        auto* b = new QLineEdit(this);
        b->setObjectName(name);
        b->setToolTip(tip);
        b->setMaxLength(max);
        return b;
    };
    auto browseButton = [this](const QString& name) {
        auto* b = new QPushButton(QStringLiteral("..."), this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        b->setFixedWidth(28);
        return b;
    };
    auto folderRow = [](QLineEdit* edit, QPushButton* button) {
        auto* row = new QHBoxLayout;
        row->addWidget(edit, 1);
        row->addWidget(button);
        return row;
    };

    smtphost = box(QStringLiteral("smtphost"), QStringLiteral("The hostname of your SMTP server."));
    smtpdomain = box(QStringLiteral("smtpdomain"),
                     QStringLiteral("Your domain name. If you do not have one, use your ISP's main address."));
    smtppath = box(QStringLiteral("smtppath"),
                   QStringLiteral("The directory where SMTP should look for outgoing email to send."));
    pophost = box(QStringLiteral("pophost"), QStringLiteral("The hostname of your POP3 server."));
    poplogin = box(QStringLiteral("poplogin"), QStringLiteral("Your POP3 username."));
    poppassword = box(QStringLiteral("poppassword"), QStringLiteral("Your POP3 password."));
    forms::maskWithStars(poppassword);
    poppath = box(QStringLiteral("poppath"),
                  QStringLiteral("The directory where POP3 should put incoming email to be processed."));
    nntphost = box(QStringLiteral("nntphost"), QStringLiteral("The hostname of your NNTP server."));
    nntpoutpath = box(QStringLiteral("nntpoutpath"),
                      QStringLiteral("The directory where NNTP should put incoming messages it has received."));
    nntpinpath = box(QStringLiteral("nntpinpath"),
                     QStringLiteral("The directory where NNTP should look for outgoing messages to post."));
    gmtoffset = box(QStringLiteral("gmtoffset"), QStringLiteral("Your timezone in relation with GMT (numeric only)."), 3);

    cmdSmtpPathBrowse = browseButton(QStringLiteral("cmdSmtpPathBrowse"));
    cmdPopPathBrowse = browseButton(QStringLiteral("cmdPopPathBrowse"));
    cmdNntpOutPathBrowse = browseButton(QStringLiteral("cmdNntpOutPathBrowse"));
    cmdNntpInPathBrowse = browseButton(QStringLiteral("cmdNntpInPathBrowse"));

    // A folder row's label names its box, not the row.
    auto folderLabel = [this](const QString& text, QLineEdit* edit) {
        auto* l = new QLabel(text, this);
        l->setBuddy(edit);
        return l;
    };
    auto frame = [this](const QString& caption) {
        auto* g = new QGroupBox(caption, this);
        return std::pair{g, new QFormLayout(g)};
    };
    auto [smtpFrame, smtp] = frame(QStringLiteral("Outgoing Email (SMTP)"));
    smtp->addRow(QStringLiteral("Host:"), smtphost);
    smtp->addRow(QStringLiteral("Domain:"), smtpdomain);
    smtp->addRow(folderLabel(QStringLiteral("Out-Path:"), smtppath), folderRow(smtppath, cmdSmtpPathBrowse));
    auto [popFrame, pop] = frame(QStringLiteral("Incoming Email (POP3)"));
    pop->addRow(QStringLiteral("Host:"), pophost);
    pop->addRow(QStringLiteral("Login:"), poplogin);
    pop->addRow(QStringLiteral("Password:"), poppassword);
    pop->addRow(folderLabel(QStringLiteral("In-Path:"), poppath), folderRow(poppath, cmdPopPathBrowse));
    auto [newsFrame, news] = frame(QStringLiteral("Newsgroups (NNTP)"));
    news->addRow(QStringLiteral("Host:"), nntphost);
    news->addRow(folderLabel(QStringLiteral("In-Path:"), nntpoutpath), folderRow(nntpoutpath, cmdNntpOutPathBrowse));
    news->addRow(folderLabel(QStringLiteral("Out-Path:"), nntpinpath), folderRow(nntpinpath, cmdNntpInPathBrowse));
    auto [miscFrame, misc] = frame(QStringLiteral("Miscellaneous"));
    misc->addRow(QStringLiteral("GMT Offset:"), gmtoffset);

    // Every box shows a host name or folder of kShownChars characters at
    // once (a whole value of 255 would not fit a screen); the offset its 3.
    for (QLineEdit* b : {smtphost, smtpdomain, smtppath, pophost, poplogin, poppassword, poppath, nntphost,
                         nntpoutpath, nntpinpath})
        fit::showChars(b, kShownChars);
    fit::showChars(gmtoffset, 3);

    // One caption column for every frame: the boxes of all frames start at
    // one x.
    int captionWidth = 0;
    QList<QWidget*> captions;
    for (QFormLayout* form : {smtp, pop, news, misc})
        for (int row = 0; row < form->rowCount(); ++row)
            if (QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole); item && item->widget()) {
                captions << item->widget();
                captionWidth = std::max(captionWidth, item->widget()->sizeHint().width());
            }
    for (QWidget* caption : captions) caption->setMinimumWidth(captionWidth);

    QHBoxLayout* buttons = forms::okCancelRow(this, QStringLiteral("cmdOK"), cmdOK, cmdCancel);
    auto* top = new QVBoxLayout(this);
    for (QGroupBox* g : {smtpFrame, popFrame, newsFrame, miscFrame}) top->addWidget(g);
    top->addLayout(buttons);

    const std::pair<QLineEdit*, QPushButton*> folders[] = {{smtppath, cmdSmtpPathBrowse},
                                                           {poppath, cmdPopPathBrowse},
                                                           {nntpoutpath, cmdNntpOutPathBrowse},
                                                           {nntpinpath, cmdNntpInPathBrowse}};
    for (const auto& [edit, button] : folders) {
        // Only the directory keys, letters in upper case.
        forms::setKeyFilter(edit, forms::Keys::Directory, 0, forms::Case::Upper);
        connect(edit, &QLineEdit::textChanged, this, [this, e = edit] { colourFolderBox(e); });
        connect(button, &QPushButton::clicked, this, [this, e = edit] { browse(e); });
    }
    connect(cmdOK, &QPushButton::clicked, this, &tarnconfig::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &tarnconfig::cmdCancel_Click);
    // Tab runs down the frames, each folder box followed by its "..." button.
    fit::tabOrder({smtphost, smtpdomain, smtppath, cmdSmtpPathBrowse, pophost, poplogin, poppassword, poppath,
                   cmdPopPathBrowse, nntphost, nntpoutpath, cmdNntpOutPathBrowse, nntpinpath, cmdNntpInPathBrowse,
                   gmtoffset, cmdOK, cmdCancel});
    fit::fitTitle(this);
    smtphost->setFocus();

    forms::guarded("Form_Load", kForm, [this] { Form_Load(); });
}

void tarnconfig::Form_Load() {
    const std::pair<QLineEdit*, const char*> order[] = {
        {smtphost, "SMTP"},     {smtpdomain, "DOMAIN"}, {smtppath, "SMTPPATH"},       {pophost, "POP3"},
        {poplogin, "POP3LOGIN"}, {poppassword, "POP3PW"}, {poppath, "POP3PATH"},       {nntphost, "NEWS"},
        {nntpinpath, "NEWSINPATH"}, {nntpoutpath, "NEWSOUTPATH"}, {gmtoffset, "GMTOFFSET"}};
    for (const auto& [edit, key] : order) edit->setText(GetTarnSetting(QString::fromLatin1(key)).trimmed());
    for (QLineEdit* b : {smtppath, poppath, nntpoutpath, nntpinpath}) colourFolderBox(b);
}

void tarnconfig::colourFolderBox(QLineEdit* box) {
    QPalette pal = box->palette();
    const QColor normal = QPalette().color(QPalette::Base);
    pal.setColor(QPalette::Base, CheckDirExists(box->text().trimmed()) ? normal : QColor(192, 192, 255));
    box->setPalette(pal);
}

void tarnconfig::browse(QLineEdit* box) {
    forms::guarded("cmdBrowse_Click", kForm, [this, box] {
        const QString chosen = ui::pickPath(this, QStringLiteral("Please select a folder."), box->text(), false);
        if (chosen.isEmpty()) return;
        const QString shortForm = GetShortFilename(chosen).trimmed();
        box->setText((shortForm.isEmpty() ? chosen : shortForm).toUpper());
    });
}

void tarnconfig::cmdOK_Click() {
    forms::guarded("cmdOK_Click", kForm, [this] {
        for (QLineEdit* b : {smtppath, poppath, nntpinpath, nntpoutpath})
            b->setText(withoutTrailingBackslashes(b->text()));
        auto text = [](QLineEdit* b) { return b->text().trimmed(); };
        auto folder = [](QLineEdit* b) { return b->text().trimmed().toUpper(); };
        const QList<QPair<QString, QString>> settings{
            {QStringLiteral("SMTP"), text(smtphost)},       {QStringLiteral("DOMAIN"), text(smtpdomain)},
            {QStringLiteral("SMTPPATH"), folder(smtppath)}, {QStringLiteral("POP3"), text(pophost)},
            {QStringLiteral("POP3LOGIN"), text(poplogin)},  {QStringLiteral("POP3PW"), text(poppassword)},
            {QStringLiteral("POP3PATH"), folder(poppath)},  {QStringLiteral("NEWS"), text(nntphost)},
            {QStringLiteral("NEWSINPATH"), folder(nntpinpath)},
            {QStringLiteral("NEWSOUTPATH"), folder(nntpoutpath)},
            {QStringLiteral("GMTOFFSET"), text(gmtoffset)}};
        if (!PutTarnSettings(settings)) {
            ui::error(this, QStringLiteral("ZELK32 - Error"),
                      QStringLiteral("An error occurred; the Tarnkit configuration was not saved."));
            return;
        }
        accept();
    });
}

void tarnconfig::cmdCancel_Click() { reject(); }

void ShowTarnConfig(QWidget* owner) {
    tarnconfig form(owner);
    forms::showConfigWindow(form);
}
