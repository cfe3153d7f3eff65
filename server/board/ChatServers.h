#pragma once
// The chat servers editor: the list zelkirc and the edit dialog zelkircedit
// over IRC-S.CFG in the main directory, one server per line - host, port and
// the flag number, separated by blanks. Flag values: 1 profanity filter
// off, 2 Busy-Bot, 4 Welcome-Bot, 8 AutoOp-Bot.
#include <QString>
#include <array>

#include "server/forms/EditorDescription.h"
#include "server/forms/TextLineEditDialog.h"

class QCheckBox;
class QLineEdit;

namespace board {

struct ChatServer {
    QString host;  // as written
    QString port;  // its number, as plain decimal text
    QString flags; // the flag number, as plain decimal text
};
// Runs of blanks read as one; the trimmed line split at blanks into host,
// port and the rest.
ChatServer parseChatServer(const QString& line);
// The line OK stores: the host in lower case ("unknown" when empty), the
// port as typed ("0" when empty), the flag number.
QString chatServerLine(const QString& host, const QString& port, int flags);
// The four boxes (profanity, Busy-Bot, Welcome-Bot, AutoOp-Bot) of a flag
// number, taken apart from the highest value down.
std::array<bool, 4> chatServerFlags(const QString& flags);
// "n: " follows; host in 25 columns, " - ", port in 5, a blank, flags.
QString chatServerListLine(const QString& line);

forms::TextLineSetup chatServersFile();

// A server line as the edit dialog shows it: the flag number as its four
// boxes.
struct ChatServerFields {
    QString host, port;
    qint16 profanity = 0, busybot = 0, welcomebot = 0, autoopbot = 0;
};

class zelkircedit : public forms::TableLineDialog<ChatServerFields> {
public:
    explicit zelkircedit(QWidget* parent = nullptr, int entry = 0);

    QLineEdit* serverhostname = nullptr;
    QLineEdit* serverport = nullptr;

protected:
    ChatServerFields parse(const QString& line) const override;
    bool compose(const ChatServerFields& f, QString& line) override;
};

forms::TextLineEditor chatServersEditor();
// The Settings menu's "IRC Servers".
void ShowChatServers(QWidget* owner);

}  // namespace board
