#pragma once
// The node windows the sysop sees. A node's console "window" is an entry of
// the window registry (platform/Windows.h): its title, its show state, the
// key channel its programs read and the screen file they write. Where there
// is a display, a NodeWindow shows that screen live, titled with the node
// window title, and types what the sysop types into the key channel; the
// node commands make it follow the entry's show state. Where there is none
// (the offscreen platform, a service) no window is made, and the commands
// change the entry alone.
//
// Closing a node's window hides it; the node runs on. The local node's
// window is the one way to its session, so closing it asks whether to end
// the session (closeLocal); a No keeps it open.
#include <QFile>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "server/core/NodeScreen.h"

class NodeWindow : public NodeScreen {
    Q_OBJECT
public:
    // The most of a screen file's end a window reads to show the node's
    // screen as it is now: the screen from the last clear in it (else from
    // its first whole line outside any sequence or control string), however
    // long the session has run.
    static constexpr qint64 kTail = 64 * 1024;
    // What is read before the tail to learn whether it begins inside a
    // control string.
    static constexpr qint64 kLookBack = ScreenBytesFilter::kMaxString + 16;

    // The window of registry entry `handle`, node `node` (0: the local node).
    NodeWindow(quint32 handle, int node);

    quint32 handle() const { return handle_; }
    int node() const { return node_; }

    // Reads what the node's programs wrote since the last read; false once
    // the window's programs have ended. A window further behind than kTail
    // (made, or shown again, late in a long session) draws its screen
    // afresh from the file's tail.
    bool follow();

    // Asked when the sysop closes the window: true lets it close.
    std::function<bool(NodeWindow*)> closing;

signals:
    // The window's programs have ended; the window closes.
    void ended(NodeWindow* window);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void tick();
    qint64 wholeScreenFrom(qint64 size);

    quint32 handle_;
    int node_;
    QFile file_;
    qint64 offset_ = 0;
    QTimer timer_;
    int ticks_ = 0;
};

class NodeWindows : public QObject {
    Q_OBJECT
public:
    // What a window's screen file may take on the disk: each second, one
    // that takes more than kScreenFileLimit is cut to its last
    // kScreenFileKeep bytes (plat::trimScreenFile), with or without a
    // display, while its node runs.
    static constexpr qint64 kScreenFileLimit = 1024 * 1024;
    static constexpr qint64 kScreenFileKeep = 256 * 1024;
    static constexpr int kTrimMs = 1000;

    explicit NodeWindows(QObject* parent = nullptr);
    ~NodeWindows() override;

    // Whether this program can show windows: not on the offscreen platform.
    static bool displayAvailable();
    // Whether windows are made; displayAvailable() unless set.
    bool makeWindows;

    // The window of a registry entry; nullptr when none is made.
    NodeWindow* window(quint32 handle) const;
    // Every window made and not yet closed.
    QList<NodeWindow*> windows() const;

    // Makes the window of `node`'s entry `handle` follow the entry's show
    // state: hidden, shown normally (and made active when the entry is the
    // active window), minimised or maximised. The window is made when it is
    // to be shown. Nothing happens for an entry that has ended or when
    // windows are not made.
    void follow(int node, quint32 handle);
    // Hides and forgets every window (the server ends).
    void closeAll();

    // Asked when the local node's window is closed while its session runs:
    // true when the session has been ended (the window then closes).
    std::function<bool()> closeLocal;

private:
    NodeWindow* make(int node, quint32 handle);
    void trimScreenFiles();

    QHash<quint32, QPointer<NodeWindow>> windows_;
    QTimer trim_;
    QHash<quint32, QString> trimFailed_;  // told once, while it fails so
    bool closingAll_ = false;
};
