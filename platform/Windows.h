#pragma once
// Console windows in Linux terms. A program started with a window of its own
// (Process.h) owns a "window": a handle that is never given out twice, a
// title, a show state and a key channel through which keystrokes reach the
// programs running in it. The window exists exactly while the program that
// owns it lives; the programs it starts without a window of their own share
// it, as programs share a console.
//
// The registry of windows is a folder, so that a restarted server finds the
// windows of nodes still running: ZELK_WINDOWS, else
// <runtime folder>/zelk-windows (plat::posix::runtimeFolder: $XDG_RUNTIME_DIR,
// else <temp>/zelk-<uid>). In it:
//   W<handle>      the window: lines "pid=", "start=", "title=", "visible=", "state="
//   K<handle>      the key channel, a FIFO of 4-byte key events
//   W<handle>.out  what the window's programs write to their screen
//   next           the last handle given out
//   foreground     the handle of the active window
// Entries of windows whose program has ended are removed when found.
#include <QList>
#include <QString>

namespace plat {

enum class WindowState { Normal, Minimized, Maximized };

struct WindowInfo {
    quint32 handle = 0;
    qint64 pid = 0;
    quint64 startTime = 0;  // the owner's start time, so a reused pid is not taken for it
    QString title;
    bool visible = true;
    WindowState state = WindowState::Normal;
};

QString windowRegistryDir();

// Every live window, in the order they were made.
QList<WindowInfo> windowList();
// The live window of that handle; false when it does not exist.
bool windowInfo(quint32 handle, WindowInfo& out);
bool isWindow(quint32 handle);
// The first live window whose title is exactly `title`; 0 when none.
quint32 findWindowByTitle(const QString& title);
// The first live window owned by the process; 0 when none.
quint32 findWindowOfProcess(qint64 pid);
// The owning process of a live window; 0 for an invalid handle.
qint64 windowProcessId(quint32 handle);

// Applies a show code (Process.h ShowCode) as the window system does:
// hidden/shown, normal/minimised/maximised, activated or not. False for an
// invalid handle.
bool showWindow(quint32 handle, int showCode);
// Makes the window the active one; false for an invalid handle.
bool setForegroundWindow(quint32 handle);
// The active window; 0 when none (or it has ended).
quint32 foregroundWindow();
// Activates the first window of the process; false when it has none.
bool activateProcess(qint64 pid);

// Bounds what a window's screen file takes on the disk: once it takes more
// than `limit` bytes, all but its last `keep` bytes (and the part of a block
// before them) are given back to the file system as a hole, which reads as
// NULs. Nothing is moved: the programs writing at its end and a reader at
// any offset go on undisturbed, and its length still counts every byte
// written. True when nothing was to be done or it was done; otherwise
// `error` says why.
bool trimScreenFile(quint32 handle, qint64 limit, qint64 keep, QString& error);

// ---- keystrokes ------------------------------------------------------------

// Key codes of the window system used by the board's function keys.
enum VirtualKey : quint8 {
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_F1 = 0x70,
    VK_F10 = 0x79,
};

// Flags of one key event, as keybd_event takes them.
constexpr quint8 KEYEVENTF_EXTENDEDKEY = 0x01;
constexpr quint8 KEYEVENTF_KEYUP = 0x02;

// One key event on the key channel: 4 bytes 'K', key code, scan code, flags.
struct KeyEvent {
    quint8 vk = 0;
    quint8 scan = 0;
    quint8 flags = 0;
    bool up() const { return flags & KEYEVENTF_KEYUP; }
};
constexpr int kKeyEventSize = 4;
QByteArray encodeKeyEvent(const KeyEvent& e);
// Decodes as many whole events as `buffer` holds and removes them from it;
// bytes that do not start an event are dropped.
QList<KeyEvent> takeKeyEvents(QByteArray& buffer);

// Writes one key event to the window's key channel. False when the window
// does not exist or nothing in it holds its keyboard.
bool postKeyEvent(quint32 handle, const KeyEvent& e);
// keybd_event: the event goes to the active window.
bool keybdEvent(quint8 vk, quint8 scan, quint8 flags);

// ---- inside a window -------------------------------------------------------

// The window this program runs in (from its environment); 0 for none.
quint32 currentWindow();
// The descriptor on which this program reads its window's keys; -1 for none.
int keyChannelFd();

namespace detail {
// Used by startProcess: makes a new window's entry-to-be and its key channel.
// Returns the handle (0 on failure) and the key channel opened for reading
// and writing (close-on-exec).
quint32 createWindow(int& keyFd, QString& error);
// Records the window's owner, title and show code once the program exists.
bool attachWindow(quint32 handle, qint64 pid, const QString& title, int showCode);
// Removes a window that never got its program.
void discardWindow(quint32 handle);
// Host path of the window's screen file.
QString screenFile(quint32 handle);
}  // namespace detail

}  // namespace plat
