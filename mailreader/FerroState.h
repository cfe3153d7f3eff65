#pragma once
// The mail reader's process-wide values. Every window of Ferro reads and
// sets them; they live for the whole run. The current folder itself is
// `CurrentFolder` of MessageBase.h (1 Received = EMAIL, 2 Sent = SNTEMAIL).
//
// Record numbers and list rows are 32-bit throughout, so bases of any size
// list and open.
#include <QString>

#include "msgbase/MessageBase.h"
#include "shared/RecordsStatus.h"

namespace ferro {

// User whose mail is shown; 1 at start.
extern qint32 CurrentUser;
// That user's record from the user file.
extern User CurrentUserRecord;
// The message being opened, replied to, shown or added to the address
// book, by its identity (found through findMessage, FerroMessage.h); record
// 0 when none.
extern MessageRef CurrentMessage;
// 1-based list row of the message being opened or replied to; 0 when none.
extern qint32 CurrentListIndex;
// The composer is to start as a reply to CurrentMessage.
extern bool ReplyMode;
// Set by the composer when it sent a message; the list then rebuilds.
extern bool MessageSent;
// Text handed between the main window and its dialogs; empty otherwise.
extern QString DialogParameter;

// The base of the current folder: "EMAIL" for Received, "SNTEMAIL" otherwise.
QString currentBase();

// The program's version text.
inline const char* kVersion = "1.0.060711";

}  // namespace ferro
