#pragma once
// The message a command of Ferro acts on. The list and the reader know a
// message by its identity (MessageRef: its SysMsgNo, MsgPos and TimeStamp,
// and the record it was seen in), never by a record number alone: the
// cleaner may pack the base under them and renumber it at any moment. Every
// command that acts on a message finds it through findMessage first, and
// acts on it where it lies now; a message the base no longer holds is acted
// on by none, and the sysop is told (baseChangedText).
#include <QString>

#include "msgbase/MessageBase.h"
#include "msgbase/MessageHeader.h"

namespace ferro {

struct FoundMessage {
    Found found = Found::Failed;
    MessageHeader header;
    QString text;  // when asked for: as the reader shows it, colour codes removed
    bool here() const { return found == Found::Here; }
};

// Finds `message` in the current folder's base (FindMessage); when found,
// `message` names the record it lies in now.
FoundMessage findMessage(MessageRef& message, bool withText = false);

// What a command did not do because the base no longer holds its message.
enum class Deed { Marked, Opened, RepliedTo, Printed, Saved, Shown, Added };

// The box that tells the sysop so, once the list has been read again: its
// title, and its text for the deed ("The message base has changed since the
// list was read, so nothing was opened. The list has been read again.").
extern const char* const kBaseChangedTitle;
QString baseChangedText(Deed deed);

}  // namespace ferro
