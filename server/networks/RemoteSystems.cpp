/*
 * Reads and writes the "remote" lines of the Internet network's NET file, and gives them a list
 * window and an edit dialog. remoteFields splits a line into ten fields, parseRemote turns them
 * into a RemoteSystem, and formatRemote writes one back, deriving the short name and the flag
 * characters again. remoteRows makes the list rows, and remoteEditor joins them with
 * remoteListFile and the dialog. The dialog builds its boxes from field rows in four groups, fills
 * them in showLine and collects them in collectLine. Its phone box and its two folder boxes
 * exclude each other: typing in one kind greys the other, and the box that is enabled when the
 * dialog collects decides which kind is written.
 */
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
#include "server/networks/KeyedList.h"
#include "server/networks/NetFile.h"
#include "server/networks/NetListEditor.h"
#include "shared/CommonFunctions.h"

namespace net {
namespace {

// Caption of both the list window and the edit dialog; remoteDialog passes it to each of them.
const QString kCaption = QStringLiteral("ZELK - Network Configuration - Internet");

// The edit dialog's setup; the list shares its caption, frame name and item
// word.
forms::EditDialogSetup remoteDialog() {
    return {.formName = QStringLiteral("zelknetinetremoteedit"),
            .caption = kCaption,
            .frameName = QStringLiteral("fraRemote"),
            .frameWord = QStringLiteral("Remote Entry "),
            .itemWord = QStringLiteral("entry")};
}

// An empty field is written as "-" so the blank-separated line keeps all ten places; undash turns
// a field that trims to "-" back into empty when the line is read.
QString dash(const QString& field) { return field.isEmpty() ? QStringLiteral("-") : field; }
QString undash(const QString& field) { return trimBlanks(field) == QLatin1String("-") ? QString() : field; }
// A typed value as one word of the line.
QString word(const QString& typed) { return dash(trimBlanks(typed).replace(QLatin1Char(' '), QLatin1Char('_'))); }

// Field 3 of the line. For the phone kind it is the phone or domain as one upper-case word. For
// the directory kind it is both folders, trimmed and upper-cased and joined by ";" even when one
// is empty: "c:\out" and "" give "C:\OUT;", which parseRemote still reads as directories. Both
// empty give "-", which reads back as an empty phone.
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
    // The base colour comes from the application palette on each call, so enabling the box again
    // restores the normal base instead of keeping the button colour.
    pal.setColor(QPalette::Base, on ? app.color(QPalette::Base) : app.color(QPalette::Button));
    box->setPalette(pal);
}

}  // namespace

QStringList remoteFields(const QString& line) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    const QString value = eq < 0 ? QString() : trimBlanks(line.mid(eq + 1));
    QString single;
    single.reserve(value.size());
    // A blank is kept only when the last kept character is not a blank, so runs collapse and no
    // empty words appear between fields; "remote=a  b c" gives a, b, c and then seven empty
    // fields.
    for (const QChar c : value)
        if (c != QLatin1Char(' ') || !single.endsWith(QLatin1Char(' '))) single += c;
    const QStringList words = single.split(QLatin1Char(' '));
    // The first nine words are fields 1 to 9; any words past them are joined again with single
    // blanks as the tenth field, the news server alias. A line without "=" gives ten empty fields.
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
    // Field 2, the short name, is not read, because formatRemote derives it again from the name. A
    // ";" anywhere in the connection marks the directory kind: the SMTP folder comes before it and
    // the NNTP folder after it.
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
    // Field 9 holds the flag characters. A first character of Y or y sets the default news server,
    // and the second is looked up in kDialOutLetters: "YDXXXXXX" gives defaultNews true and
    // dialRow 2 (Daily/Local).
    r.defaultNews = f[8].left(1).toUpper() == QLatin1String("Y");
    const qsizetype dial = f[8].size() >= 2 ? kDialOutLetters.indexOf(f[8].at(1).toUpper()) : -1;
    // A missing or unknown dial letter falls back to row 0, Disabled.
    r.dialRow = dial < 0 ? 0 : int(dial);
    r.newsAlias = f[9];
    return r;
}

QString formatRemote(const RemoteSystem& r) {
    // The name as one word. Its first eight characters, trimmed, become the short name: "mail
    // host" gives "mail_host" and "mail_hos".
    const QString name = word(r.name);
    // The flag field is always eight characters: Y or N, the dial letter with dialRow clamped to
    // the four letters, and six X's. The alias is trimmed but not dashed. When it is empty the
    // line ends in a blank that remoteFields trims away, so the alias reads back empty.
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
    // Seven "-" fields, then the system name as field 8 (knowsAs), then the flags NN: no default
    // news server and dial letter N (Disabled).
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
    // The KeyedList is bound to the key "remote" and holds at most kRemoteHeld of its lines.
    return std::make_shared<KeyedList>(internetNetFilePath(), QStringLiteral("remote"), kRemoteHeld);
}

forms::TextLineEditor remoteEditor(const QString& systemName) {
    // Starts from the shared NET-file editor and replaces what differs for remote lines: new lines
    // carry systemName, the list and dialog share names through remoteDialog, and Insert stops at
    // kRemoteInsertBelow rows.
    forms::TextLineEditor d = netLineEditor(remoteListFile());
    d.lines.newLine = newRemoteLine(systemName);
    d.form.formName = QStringLiteral("zelknetinetremote");
    forms::shareNames(d.form, remoteDialog());
    d.form.listName = QStringLiteral("lstRemote");
    d.form.title = QStringLiteral("Remote Entries");
    d.form.limit = kRemoteInsertBelow;
    d.form.rows = [](const QStringList& lines) { return remoteRows(lines); };
    d.form.openEditor = forms::editWith<zelknetinetremoteedit>();
    return d;
}

// ---- The edit dialog ------------------------------------------------------------

namespace {

using RemoteRow = forms::FieldRow<RemoteSystem>;

// The line's own rule (formatRemote) trims the texts and makes each one
// word of the line.
RemoteRow wordRow(const QString& member, QString RemoteSystem::*m, const QString& caption, const QString& tip,
               int limit, forms::Case c = forms::Case::AsTyped, forms::Control kind = forms::Control::Text) {
    return forms::textRow(member, m, caption, tip, limit, forms::Keys::Any, c, kind).takenAsTyped(m);
}

// The two folders share field 3 of the blank-separated line, parted by
// ";": neither may hold a blank or a ";", however the text got there.
RemoteRow folder(const QString& member, QString RemoteSystem::*m, const QString& caption, const QString& tip) {
    return forms::pathRow(member, m, caption, tip, 19, forms::Pick::Folder, forms::Keys::Directory,
                          forms::PathForm::BoardOrHost)
        .separatedBy(QStringLiteral(" ;"))
        .takenAsTyped(m);
}

std::vector<RemoteRow> connectionRows() {
    return {
        wordRow(QStringLiteral("RemoteSysName"), &RemoteSystem::name, QStringLiteral("Remote System Name:"),
             QStringLiteral("The full Internet address of the remote system."), 32),
        // ";" parts the two directories in the line.
        wordRow(QStringLiteral("RemotePhone"), &RemoteSystem::phone, QStringLiteral("Remote Phone/Domain:"),
             QStringLiteral("The data phone number, as it needs to be dialed, to call this system or its domain "
                            "name."),
             40, forms::Case::Upper)
            .separatedBy(QStringLiteral(";")),
        folder(QStringLiteral("SmtpDir"), &RemoteSystem::smtpDir, QStringLiteral("- Outgoing SMTP Dir:"),
               QStringLiteral("The directory in which outgoing SMTP packets should be stored.")),
        folder(QStringLiteral("NntpDir"), &RemoteSystem::nntpDir, QStringLiteral("- Outgoing NNTP Dir:"),
               QStringLiteral("The directory in which outgoing NNTP packets should be stored.")),
    };
}

std::vector<RemoteRow> loginRows() {
    return {
        wordRow(QStringLiteral("LoginWait"), &RemoteSystem::loginWait, QStringLiteral("- Wait-For #1:"),
             QStringLiteral("If a login is needed for the connection, enter the string to \"wait-for\" to send the "
                            "username."),
             20),
        wordRow(QStringLiteral("LoginSend"), &RemoteSystem::loginSend, QStringLiteral("- Send #1:"),
             QStringLiteral("The login name to send once the \"wait-for\" string was detected."), 20),
    };
}

std::vector<RemoteRow> passwordRows() {
    return {
        wordRow(QStringLiteral("PasswordWait"), &RemoteSystem::passwordWait, QStringLiteral("- Wait-For #2:"),
             QStringLiteral("The string to \"wait-for\" before sending the password to complete the connection."),
             20),
        wordRow(QStringLiteral("PasswordSend"), &RemoteSystem::passwordSend, QStringLiteral("- Send #2:"),
             QStringLiteral("The password to send once the \"wait-for\" string is detected."), 20,
             forms::Case::AsTyped, forms::Control::Password),
    };
}

std::vector<RemoteRow> serverRows() {
    RemoteRow dial = forms::choiceRow(QStringLiteral("AutoDial"), &RemoteSystem::dialRow,
                                      QStringLiteral("Automatic Dial-Out:"),
                                      QStringLiteral("This controls how WEX dials out to this system."),
                                      kDialOutChoices);
    // The choice value is read as a number and clamped at 0, so a negative value, or a non-numeric
    // one (for which toInt gives 0), selects Disabled and never an index before the list.
    dial.set = [](RemoteSystem& r, const QString& v) { r.dialRow = qMax(0, v.toInt()); };
    return {
        wordRow(QStringLiteral("KnowsAs"), &RemoteSystem::knowsAs, QStringLiteral("Knows Us As:"),
             QStringLiteral("How your system identifies itself to the remote system once authentication is "
                            "complete."),
             32),
        forms::checkRow(QStringLiteral("DefaultNews"), &RemoteSystem::defaultNews,
                        QStringLiteral("Default News Server"),
                        QStringLiteral("If enabled, then this remote site is your only upstream news server "
                                       "connection.")),
        dial,
        wordRow(QStringLiteral("NewsAlias"), &RemoteSystem::newsAlias, QStringLiteral("News Server Alias:"),
             QStringLiteral("The name of the remote news server."), 32),
    };
}

// A frame of its own below the rows so far, spanning the grid.
QGridLayout* frameBelow(QWidget* owner, QGridLayout* grid, const QString& name, const QString& caption) {
    // The group box belongs to owner and takes the grid's next free row across three columns; the
    // caller fills the new grid inside it.
    auto* box = new QGroupBox(caption, owner);
    box->setObjectName(name);
    grid->addWidget(box, forms::nextGridRow(grid), 0, 1, 3);
    return new QGridLayout(box);
}

}  // namespace

zelknetinetremoteedit::zelknetinetremoteedit(QWidget* parent)
    : forms::TextLineEditDialog(remoteDialog(), remoteEditor(QString()).lines, parent) {
    // Rows are added in display order: the connection rows straight into the frame, the login and
    // password pairs in their own group boxes, then the server rows.
    QGridLayout* grid = frameGrid();
    forms_.add(connectionRows(), frame(), grid);
    QGridLayout* login = frameBelow(frame(), grid, QStringLiteral("fraLoginSeq"), QStringLiteral("Login Sequence"));
    forms_.add(loginRows(), login->parentWidget(), login);
    QGridLayout* password =
        frameBelow(frame(), grid, QStringLiteral("fraPasswordSeq"), QStringLiteral("Password Sequence"));
    forms_.add(passwordRows(), password->parentWidget(), password);
    forms_.add(serverRows(), frame(), grid);

    // The boxes that mode switching needs are looked up by field name once all rows exist; the
    // browse buttons are found by object name inside the frame.
    RemotePhone = forms_.control<QLineEdit>(QStringLiteral("RemotePhone"));
    lblRemotePhone = forms_.label(QStringLiteral("RemotePhone"));
    SmtpDir = forms_.control<QLineEdit>(QStringLiteral("SmtpDir"));
    lblSmtpDir = forms_.label(QStringLiteral("SmtpDir"));
    cmdSmtpDirBrowse = frame()->findChild<QPushButton*>(QStringLiteral("cmdSmtpDirBrowse"));
    NntpDir = forms_.control<QLineEdit>(QStringLiteral("NntpDir"));
    lblNntpDir = forms_.label(QStringLiteral("NntpDir"));
    cmdNntpDirBrowse = frame()->findChild<QPushButton*>(QStringLiteral("cmdNntpDirBrowse"));
    setInputs(forms_.inputs());

    // The handlers are connected before formLoad, and each one checks filling_, so showing a line
    // does not switch modes halfway through.
    forms::onSignal(RemotePhone, &QLineEdit::textChanged, this, QStringLiteral("RemotePhone_Change"),
                  [this] { RemotePhone_Change(); });
    // Both folder boxes share one handler, which receives the box that changed.
    for (QLineEdit* dir : {SmtpDir, NntpDir})
        forms::onSignal(dir, &QLineEdit::textChanged, this, dir->objectName() + QStringLiteral("_Change"),
                      [this, dir] { DirBox_Change(dir); });
    formLoad();
}

void zelknetinetremoteedit::setPhoneMode(bool on) {
    lblRemotePhone->setEnabled(on);
    // setBoxEnabled also changes the box's background along with its enabled state.
    setBoxEnabled(RemotePhone, on);
}

void zelknetinetremoteedit::setDirectoryMode(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{lblSmtpDir, lblNntpDir, cmdSmtpDirBrowse, cmdNntpDirBrowse})
        w->setEnabled(on);
    for (QLineEdit* box : {SmtpDir, NntpDir}) {
        setBoxEnabled(box, on);
        // Folder colouring is applied only to enabled boxes, so greyed boxes keep the button face.
        if (on) forms::colourFolderBox(box);
    }
}

bool zelknetinetremoteedit::showLine(const QString& line, QString&) {
    const RemoteSystem r = parseRemote(line);
    // filling_ silences the change handlers while the boxes are filled, so the modes are set once
    // afterwards from the parsed line. The result is always true, because every line parses into
    // some RemoteSystem.
    filling_ = true;
    forms_.show(r);
    filling_ = false;
    // No connection yet: either kind may be typed.
    const bool none = !r.directories && r.phone.isEmpty();
    // A phone line enables only the phone box, a directory line only the folder boxes, and an
    // empty connection enables both.
    setPhoneMode(none || !r.directories);
    setDirectoryMode(none || r.directories);
    return true;
}

void zelknetinetremoteedit::RemotePhone_Change() {
    if (filling_) return;
    // Any text in the phone box greys the folders, and clearing it enables them again.
    setDirectoryMode(trimBlanks(RemotePhone->text()).isEmpty());
}

void zelknetinetremoteedit::DirBox_Change(QLineEdit* box) {
    if (filling_) return;
    forms::colourFolderBox(box);
    // The phone box stays greyed while either folder holds text.
    setPhoneMode(trimBlanks(SmtpDir->text()).isEmpty() && trimBlanks(NntpDir->text()).isEmpty());
}

bool zelknetinetremoteedit::collectLine(QString& line) {
    // The greyed kind of connection holds what was shown, which is not
    // judged again; the line leaves it out.
    RemoteSystem r;
    // When a field check fails, false is returned and line is left unchanged.
    if (!forms::takeFields(this, windowTitle(), forms_, r)) return false;
    // The kind written follows which box is enabled. With the phone box greyed the line is written
    // as directories; otherwise it is written as a phone, and when both kinds are empty that phone
    // is written "-".
    r.directories = !RemotePhone->isEnabled();
    line = formatRemote(r);
    return true;
}

void ShowRemoteSystems(QWidget* owner) {
    // Nested in the settings form, which keeps DialogOpen set.
    auto form = forms::makeListForm(remoteEditor(DialogParameter), owner);
    form->exec();
}

}  // namespace net
