#include "platform/Windows.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/Process.h"

namespace plat {
namespace {

QString entryName(quint32 handle) { return QStringLiteral("W%1").arg(handle); }
QString keyName(quint32 handle) { return QStringLiteral("K%1").arg(handle); }

// The registry folder, made (private to this user) when missing.
QString registryDir(bool create) {
    QString dir = qEnvironmentVariable("ZELK_WINDOWS");
    if (dir.isEmpty()) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
            dir = runtime + QStringLiteral("/zelk-windows");
        else
            dir = QStringLiteral("/tmp/zelk-windows-%1").arg(::getuid());
    }
    if (create && !QFileInfo(dir).isDir()) {
        QDir().mkpath(dir);
        ::chmod(QFile::encodeName(dir).constData(), 0700);
    }
    return dir;
}

QString regPath(const QString& name) { return registryDir(false) + QLatin1Char('/') + name; }

// Replaces a registry file whole, so a reader sees the old one or the new
// one. It is not forced to the disk: the registry describes the programs
// running now, none of which outlives a crash, and an entry counts only
// while its program, checked by its start time, lives; waiting for the disk
// here would hold up every node start.
bool writeRegistryFile(const QString& path, const QByteArray& bytes) {
    AtomicWriteOptions o;
    o.sync = false;
    QString error;
    return writeFileAtomic(path, bytes, error, o);
}

// Serialises changes to the registry between the programs that share it.
class RegistryLock {
public:
    RegistryLock() {
        const QByteArray p = QFile::encodeName(registryDir(true) + QStringLiteral("/lock"));
        fd_ = ::open(p.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~RegistryLock() {
        if (fd_ >= 0) ::close(fd_);  // closing drops the lock
    }
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;

private:
    int fd_ = -1;
};

QString stateText(WindowState s) {
    switch (s) {
    case WindowState::Minimized: return QStringLiteral("minimized");
    case WindowState::Maximized: return QStringLiteral("maximized");
    case WindowState::Normal: break;
    }
    return QStringLiteral("normal");
}

WindowState stateFromText(const QString& t) {
    if (t == QLatin1String("minimized")) return WindowState::Minimized;
    if (t == QLatin1String("maximized")) return WindowState::Maximized;
    return WindowState::Normal;
}

bool readEntry(quint32 handle, WindowInfo& out) {
    QFile f(regPath(entryName(handle)));
    if (!f.open(QIODevice::ReadOnly)) return false;
    WindowInfo w;
    w.handle = handle;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const qsizetype eq = raw.indexOf('=');
        if (eq < 0) continue;
        const QByteArray key = raw.left(eq);
        const QString value = QString::fromUtf8(raw.mid(eq + 1));
        if (key == "pid") w.pid = value.toLongLong();
        else if (key == "start") w.startTime = value.toULongLong();
        else if (key == "title") w.title = value;
        else if (key == "visible") w.visible = value != QLatin1String("0");
        else if (key == "state") w.state = stateFromText(value);
    }
    if (w.pid <= 0) return false;
    out = w;
    return true;
}

bool writeEntry(const WindowInfo& w) {
    QString title = w.title;
    title.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    QByteArray text;
    text += "pid=" + QByteArray::number(w.pid) + '\n';
    text += "start=" + QByteArray::number(w.startTime) + '\n';
    text += "title=" + title.toUtf8() + '\n';
    text += QByteArray("visible=") + (w.visible ? "1" : "0") + '\n';
    text += "state=" + stateText(w.state).toLatin1() + '\n';
    return writeRegistryFile(regPath(entryName(w.handle)), text);
}

void removeWindowFiles(quint32 handle) {
    const QString dir = registryDir(false) + QLatin1Char('/');
    QFile::remove(dir + entryName(handle));
    QFile::remove(dir + keyName(handle));
    QFile::remove(dir + entryName(handle) + QStringLiteral(".out"));
}

quint32 readForeground() {
    QFile f(regPath(QStringLiteral("foreground")));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return f.readAll().trimmed().toUInt();
}

void writeForeground(quint32 handle) {
    writeRegistryFile(regPath(QStringLiteral("foreground")), QByteArray::number(handle));
}

bool alive(const WindowInfo& w) { return isSameProcessAlive(w.pid, w.startTime); }

// Reads a window, removing it when its program has ended.
bool liveEntry(quint32 handle, WindowInfo& out) {
    if (handle == 0) return false;
    WindowInfo w;
    if (!readEntry(handle, w)) return false;
    if (!alive(w)) {
        RegistryLock lock;
        WindowInfo again;
        // Another program may have replaced the entry meanwhile; only a dead
        // owner's entry goes.
        if (readEntry(handle, again) && !alive(again)) removeWindowFiles(handle);
        return false;
    }
    out = w;
    return true;
}

// What a show code does to a window; false for a code the window system
// does not know. `activate`: 1 make it active, -1 make it inactive, 0 leave.
bool applyShow(WindowInfo& w, int code, int& activate) {
    activate = 0;
    switch (code) {
    case SW_HIDE: w.visible = false; activate = -1; break;
    case SW_SHOWNORMAL: w.visible = true; w.state = WindowState::Normal; activate = 1; break;
    case SW_SHOWMINIMIZED: w.visible = true; w.state = WindowState::Minimized; activate = 1; break;
    case SW_SHOWMAXIMIZED: w.visible = true; w.state = WindowState::Maximized; activate = 1; break;
    case SW_SHOWNOACTIVATE: w.visible = true; w.state = WindowState::Normal; break;
    case SW_SHOW: w.visible = true; activate = 1; break;
    case SW_MINIMIZE: w.visible = true; w.state = WindowState::Minimized; activate = -1; break;
    case SW_SHOWMINNOACTIVE: w.visible = true; w.state = WindowState::Minimized; break;
    case SW_SHOWNA: w.visible = true; break;
    case SW_RESTORE: w.visible = true; w.state = WindowState::Normal; activate = 1; break;
    default: return false;
    }
    return true;
}

void applyActivation(quint32 handle, int activate) {
    if (activate > 0) writeForeground(handle);
    else if (activate < 0 && readForeground() == handle) writeForeground(0);
}

QList<quint32> entryHandles() {
    QList<quint32> out;
    const QStringList names = QDir(registryDir(false)).entryList({QStringLiteral("W*")}, QDir::Files);
    for (const QString& n : names) {
        bool ok = false;
        const quint32 h = n.mid(1).toUInt(&ok);
        if (ok && h > 0) out << h;
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

QString windowRegistryDir() { return registryDir(true); }

QList<WindowInfo> windowList() {
    QList<WindowInfo> out;
    for (quint32 h : entryHandles()) {
        WindowInfo w;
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
    for (const WindowInfo& w : windowList())
        if (w.title == title) return w.handle;
    return 0;
}

quint32 findWindowOfProcess(qint64 pid) {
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
    RegistryLock lock;
    WindowInfo w;
    if (!readEntry(handle, w) || !alive(w)) return false;
    int activate = 0;
    if (!applyShow(w, showCode, activate)) return false;
    if (!writeEntry(w)) return false;
    applyActivation(handle, activate);
    return true;
}

bool setForegroundWindow(quint32 handle) {
    RegistryLock lock;
    WindowInfo w;
    if (!readEntry(handle, w) || !alive(w)) return false;
    writeForeground(handle);
    return true;
}

quint32 foregroundWindow() {
    const quint32 h = readForeground();
    return isWindow(h) ? h : 0;
}

bool activateProcess(qint64 pid) {
    const quint32 h = findWindowOfProcess(pid);
    return h != 0 && setForegroundWindow(h);
}

QByteArray encodeKeyEvent(const KeyEvent& e) {
    QByteArray b(kKeyEventSize, '\0');
    b[0] = 'K';
    b[1] = char(e.vk);
    b[2] = char(e.scan);
    b[3] = char(e.flags);
    return b;
}

QList<KeyEvent> takeKeyEvents(QByteArray& buffer) {
    QList<KeyEvent> out;
    qsizetype i = 0;
    while (i < buffer.size()) {
        if (buffer[i] != 'K') {
            ++i;  // not the start of an event: resynchronise
            continue;
        }
        if (buffer.size() - i < kKeyEventSize) break;
        KeyEvent e;
        e.vk = quint8(buffer[i + 1]);
        e.scan = quint8(buffer[i + 2]);
        e.flags = quint8(buffer[i + 3]);
        out << e;
        i += kKeyEventSize;
    }
    buffer.remove(0, i);
    return out;
}

bool postKeyEvent(quint32 handle, const KeyEvent& e) {
    if (!isWindow(handle)) return false;
    const QByteArray p = QFile::encodeName(regPath(keyName(handle)));
    // Non-blocking: with nobody holding the window's keyboard the open fails
    // (ENXIO) instead of waiting, and a full channel refuses the key.
    const int fd = ::open(p.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const QByteArray b = encodeKeyEvent(e);
    ssize_t n;
    do {
        n = ::write(fd, b.constData(), size_t(b.size()));
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    return n == b.size();
}

bool keybdEvent(quint8 vk, quint8 scan, quint8 flags) {
    const quint32 h = foregroundWindow();
    return h != 0 && postKeyEvent(h, KeyEvent{vk, scan, flags});
}

quint32 currentWindow() { return qEnvironmentVariable("ZELK_WINDOW").toUInt(); }

int keyChannelFd() {
    bool ok = false;
    const int fd = qEnvironmentVariable("ZELK_KEYS").toInt(&ok);
    if (!ok || fd < 0) return -1;
    return ::fcntl(fd, F_GETFD) >= 0 ? fd : -1;
}

namespace detail {

quint32 createWindow(int& keyFd, QString& error) {
    keyFd = -1;
    RegistryLock lock;
    const QString nextPath = regPath(QStringLiteral("next"));
    quint32 handle = 0;
    {
        QFile f(nextPath);
        if (f.open(QIODevice::ReadOnly)) handle = f.readAll().trimmed().toUInt();
        // Handles only grow, so a handle kept in a tracking file never names
        // a later window.
        ++handle;
        if (handle == 0 || handle > 0x7FFFFFFF) handle = 1;
        if (!writeRegistryFile(nextPath, QByteArray::number(handle))) {
            error = QStringLiteral("cannot write the window registry %1").arg(registryDir(false));
            return 0;
        }
    }
    const QByteArray fifo = QFile::encodeName(regPath(keyName(handle)));
    ::unlink(fifo.constData());
    if (::mkfifo(fifo.constData(), 0600) != 0) {
        error = QStringLiteral("cannot make the key channel: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return 0;
    }
    // Read and write: the window keeps its keyboard open while any program in
    // it lives, so keys sent between two programs wait for the next reader.
    keyFd = ::open(fifo.constData(), O_RDWR | O_CLOEXEC);
    if (keyFd < 0) {
        error = QStringLiteral("cannot open the key channel: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        ::unlink(fifo.constData());
        return 0;
    }
    return handle;
}

bool attachWindow(quint32 handle, qint64 pid, const QString& title, int showCode) {
    RegistryLock lock;
    WindowInfo w;
    w.handle = handle;
    w.pid = pid;
    w.startTime = processStartTime(pid);
    w.title = title;
    int activate = 0;
    if (!applyShow(w, showCode, activate)) applyShow(w, SW_SHOWNORMAL, activate);
    if (!writeEntry(w)) return false;
    applyActivation(handle, activate);
    return true;
}

void discardWindow(quint32 handle) {
    RegistryLock lock;
    removeWindowFiles(handle);
}

QString screenFile(quint32 handle) { return registryDir(true) + QLatin1Char('/') + entryName(handle) + QStringLiteral(".out"); }

}  // namespace detail
}  // namespace plat
