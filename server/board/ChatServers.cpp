#include "server/board/ChatServers.h"

#include <QCheckBox>
#include <QLineEdit>

#include "server/board/BoardLines.h"
#include "server/board/BoardPair.h"
#include "shared/CommonFunctions.h"

namespace board {

ChatServer parseChatServer(const QString& line) {
    const QString one = trimBlanks(StrReplace(line, QStringLiteral("  "), QStringLiteral(" "), 0, -1));
    const QStringList p = Explode(QStringLiteral(" "), one, 3, 3);
    return {trimBlanks(p[0]), numberText(p[1]), numberText(p[2])};
}

QString chatServerLine(const QString& host, const QString& port, int flags) {
    QString h = trimBlanks(host);
    QString p = trimBlanks(port);
    if (h.isEmpty()) h = QStringLiteral("Unknown");
    if (p.isEmpty()) p = QStringLiteral("0");
    return h.toLower() + QLatin1Char(' ') + p + QLatin1Char(' ') + QString::number(flags);
}

std::array<bool, 4> chatServerFlags(const QString& flags) {
    double rest = ValNumber(flags);
    std::array<bool, 4> on{};
    const double values[] = {8, 4, 2, 1};
    for (int i = 0; i < 4; ++i) {
        if (rest >= values[i]) {
            on[3 - i] = true;
            rest -= values[i];
        }
    }
    return on;
}

QString chatServerListLine(const QString& line) {
    const ChatServer s = parseChatServer(line);
    return StrPad(s.host.toLower(), 25) + QStringLiteral(" - ") + StrPad(s.port, 5) + QLatin1Char(' ') + s.flags;
}

forms::TextLineSetup chatServersFile() {
    forms::TextLineSetup s = boardLineFile(QStringLiteral("IRC-S.CFG"), 101);
    s.newLine = QStringLiteral("newserver 6667 0");
    s.lineText = chatServerListLine;
    return s;
}

namespace {

const QString kTask = QStringLiteral("IRC Servers");

// The edit dialog's setup; the list shares its caption, frame name and item
// word.
forms::EditDialogSetup chatServerDialog() {
    return {.formName = QStringLiteral("zelkircedit"),
            .caption = QStringLiteral("ZELK - ") + kTask,
            .frameName = QStringLiteral("fraIrc"),
            .frameWord = QStringLiteral("IRC Server "),
            .itemWord = QStringLiteral("server")};
}

}  // namespace

zelkircedit::zelkircedit(QWidget* parent, int entry)
    : TableLineDialog(chatServerDialog(), chatServersFile(),
                      {
                          // A blank would end the host in the line; a port is a whole number.
                          forms::textRow(QStringLiteral("serverhostname"), &ChatServerFields::host,
                                         QStringLiteral("Server Hostname:"),
                                         QStringLiteral("The server's hostname or IP address."), 40)
                              .separatedBy(QStringLiteral(" ")),
                          forms::textRow(QStringLiteral("serverport"), &ChatServerFields::port,
                                         QStringLiteral("Port Number:"), QStringLiteral("The server's port number."),
                                         5, forms::Keys::WholeNumber)
                              .separatedBy(QStringLiteral(" ")),
                          forms::checkRow(QStringLiteral("serverprofanity"), &ChatServerFields::profanity,
                                          QStringLiteral("Disable Profanity Filter"),
                                          QStringLiteral("Disable the profanity filter.")),
                          forms::checkRow(QStringLiteral("serverbusybot"), &ChatServerFields::busybot,
                                          QStringLiteral("Enable Busy-Bot"), QStringLiteral("Enables the Busy-Bot.")),
                          forms::checkRow(QStringLiteral("serverwelcomebot"), &ChatServerFields::welcomebot,
                                          QStringLiteral("Enable Welcome-Bot"),
                                          QStringLiteral("Enables the Welcome-Bot.")),
                          forms::checkRow(QStringLiteral("serverautoopbot"), &ChatServerFields::autoopbot,
                                          QStringLiteral("Enable AutoOp-Bot"),
                                          QStringLiteral("Enables the AutoOp-Bot.")),
                      },
                      parent, entry) {
    serverhostname = form().control<QLineEdit>(QStringLiteral("serverhostname"));
    serverport = form().control<QLineEdit>(QStringLiteral("serverport"));
    formLoad();
}

ChatServerFields zelkircedit::parse(const QString& line) const {
    const ChatServer s = parseChatServer(line);
    const std::array<bool, 4> on = chatServerFlags(s.flags);
    return {s.host, s.port, qint16(on[0]), qint16(on[1]), qint16(on[2]), qint16(on[3])};
}

bool zelkircedit::compose(const ChatServerFields& f, QString& line) {
    if (f.host.isEmpty()) serverhostname->setText(QStringLiteral("Unknown"));
    if (f.port.isEmpty()) serverport->setText(QStringLiteral("0"));
    const int flags = (f.profanity ? 1 : 0) + (f.busybot ? 2 : 0) + (f.welcomebot ? 4 : 0) + (f.autoopbot ? 8 : 0);
    line = chatServerLine(serverhostname->text(), serverport->text(), flags);
    return true;
}

forms::TextLineEditor chatServersEditor() {
    forms::TextLineEditor d = boardLineEditor(kTask, chatServersFile());
    d.form.formName = QStringLiteral("zelkirc");
    forms::shareNames(d.form, chatServerDialog());
    d.form.listName = QStringLiteral("lstIrc");
    d.form.title = QStringLiteral("IRC Servers");
    d.form.limit = 100;
    d.form.openEditor = forms::editWith<zelkircedit>();
    return d;
}

void ShowChatServers(QWidget* owner) { forms::showListEditor(chatServersEditor(), owner); }

}  // namespace board
