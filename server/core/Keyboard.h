#pragma once
// The sysop's keystrokes for a node's console window: the DOS board reacts to
// function keys there (F10 boots the caller, Shift+F1 starts a chat). A key
// string in the common automation notation ("{F10}", "+{F1}", "^%{DEL}",
// "{F10 3}") is turned into the key-down and key-up events a keyboard would
// produce, with the virtual key codes and scan codes of a US-English layout,
// and the events are handed to the node window's key channel.
//
// Notation: "+" holds Shift, "^" Ctrl and "%" Alt for the next token; a token
// is one character or the text between "{" and the first "}" after it; a
// named key in braces is matched without regard to case ("~" alone is Enter);
// a blank and digits at the end of a braced token repeat it ("{F10 3}"); a
// braced text that names no key is typed character by character.
#include <QString>
#include <vector>

namespace kbd {

// keybd_event flag bits, as the events carry them.
constexpr quint32 KEYEVENTF_EXTENDEDKEY = 0x0001;
constexpr quint32 KEYEVENTF_KEYUP = 0x0002;

// Virtual key codes the routines press themselves.
constexpr quint8 VK_SHIFT = 0x10;
constexpr quint8 VK_CONTROL = 0x11;
constexpr quint8 VK_MENU = 0x12;

// One synthetic key event: key code, scan code, direction and the flag bits
// (KEYEVENTF_KEYUP on a release; never the extended-key bit).
struct KeyEvent {
    quint8 vk = 0;
    quint8 scan = 0;
    bool down = true;
    quint32 flags = 0;
    bool operator==(const KeyEvent&) const = default;
};

// Where the events go: the key channel of one node's window. send() returns
// false when the event could not be delivered; gone() tells whether that is
// because the window has ended.
class KeySink {
public:
    virtual ~KeySink() = default;
    virtual bool send(const KeyEvent& e) = 0;
    virtual bool gone() const { return false; }
};

// --- the keyboard layout (US English) -------------------------------------

// VkKeyScanA: low byte the key code, high byte the shift state (0x100 Shift,
// 0x200 Ctrl, 0x400 Alt) of a Windows-1252 character; -1 when no key of the
// layout types it.
qint16 vkKeyScan(quint8 ansi);
// CharToOemA for one character: the Windows-1252 byte as code page 437.
quint8 charToOem(quint8 ansi);
// OemKeyScan: low word the scan code, high word the shift state (1 Shift,
// 2 Ctrl, 4 Alt) of a code-page-437 character; 0xFFFFFFFF when none.
quint32 oemKeyScan(quint8 oem);
// MapVirtualKeyA with map type 0: the scan code of a key code; 0 when the
// key has none.
quint32 mapVirtualKey(quint32 vk);

// The key code of a named key ("F10", "enter", "~", "DEL" ...); 0 when the
// name is not one of the named keys.
quint8 namedKey(const QString& name);

// --- key strings ----------------------------------------------------------

// One token of a key string with its prefixes and repeat count.
struct KeyToken {
    bool shift = false, ctrl = false, alt = false;
    quint8 named = 0;  // key code of a named key, 0 for text
    QString text;      // the characters to type when not a named key
    qint32 count = 1;
};

// Split a key string into its tokens.
std::vector<KeyToken> parseKeys(const QString& keys);

// The events of a token: the prefix presses, `count` repetitions, the
// prefix releases. Characters the layout has no key for are left out.
std::vector<KeyEvent> tokenEvents(const KeyToken& t, qint32 count);
// All events of a key string (for fixed, short strings: the repeat counts
// are expanded in memory).
std::vector<KeyEvent> keyEvents(const QString& keys);

}  // namespace kbd

// Type the key string into the node window behind `target`. The events go
// only there, never to whichever window happens to be active; a null target
// (the node has no window any more) sends nothing. When an event cannot be
// delivered the rest of the string is dropped and every key this call still
// holds down (Shift, Ctrl and Alt above all) is released again. A failure is
// logged under "VbSendKeys" and `module` (the calling window's name) and
// returned as false. A window that ends once every key of the string has
// been pressed, only releases being left (a node that hangs up on the key
// it was sent), has taken the keys: that is no failure.
bool VbSendKeys(const QString& keys, kbd::KeySink* target, const QString& module = QStringLiteral("frmMain"));
