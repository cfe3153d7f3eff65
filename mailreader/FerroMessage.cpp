/*
 * findMessage looks a message up in the current base by its reference, with its header and, when
 * asked, its text. baseChangedText builds the notice shown when the base moved on since the list
 * was read, naming the action that was dropped.
 */
#include "mailreader/FerroMessage.h"

#include "mailreader/FerroState.h"

namespace ferro {

FoundMessage findMessage(MessageRef& message, bool withText) {
    FoundMessage m;
    // A null text pointer is passed when the text is not wanted.
    m.found = FindMessage(currentBase(), message, m.header, withText ? &m.text : nullptr);
    return m;
}

const char* const kBaseChangedTitle = "Ferro";

QString baseChangedText(Deed deed) {
    // "marked" is the starting value, so a Deed outside the switch still yields a complete
    // sentence.
    const char* what = "marked";
    switch (deed) {
    case Deed::Marked: what = "marked"; break;
    case Deed::Opened: what = "opened"; break;
    case Deed::RepliedTo: what = "replied to"; break;
    case Deed::Printed: what = "printed"; break;
    case Deed::Saved: what = "saved"; break;
    case Deed::Shown: what = "shown"; break;
    case Deed::Added: what = "added to the address book"; break;
    }
    return QStringLiteral("The message base has changed since the list was read, so nothing was ") +
           QString::fromLatin1(what) + QStringLiteral(". The list has been read again.");
}

}  // namespace ferro
