/*
 * Adapts the posix window registry to Qt types by converting each entry between WindowInfo and
 * posix::WindowEntry. Every lookup goes through liveEntry, which counts a window as existing only
 * while its owner (pid plus start time) is alive, and removes a dead owner's entry under
 * RegistryLock. showWindow and setForegroundWindow hold that lock across reading, checking and
 * writing, so each works on one consistent entry. Keystrokes are encoded as 4-byte records and
 * written to the window's key channel; the detail functions wrap window creation for starting a
 * process.
 */
#include "platform/Windows.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/FileFault.h"
#include "platform/Process.h"
#include "platform/posix/AtomicFile.h"
#include "platform/posix/Process.h"
#include "platform/posix/Windows.h"

namespace plat {
namespace {

using posix::RegistryLock;

// The inverse of toEntry: the title is kept as UTF-8 bytes and the state as its int value.
WindowInfo fromEntry(const posix::WindowEntry& e) {
    WindowInfo w;
    w.handle = e.handle;
    w.pid = e.pid;
    w.startTime = e.startTime;
    w.title = QString::fromUtf8(e.title);
    w.visible = e.visible;
    w.state = WindowState(e.state);
    return w;
}

posix::WindowEntry toEntry(const WindowInfo& w) {
    posix::WindowEntry e;
    e.handle = w.handle;
    e.pid = long(w.pid);
    e.startTime = w.startTime;
    e.title = w.title.toStdString();
    e.visible = w.visible;
    e.state = int(w.state);
    return e;
}

bool readEntry(quint32 handle, WindowInfo& out) {
    posix::WindowEntry e;
    if (!posix::readWindowEntry(handle, e)) return false;
    out = fromEntry(e);
    return true;
}

bool writeEntry(const WindowInfo& w) { return posix::writeWindowEntry(toEntry(w)); }

bool alive(const WindowInfo& w) { return isSameProcessAlive(w.pid, w.startTime); }

// Reads a window, removing it when its program has ended.
bool liveEntry(quint32 handle, WindowInfo& out) {
    // 0 is the "none" value that foregroundWindow and the find functions return, so it never names
    // an entry.
    if (handle == 0) return false;
    WindowInfo w;
    if (!readEntry(handle, w)) return false;
    if (!alive(w)) {
        // The lock is taken only on the removal path, so looking up a live window never waits for
        // it.
        RegistryLock lock;
        WindowInfo again;
        // Another program may have replaced the entry meanwhile; only a dead
        // owner's entry goes.
        if (readEntry(handle, again) && !alive(again)) posix::removeWindowFiles(handle);
        return false;
    }
    out = w;
    return true;
}

// Works on a converted copy: `w` changes only when posix::applyShow succeeds, and `activate`
// receives its decision for the later applyActivation.
bool applyShow(WindowInfo& w, int code, int& activate) {
    posix::WindowEntry e = toEntry(w);
    if (!posix::applyShow(e, code, activate)) return false;
    w = fromEntry(e);
    return true;
}

QList<quint32> entryHandles() {
    QList<quint32> out;
    for (uint32_t h : posix::windowHandles()) out << h;
    return out;
}

}  // namespace

QString windowRegistryDir() { return QFile::decodeName(QByteArray::fromStdString(posix::windowRegistryDir(true))); }

QList<WindowInfo> windowList() {
    QList<WindowInfo> out;
    for (quint32 h : entryHandles()) {
        WindowInfo w;
        // Listing goes through liveEntry, so it also removes the entries of dead owners that it
        // meets.
        if (liveEntry(h, w)) out << w;
    }
    return out;
}

bool windowInfo(quint32 handle, WindowInfo& out) { return liveEntry(handle, out); }

bool isWindow(quint32 handle) {
    WindowInfo w;
    return liveEntry(handle, w);
}

quint32 findWindowByTitle(const QString& title) {
    // The comparison is exact and case-sensitive, and the first match in the list's order wins.
    for (const WindowInfo& w : windowList())
        if (w.title == title) return w.handle;
    return 0;
}

quint32 findWindowOfProcess(qint64 pid) {
    // Rejected at once because 0 is also the "no window" result.
    if (pid <= 0) return 0;
    for (const WindowInfo& w : windowList())
        if (w.pid == pid) return w.handle;
    return 0;
}

qint64 windowProcessId(quint32 handle) {
    WindowInfo w;
    return liveEntry(handle, w) ? w.pid : 0;
}

bool showWindow(quint32 handle, int showCode) {
    // The lock spans the read, the liveness check, the write and the activation, so a concurrent
    // change cannot land between reading the entry and writing it back.
    RegistryLock lock;
    WindowInfo w;
    if (!readEntry(handle, w) || !alive(w)) return false;
    int activate = 0;
    if (!applyShow(w, showCode, activate)) return false;
    if (!writeEntry(w)) return false;
    // Activation follows the write, so a failed write leaves the foreground untouched.
    posix::applyActivation(handle, activate);
    return true;
}

bool setForegroundWindow(quint32 handle) {
    RegistryLock lock;
    WindowInfo w;
    if (!readEntry(handle, w) || !alive(w)) return false;
    posix::writeForeground(handle);
    return true;
}

quint32 foregroundWindow() {
    // The stored handle may name a window whose owner has since ended; isWindow turns that into 0.
    const quint32 h = posix::readForeground();
    return isWindow(h) ? h : 0;
}

bool activateProcess(qint64 pid) {
    const quint32 h = findWindowOfProcess(pid);
    return h != 0 && setForegroundWindow(h);
}

QByteArray encodeKeyEvent(const KeyEvent& e) {
    // For example, vk 0x0D, scan 0x1C and flags KEYEVENTF_KEYUP encode as 'K', 0x0D, 0x1C, 0x02.
    QByteArray b(kKeyEventSize, '\0');
    b[0] = 'K';
    b[1] = char(e.vk);
    b[2] = char(e.scan);
    b[3] = char(e.flags);
    return b;
}

QList<KeyEvent> takeKeyEvents(QByteArray& buffer) {
    std::string bytes = buffer.toStdString();
    QList<KeyEvent> out;
    for (const posix::RawKeyEvent& e : posix::takeKeyEvents(bytes)) out << KeyEvent{e.vk, e.scan, e.flags};
    // The bytes left over, such as a partial event, go back into `buffer` so that the next read
    // can complete them.
    buffer = QByteArray::fromStdString(bytes);
    return out;
}

bool postKeyEvent(quint32 handle, const KeyEvent& e) {
    if (!isWindow(handle)) return false;
    const std::string p = posix::keyChannelPath(handle);
    // Non-blocking: with nobody holding the window's keyboard the open fails
    // (ENXIO) instead of waiting, and a full channel refuses the key.
    const int fd = posix::openChannelForWriting(p);
    if (fd < 0) return false;
    const QByteArray b = encodeKeyEvent(e);
    ssize_t n;
    do {
        // A 4-byte write to a FIFO is atomic, so `n` is either 4 or -1; EAGAIN on a full channel
        // makes the call false.
        n = ::write(fd, b.constData(), size_t(b.size()));
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    return n == b.size();
}

bool keybdEvent(quint8 vk, quint8 scan, quint8 flags) {
    const quint32 h = foregroundWindow();
    return h != 0 && postKeyEvent(h, KeyEvent{vk, scan, flags});
}

quint32 currentWindow() { return posix::currentWindow(); }

int keyChannelFd() { return posix::keyChannelFd(); }

bool trimScreenFile(quint32 handle, qint64 limit, qint64 keep, QString& error) {
    const int e = posix::trimScreenFile(handle, limit, keep);
    // posix::trimScreenFile returns an errno value, with 0 meaning success.
    if (e == 0) return true;
    error = fileFault(QStringLiteral("Cannot cut"), detail::screenFile(handle), systemReason(e));
    return false;
}

namespace detail {

quint32 createWindow(int& keyFd, QString& error) {
    std::string why;
    const quint32 h = posix::createWindow(keyFd, why);
    // `error` is assigned on every call, including a successful one.
    error = QString::fromLocal8Bit(why);
    return h;
}

bool attachWindow(quint32 handle, qint64 pid, const QString& title, int showCode) {
    return posix::attachWindow(handle, long(pid), title.toStdString(), showCode);
}

void discardWindow(quint32 handle) { posix::discardWindow(handle); }

QString screenFile(quint32 handle) { return QFile::decodeName(QByteArray::fromStdString(posix::screenFile(handle))); }

}  // namespace detail
}  // namespace plat
