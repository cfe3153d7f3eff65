#include "server/core/NodeWindows.h"

#include <QCloseEvent>
#include <QGuiApplication>

#include "platform/AtomicFile.h"
#include "platform/Process.h"
#include "platform/Windows.h"
#include "server/core/Keyboard.h"
#include "server/core/NodeKeys.h"
#include "server/core/NodeTracking.h"
#include "shared/ErrorLog.h"
#include "shared/Trap.h"

namespace {

constexpr int kTickMs = 50;
// Ticks between two looks at whether the window's programs still run.
constexpr int kLifeTicks = 4;
// The most bytes one tick reads, so what comes quickly is taken in over
// several ticks and the event loop keeps running; a tail (kTail) in one.
constexpr qint64 kChunk = NodeWindow::kTail;

}  // namespace

// ---- one window ---------------------------------------------------------------

NodeWindow::NodeWindow(quint32 handle, int node) : NodeScreen(nullptr), handle_(handle), node_(node) {
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(nodeWindowTitle(node));
    setObjectName(QStringLiteral("NodeWindow%1").arg(node));
    file_.setFileName(plat::detail::screenFile(handle));
    onKeys = [handle](const QString& keys) {
        NodeWindowKeys sink(handle);
        VbSendKeys(keys, &sink, QStringLiteral("frmMain"));
    };
    connect(&timer_, &QTimer::timeout, this, [this] { trapToLog(QStringLiteral("NodeWindow_Timer"), QStringLiteral("frmMain"), [this] { tick(); }); });
    timer_.start(kTickMs);
    follow();
}

bool NodeWindow::follow() {
    // The screen file is made by the node's first program; until then there
    // is nothing to show.
    if (!file_.isOpen() && !plat::openFile(file_, QIODevice::ReadOnly | QIODevice::Unbuffered)) return true;
    const qint64 size = file_.size();
    if (size < offset_ || size - offset_ > kTail) {
        // Begun anew, or far behind: the screen is drawn afresh from where
        // the file's tail holds it whole; nothing before is on it any more.
        offset_ = wholeScreenFrom(size);
        clear();
    }
    if (!file_.seek(offset_)) return true;
    const QByteArray bytes = file_.read(kChunk);
    offset_ += bytes.size();
    feed(bytes);
    return true;
}

qint64 NodeWindow::wholeScreenFrom(qint64 size) {
    const qint64 from = qMax<qint64>(0, size - kTail);
    if (from == 0) return from;
    // Read from a little before the tail: a control string open where the
    // tail begins began there, since a string ends at most kMaxString bytes
    // after its start, so what the tail holds is taken as the filter took it.
    const qint64 back = qMax<qint64>(0, from - kLookBack);
    if (!file_.seek(back)) return from;
    const QByteArray bytes = file_.read(size - back);
    const qsizetype tail = from - back;
    if (bytes.size() <= tail) return from;
    // The last clear of the screen (ESC [2J, or a reset, ESC c): an escape
    // begins a sequence wherever it stands.
    const qsizetype clear = qMax(bytes.lastIndexOf("\x1b[2J"), bytes.lastIndexOf("\x1b" "c"));
    if (clear >= tail) return back + clear;
    // Else the first whole line in the tail's first half - a line feed inside
    // a sequence or a string's body does not count - or the first escape
    // sequence there, so nothing begins in the middle of a sequence; or, with
    // neither there (a line longer than that), the tail's first byte outside
    // a sequence.
    const qsizetype at = ScreenBytesFilter::screenStart(bytes, tail, tail + (bytes.size() - tail) / 2);
    return at >= 0 ? back + at : from;
}

void NodeWindow::tick() {
    follow();
    if (++ticks_ < kLifeTicks) return;
    ticks_ = 0;
    if (plat::isWindow(handle_)) return;
    // The programs have ended: what they wrote last is shown before the
    // window goes (the file stays readable while it is open).
    while (file_.isOpen() && file_.size() > offset_) {
        const qint64 before = offset_;
        follow();
        if (offset_ == before) break;
    }
    timer_.stop();
    emit ended(this);
}

void NodeWindow::closeEvent(QCloseEvent* e) {
    bool allow = true;
    trapToLog(QStringLiteral("NodeWindow_Close"), QStringLiteral("frmMain"), [&] { allow = !closing || closing(this); });
    if (allow)
        e->accept();
    else
        e->ignore();
}

// ---- the windows of the nodes -------------------------------------------------

NodeWindows::NodeWindows(QObject* parent) : QObject(parent), makeWindows(displayAvailable()) {
    connect(&trim_, &QTimer::timeout, this, [this] {
        trapToLog(QStringLiteral("NodeWindows_Trim"), QStringLiteral("frmMain"), [this] { trimScreenFiles(); });
    });
    trim_.start(kTrimMs);
}

void NodeWindows::trimScreenFiles() {
    QHash<quint32, QString> failed;
    for (const plat::WindowInfo& w : plat::windowList()) {
        QString why;
        if (plat::trimScreenFile(w.handle, kScreenFileLimit, kScreenFileKeep, why)) continue;
        if (trimFailed_.value(w.handle) != why)
            ErrorLog(QStringLiteral("NodeWindows_Trim"), ProgramVersion, QStringLiteral("frmMain"),
                     w.title + QStringLiteral(": ") + why);
        failed.insert(w.handle, why);
    }
    trimFailed_ = failed;
}

NodeWindows::~NodeWindows() {
    closingAll_ = true;
    for (const QPointer<NodeWindow>& w : std::as_const(windows_)) delete w.data();
}

bool NodeWindows::displayAvailable() {
    const QString p = QGuiApplication::platformName();
    return !p.isEmpty() && p != QLatin1String("offscreen") && p != QLatin1String("minimal");
}

NodeWindow* NodeWindows::window(quint32 handle) const { return windows_.value(handle).data(); }

QList<NodeWindow*> NodeWindows::windows() const {
    QList<NodeWindow*> out;
    for (const QPointer<NodeWindow>& w : windows_)
        if (w) out << w.data();
    return out;
}

NodeWindow* NodeWindows::make(int node, quint32 handle) {
    auto* w = new NodeWindow(handle, node);
    windows_.insert(handle, w);
    w->closing = [this](NodeWindow* nw) {
        if (closingAll_ || !plat::isWindow(nw->handle())) return true;
        if (nw->node() == 0) return closeLocal ? closeLocal() : false;
        // A node's window is hidden, never its node ended.
        plat::showWindow(nw->handle(), plat::SW_HIDE);
        return true;
    };
    connect(w, &NodeWindow::ended, this, [this](NodeWindow* nw) {
        windows_.remove(nw->handle());
        closingAll_ = true;
        nw->close();
        closingAll_ = false;
        nw->deleteLater();
    });
    return w;
}

void NodeWindows::follow(int node, quint32 handle) {
    if (!makeWindows || handle == 0) return;
    plat::WindowInfo info;
    NodeWindow* w = window(handle);
    if (!plat::windowInfo(handle, info)) return;  // ended: its window goes by itself
    if (!info.visible) {
        if (w) w->hide();
        return;
    }
    if (!w) w = make(node, handle);
    switch (info.state) {
    case plat::WindowState::Minimized: w->showMinimized(); break;
    case plat::WindowState::Maximized: w->showMaximized(); break;
    case plat::WindowState::Normal: w->showNormal(); break;
    }
    if (plat::foregroundWindow() == handle && info.state != plat::WindowState::Minimized) {
        w->raise();
        w->activateWindow();
        w->setFocus(Qt::ActiveWindowFocusReason);
    }
}

void NodeWindows::closeAll() {
    closingAll_ = true;
    for (const QPointer<NodeWindow>& w : std::as_const(windows_))
        if (w) {
            w->close();
            w->deleteLater();
        }
    windows_.clear();
    closingAll_ = false;
}
