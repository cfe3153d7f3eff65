#include "mailreader/FerroState.h"

#include "msgbase/MessageBase.h"

namespace ferro {

qint32 CurrentUser = 1;
User CurrentUserRecord;
MessageRef CurrentMessage;
qint32 CurrentListIndex = 0;
bool ReplyMode = false;
bool MessageSent = false;
QString DialogParameter;

QString currentBase() { return CurrentFolder == 1 ? QStringLiteral("EMAIL") : QStringLiteral("SNTEMAIL"); }

}  // namespace ferro
