#pragma once
// How a program with windows waits for a lock another program holds.
#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/SingleInstance.h"

namespace ui {

// What the windows show and do during such a wait, step by step: the
// windows' events go on (with `userInput` false, their painting, timers,
// sockets and posted events only), and a window's title says which file it
// waits for, in the board's form, until the wait ends: that of `window`,
// else the active modal window, else the active window, else `fallback`.
// With `showHidden`, a hidden window that says so is shown for the wait (a
// progress window not yet up).
class LockWaitShown {
public:
    explicit LockWaitShown(QWidget* window = nullptr, bool userInput = false, QWidget* fallback = nullptr,
                           bool showHidden = false);
    // One step of a wait on the lock file `hostPath`, and its end.
    void step(const QString& hostPath);
    void done();

    // The title's words for a wait on the lock file `hostPath`.
    static QString waitingFor(const QString& hostPath);

private:
    QPointer<QWidget> fixed_, fallback_, shown_;
    QString title_;
    bool userInput_ = false;
    bool showHidden_ = false;
    bool nested_ = false;
};

// While it lives, a lock another program holds on this thread (the board's
// job lock SENDMAIL.LCK during another program's job, a base's lock during
// a pack, the spool's during an append) is waited for in steps of the event
// loop (plat::LockWait), never in one blocking call, shown as above.
class WindowLockWait {
public:
    explicit WindowLockWait(QWidget* window = nullptr, bool userInput = false, QWidget* fallback = nullptr,
                            bool showHidden = false);
    WindowLockWait(const WindowLockWait&) = delete;
    WindowLockWait& operator=(const WindowLockWait&) = delete;

private:
    LockWaitShown shown_;
    plat::LockWait wait_;
};

}  // namespace ui
