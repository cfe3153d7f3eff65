#include "server/board/ChatServers.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <iterator>

#include "server/board/BoardLines.h"
#include "server/board/BoardPair.h"
#include "server/forms/KeyFilter.h"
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

TextLineSetup chatServersFile() {
    return boardLineFile(QStringLiteral("IRC-S.CFG"), 101, QStringLiteral("newserver 6667 0"), chatServerListLine);
}

}  // namespace board

namespace {
const QString kTask = QStringLiteral("IRC Servers");
}

zelkircedit::zelkircedit(QWidget* parent)
    : TextLineEditDialog({QStringLiteral("zelkircedit"), QStringLiteral("ZELK - ") + kTask, QStringLiteral("fraIrc"),
                          QStringLiteral("IRC Server "), QStringLiteral("server")},
                         board::chatServersFile(), parent) {
    QGroupBox* f = frame();
    auto box = [f](const char* name, const char* tip) {
        auto* b = new QLineEdit(f);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(QLatin1String(tip));
        return b;
    };
    auto check = [f](const char* name, const char* caption, const char* tip) {
        auto* c = new QCheckBox(QLatin1String(caption), f);
        c->setObjectName(QLatin1String(name));
        c->setToolTip(QLatin1String(tip));
        return c;
    };
    serverhostname = box("serverhostname", "The server's hostname or IP address.");
    serverport = box("serverport", "The server's port number.");
    serverprofanity = check("serverprofanity", "Disable Profanity Filter", "Disable the profanity filter.");
    serverbusybot = check("serverbusybot", "Enable Busy-Bot", "Enables the Busy-Bot.");
    serverwelcomebot = check("serverwelcomebot", "Enable Welcome-Bot", "Enables the Welcome-Bot.");
    serverautoopbot = check("serverautoopbot", "Enable AutoOp-Bot", "Enables the AutoOp-Bot.");
    // A blank would end the host in the line; a port is a whole number.
    forms::setKeyFilter(serverhostname, forms::Keys::Any, 40);
    forms::refuseKeys(serverhostname, QStringLiteral(" "));
    forms::setKeyFilter(serverport, forms::Keys::Digits, 5);
    forms::refuseKeys(serverport, QStringLiteral("."));

    auto* g = new QGridLayout(f);
    auto* lh = new QLabel(QStringLiteral("Server Hostname:"), f);
    lh->setBuddy(serverhostname);
    auto* lp = new QLabel(QStringLiteral("Port Number:"), f);
    lp->setBuddy(serverport);
    g->addWidget(lh, 0, 0);
    g->addWidget(serverhostname, 0, 1);
    g->addWidget(lp, 1, 0);
    g->addWidget(serverport, 1, 1);
    int row = 2;
    for (QCheckBox* c : {serverprofanity, serverbusybot, serverwelcomebot, serverautoopbot})
        g->addWidget(c, row++, 1);
    resize(420, 220);
    QWidget* order[] = {serverhostname, serverport, serverprofanity, serverbusybot, serverwelcomebot,
                        serverautoopbot, cmdOk(), cmdCancel()};
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    formLoad();
}

bool zelkircedit::showLine(const QString& line, QString&) {
    const board::ChatServer s = board::parseChatServer(line);
    serverhostname->setText(s.host);
    serverport->setText(s.port);
    const std::array<bool, 4> on = board::chatServerFlags(s.flags);
    QCheckBox* boxes[] = {serverprofanity, serverbusybot, serverwelcomebot, serverautoopbot};
    for (int i = 0; i < 4; ++i) boxes[i]->setChecked(on[i]);
    return true;
}

bool zelkircedit::collectLine(QString& line) {
    if (trimBlanks(serverhostname->text()).isEmpty()) serverhostname->setText(QStringLiteral("Unknown"));
    if (trimBlanks(serverport->text()).isEmpty()) serverport->setText(QStringLiteral("0"));
    const int flags = (serverprofanity->isChecked() ? 1 : 0) + (serverbusybot->isChecked() ? 2 : 0) +
                      (serverwelcomebot->isChecked() ? 4 : 0) + (serverautoopbot->isChecked() ? 8 : 0);
    line = board::chatServerLine(serverhostname->text(), serverport->text(), flags);
    return true;
}

TextLineEditor chatServersEditor() {
    TextLineEditor d;
    d.lines = board::chatServersFile();
    ListFormSetup& f = d.form;
    f = board::boardLineForm(QStringLiteral("zelkirc"), kTask, QStringLiteral("fraIrc"), QStringLiteral("lstIrc"),
                             QStringLiteral("IRC Servers"), QStringLiteral("server"), 100,
                             QStringLiteral("Error accessing IRC-S.CFG. The list shows the file as it now stands."));
    f.openEditor = editWith<zelkircedit>();
    return d;
}

void ShowChatServers(QWidget* owner) { showListEditor(chatServersEditor(), owner); }
