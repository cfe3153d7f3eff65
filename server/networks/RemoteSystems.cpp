#include "server/networks/RemoteSystems.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

#include "server/core/ServerGlobals.h"
#include "server/forms/ConfigDialog.h"
#include "server/forms/EditBoxes.h"
#include "server/forms/FieldForm.h"
#include "server/forms/KeyFilter.h"
#include "server/networks/InternetSettings.h"
#include "server/networks/KeyedList.h"
#include "shared/CommonFunctions.h"

namespace net {
namespace {

const QString kCaption = QStringLiteral("ZELK - Network Configuration - Internet");

QString dash(const QString& field) { return field.isEmpty() ? QStringLiteral("-") : field; }
QString undash(const QString& field) { return trimBlanks(field) == QLatin1String("-") ? QString() : field; }
// A typed value as one word of the line.
QString word(const QString& typed) { return dash(trimBlanks(typed).replace(QLatin1Char(' '), QLatin1Char('_'))); }

QString connectionOf(const RemoteSystem& r) {
    if (!r.directories) return word(r.phone).toUpper();
    const QString smtp = trimBlanks(r.smtpDir).toUpper();
    const QString nntp = trimBlanks(r.nntpDir).toUpper();
    if (smtp.isEmpty() && nntp.isEmpty()) return QStringLiteral("-");
    return smtp + QLatin1Char(';') + nntp;
}

// Enabled, or disabled with the button face behind its text.
void setBoxEnabled(QLineEdit* box, bool on) {
    box->setEnabled(on);
    QPalette pal = box->palette();
    const QPalette app = QApplication::palette(box);
    pal.setColor(QPalette::Base, on ? app.color(QPalette::Base) : app.color(QPalette::Button));
    box->setPalette(pal);
}

}  // namespace

QStringList remoteFields(const QString& line) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    const QString value = eq < 0 ? QString() : trimBlanks(line.mid(eq + 1));
    QString single;
    single.reserve(value.size());
    for (const QChar c : value)
        if (c != QLatin1Char(' ') || !single.endsWith(QLatin1Char(' '))) single += c;
    const QStringList words = single.split(QLatin1Char(' '));
    QStringList fields = words.mid(0, 9);
    if (words.size() > 9) fields << words.mid(9).join(QLatin1Char(' '));
    while (fields.size() < 10) fields << QString();
    return fields;
}

RemoteSystem parseRemote(const QString& line) {
    QStringList f = remoteFields(line);
    for (QString& x : f) x = undash(x);
    RemoteSystem r;
    r.name = f[0];
    const QString connection = f[2];
    const qsizetype semi = connection.indexOf(QLatin1Char(';'));
    if (semi >= 0) {
        r.directories = true;
        r.smtpDir = trimBlanks(connection.left(semi));
        r.nntpDir = trimBlanks(connection.mid(semi + 1));
    } else {
        r.phone = connection;
    }
    r.loginWait = f[3];
    r.loginSend = f[4];
    r.passwordWait = f[5];
    r.passwordSend = f[6];
    r.knowsAs = f[7];
    r.defaultNews = f[8].left(1).toUpper() == QLatin1String("Y");
    const qsizetype dial = f[8].size() >= 2 ? kDialOutLetters.indexOf(f[8].at(1).toUpper()) : -1;
    r.dialRow = dial < 0 ? 0 : int(dial);
    r.newsAlias = f[9];
    return r;
}

QString formatRemote(const RemoteSystem& r) {
    const QString name = word(r.name);
    const QStringList fields{name,
                             trimBlanks(name.left(8)),
                             connectionOf(r),
                             word(r.loginWait),
                             word(r.loginSend),
                             word(r.passwordWait),
                             word(r.passwordSend),
                             word(r.knowsAs),
                             QString(r.defaultNews ? QLatin1Char('Y') : QLatin1Char('N')) +
                                 kDialOutLetters.at(qBound(0, r.dialRow, int(kDialOutLetters.size()) - 1)) +
                                 QStringLiteral("XXXXXX"),
                             trimBlanks(r.newsAlias)};
    return QStringLiteral("remote=") + fields.join(QLatin1Char(' '));
}

QString newRemoteLine(const QString& systemName) {
    return QStringLiteral("remote=- - - - - - - ") + word(systemName) + QStringLiteral(" NNXXXXXX");
}

QStringList remoteRows(const QStringList& lines) {
    const int width = int(QString::number(lines.size()).size());
    QStringList rows;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringList f = remoteFields(lines[i]);
        rows << QString::number(i + 1).rightJustified(width, QLatin1Char(' ')) + QStringLiteral(": ") +
                    f[0].leftJustified(12, QLatin1Char(' '), true) + QLatin1Char(' ') + f[2];
    }
    return rows;
}

std::shared_ptr<KeyedList> remoteListFile() {
    return std::make_shared<KeyedList>(internetNetFilePath(), QStringLiteral("remote"), kRemoteHeld);
}

TextLineEditor remoteEditor(const QString& systemName) {
    TextLineEditor d;
    d.lines.source = remoteListFile();
    d.lines.createOnOpen = true;  // NETWORKS.LST, when it is missing
    d.lines.newLine = newRemoteLine(systemName);
    d.lines.loadName = QStringLiteral("ReadEntries");
    d.lines.saveName = QStringLiteral("WriteEntries");
    d.form.formName = QStringLiteral("zelknetinetremote");
    d.form.caption = kCaption;
    d.form.frameName = QStringLiteral("fraRemote");
    d.form.listName = QStringLiteral("lstRemote");
    d.form.title = QStringLiteral("Remote Entries");
    d.form.loaderName = QStringLiteral("ReadEntries");
    d.form.itemWord = QStringLiteral("entry");
    d.form.limit = kRemoteInsertBelow;
    d.form.rows = [](const QStringList& lines) { return remoteRows(lines); };
    d.form.onFailure = ListFailure::ReportAndReload;
    d.form.failureText = QStringLiteral("NET.9 could not be saved; the list shows the file as it is.");
    d.form.openEditor = editWith<zelknetinetremoteedit>();
    return d;
}

// ---- The edit dialog ------------------------------------------------------------

zelknetinetremoteedit::zelknetinetremoteedit(QWidget* parent)
    : TextLineEditDialog({QStringLiteral("zelknetinetremoteedit"), kCaption, QStringLiteral("fraRemote"),
                          QStringLiteral("Remote Entry "), QStringLiteral("entry")},
                         remoteEditor(QString()).lines, parent) {
    setStayOpenOnSaveError(true);
    auto* grid = new QGridLayout(frame());
    const auto box = [this](const char* name, const QString& tip, int limit,
                            forms::Keys keys = forms::Keys::Any, forms::Case c = forms::Case::AsTyped) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setToolTip(tip);
        forms::setKeyFilter(e, keys, limit, c);
        return e;
    };
    const auto label = [this](const char* name, const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->setBuddy(buddy);
        return l;
    };
    const auto browse = [this](const char* name, const QString& field) {
        auto* b = new QPushButton(QStringLiteral("..."), this);
        b->setObjectName(QLatin1String(name));
        b->setAccessibleName(QStringLiteral("Browse for the ") + field);
        b->setAutoDefault(false);
        return b;
    };
    int row = 0;
    const auto addRow = [grid, &row](QLabel* l, QWidget* w, QWidget* extra = nullptr) {
        grid->addWidget(l, row, 0);
        grid->addWidget(w, row, 1, 1, extra ? 1 : 2);
        if (extra) grid->addWidget(extra, row, 2);
        ++row;
    };

    RemoteSysName = box("RemoteSysName", QStringLiteral("The full Internet address of the remote system."), 32);
    addRow(label("lblRemoteSysName", QStringLiteral("Remote System Name:"), RemoteSysName), RemoteSysName);
    RemotePhone = box("RemotePhone",
                      QStringLiteral("The data phone number, as it needs to be dialed, to call this system or its "
                                     "domain name."),
                      40, forms::Keys::Any, forms::Case::Upper);
    // ";" parts the two directories in the line; typed or pasted it is refused.
    forms::refuseKeys(RemotePhone, QStringLiteral(";"));
    lblRemotePhone = label("lblRemotePhone", QStringLiteral("Remote Phone/Domain:"), RemotePhone);
    addRow(lblRemotePhone, RemotePhone);
    SmtpDir = box("SmtpDir", QStringLiteral("The directory in which outgoing SMTP packets should be stored."), 19,
                  forms::Keys::Directory, forms::Case::Upper);
    cmdSmtpDirBrowse = browse("cmdSmtpDirBrowse", QStringLiteral("Outgoing SMTP Dir"));
    lblSmtpDir = label("lblSmtpDir", QStringLiteral("- Outgoing SMTP Dir:"), SmtpDir);
    addRow(lblSmtpDir, SmtpDir, cmdSmtpDirBrowse);
    NntpDir = box("NntpDir", QStringLiteral("The directory in which outgoing NNTP packets should be stored."), 19,
                  forms::Keys::Directory, forms::Case::Upper);
    cmdNntpDirBrowse = browse("cmdNntpDirBrowse", QStringLiteral("Outgoing NNTP Dir"));
    lblNntpDir = label("lblNntpDir", QStringLiteral("- Outgoing NNTP Dir:"), NntpDir);
    addRow(lblNntpDir, NntpDir, cmdNntpDirBrowse);

    auto* login = new QGroupBox(QStringLiteral("Login Sequence"), this);
    login->setObjectName(QStringLiteral("fraLoginSeq"));
    auto* loginGrid = new QGridLayout(login);
    LoginWait = box("LoginWait",
                    QStringLiteral("If a login is needed for the connection, enter the string to \"wait-for\" to "
                                   "send the username."),
                    20);
    LoginSend = box("LoginSend", QStringLiteral("The login name to send once the \"wait-for\" string was detected."),
                    20);
    loginGrid->addWidget(label("lblLoginWait", QStringLiteral("- Wait-For #1:"), LoginWait), 0, 0);
    loginGrid->addWidget(LoginWait, 0, 1);
    loginGrid->addWidget(label("lblLoginSend", QStringLiteral("- Send #1:"), LoginSend), 1, 0);
    loginGrid->addWidget(LoginSend, 1, 1);
    grid->addWidget(login, row++, 0, 1, 3);

    auto* password = new QGroupBox(QStringLiteral("Password Sequence"), this);
    password->setObjectName(QStringLiteral("fraPasswordSeq"));
    auto* passwordGrid = new QGridLayout(password);
    PasswordWait = box("PasswordWait",
                       QStringLiteral("The string to \"wait-for\" before sending the password to complete the "
                                      "connection."),
                       20);
    PasswordSend = box("PasswordSend",
                       QStringLiteral("The password to send once the \"wait-for\" string is detected."), 20);
    forms::maskWithStars(PasswordSend);
    passwordGrid->addWidget(label("lblPasswordWait", QStringLiteral("- Wait-For #2:"), PasswordWait), 0, 0);
    passwordGrid->addWidget(PasswordWait, 0, 1);
    passwordGrid->addWidget(label("lblPasswordSend", QStringLiteral("- Send #2:"), PasswordSend), 1, 0);
    passwordGrid->addWidget(PasswordSend, 1, 1);
    grid->addWidget(password, row++, 0, 1, 3);

    KnowsAs = box("KnowsAs",
                  QStringLiteral("How your system identifies itself to the remote system once authentication is "
                                 "complete."),
                  32);
    addRow(label("lblKnowsAs", QStringLiteral("Knows Us As:"), KnowsAs), KnowsAs);
    DefaultNews = new QCheckBox(QStringLiteral("Default News Server"), this);
    DefaultNews->setObjectName(QStringLiteral("DefaultNews"));
    DefaultNews->setToolTip(
        QStringLiteral("If enabled, then this remote site is your only upstream news server connection."));
    grid->addWidget(DefaultNews, row++, 1, 1, 2);
    AutoDial = new QComboBox(this);
    AutoDial->setObjectName(QStringLiteral("AutoDial"));
    AutoDial->setToolTip(QStringLiteral("This controls how WEX dials out to this system."));
    addRow(label("lblAutoDial", QStringLiteral("Automatic Dial-Out:"), AutoDial), AutoDial);
    NewsAlias = box("NewsAlias", QStringLiteral("The name of the remote news server."), 32);
    addRow(label("lblNewsAlias", QStringLiteral("News Server Alias:"), NewsAlias), NewsAlias);

    // The two folders share field 3 of the blank-separated line, parted by
    // ";": neither may hold a blank or a ";", however the text got there.
    forms::setFieldRule(SmtpDir, {QStringLiteral("Outgoing SMTP Dir"), 0, QStringLiteral(" ;"), forms::Pick::Folder,
                                  forms::PathForm::BoardOrHost});
    forms::setFieldRule(NntpDir, {QStringLiteral("Outgoing NNTP Dir"), 0, QStringLiteral(" ;"), forms::Pick::Folder,
                                  forms::PathForm::BoardOrHost});
    forms::setFieldRule(RemotePhone, {QStringLiteral("Remote Phone/Domain"), 0, QStringLiteral(";")});
    setInputs({RemoteSysName, RemotePhone, SmtpDir, cmdSmtpDirBrowse, NntpDir, cmdNntpDirBrowse, LoginWait, LoginSend,
               PasswordWait, PasswordSend, KnowsAs, DefaultNews, AutoDial, NewsAlias});

    connect(RemotePhone, &QLineEdit::textChanged, this, [this] {
        cfg::guarded(QStringLiteral("RemotePhone_Change"), objectName(), [this] { RemotePhone_Change(); });
    });
    for (QLineEdit* dir : {SmtpDir, NntpDir}) {
        const QString procedure = dir->objectName() + QStringLiteral("_Change");
        connect(dir, &QLineEdit::textChanged, this, [this, dir, procedure] {
            cfg::guarded(procedure, objectName(), [this, dir] { DirBox_Change(dir); });
        });
    }
    connect(cmdSmtpDirBrowse, &QPushButton::clicked, this, [this] {
        cfg::guarded(QStringLiteral("cmdSmtpDirBrowse_Click"), objectName(),
                     [this] { edit::browseForFolder(this, SmtpDir); });
    });
    connect(cmdNntpDirBrowse, &QPushButton::clicked, this, [this] {
        cfg::guarded(QStringLiteral("cmdNntpDirBrowse_Click"), objectName(),
                     [this] { edit::browseForFolder(this, NntpDir); });
    });
    formLoad();
}

void zelknetinetremoteedit::fillCombos() { AutoDial->addItems(kDialOutChoices); }

void zelknetinetremoteedit::setPhoneMode(bool on) {
    lblRemotePhone->setEnabled(on);
    setBoxEnabled(RemotePhone, on);
}

void zelknetinetremoteedit::setDirectoryMode(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{lblSmtpDir, lblNntpDir, cmdSmtpDirBrowse, cmdNntpDirBrowse})
        w->setEnabled(on);
    for (QLineEdit* box : {SmtpDir, NntpDir}) {
        setBoxEnabled(box, on);
        if (on) edit::colourFolderBox(box);
    }
}

bool zelknetinetremoteedit::showLine(const QString& line, QString&) {
    const RemoteSystem r = parseRemote(line);
    filling_ = true;
    RemoteSysName->setText(r.name);
    RemotePhone->setText(r.phone);
    SmtpDir->setText(r.smtpDir);
    NntpDir->setText(r.nntpDir);
    LoginWait->setText(r.loginWait);
    LoginSend->setText(r.loginSend);
    PasswordWait->setText(r.passwordWait);
    PasswordSend->setText(r.passwordSend);
    KnowsAs->setText(r.knowsAs);
    DefaultNews->setChecked(r.defaultNews);
    AutoDial->setCurrentIndex(r.dialRow);
    NewsAlias->setText(r.newsAlias);
    filling_ = false;
    // No connection yet: either kind may be typed.
    const bool none = !r.directories && r.phone.isEmpty();
    setPhoneMode(none || !r.directories);
    setDirectoryMode(none || r.directories);
    return true;
}

void zelknetinetremoteedit::RemotePhone_Change() {
    if (filling_) return;
    setDirectoryMode(trimBlanks(RemotePhone->text()).isEmpty());
}

void zelknetinetremoteedit::DirBox_Change(QLineEdit* box) {
    if (filling_) return;
    edit::colourFolderBox(box);
    setPhoneMode(trimBlanks(SmtpDir->text()).isEmpty() && trimBlanks(NntpDir->text()).isEmpty());
}

bool zelknetinetremoteedit::collectLine(QString& line) {
    if (!RemotePhone->isEnabled() && !forms::boxesTake(this, windowTitle(), {SmtpDir, NntpDir})) return false;
    if (RemotePhone->isEnabled() && !forms::boxesTake(this, windowTitle(), {RemotePhone})) return false;
    RemoteSystem r;
    r.name = RemoteSysName->text();
    r.directories = !RemotePhone->isEnabled();
    r.phone = RemotePhone->text();
    r.smtpDir = SmtpDir->text();
    r.nntpDir = NntpDir->text();
    r.loginWait = LoginWait->text();
    r.loginSend = LoginSend->text();
    r.passwordWait = PasswordWait->text();
    r.passwordSend = PasswordSend->text();
    r.knowsAs = KnowsAs->text();
    r.defaultNews = DefaultNews->isChecked();
    r.dialRow = qMax(0, AutoDial->currentIndex());
    r.newsAlias = NewsAlias->text();
    line = formatRemote(r);
    return true;
}

void ShowRemoteSystems(QWidget* owner) {
    // Nested in the settings form, which keeps DialogOpen set.
    auto form = makeListForm(remoteEditor(DialogParameter), owner);
    form->exec();
}

}  // namespace net
