#pragma once
// What a program's windows show and do while it waits for a lock another
// program holds. Nothing here reaches below the window system, so a window
// library of its own (Mopper's) takes it without the platform layer.
#include <QPointer>
#include <QString>
#include <QWidget>

namespace ui {

// One wait, step by step: the windows' events go on (with `userInput`
// false, their painting, timers, sockets and posted events only), and a
// window's title says which file it waits for until the wait ends: that of
// `window`, else the active modal window, else the active window, else
// `fallback`. With `showHidden`, a hidden window that says so is shown for
// the wait (a progress window not yet up).
class LockWaitShown {
public:
    explicit LockWaitShown(QWidget* window = nullptr, bool userInput = false, QWidget* fallback = nullptr,
                           bool showHidden = false);
    // One step of a wait on the lock file named `lock` as the board names it
    // (C:\DB\SENDMAIL.LCK), held by `holder` ("a pack of the message
    // bases"; empty: another program), and the wait's end. A step that names
    // another file or holder than the title says puts it right.
    void step(const QString& lock, const QString& holder = {});
    void done();

    // The title's words for a wait on `lock` that `holder` holds.
    static QString waitingFor(const QString& lock, const QString& holder = {});

private:
    QPointer<QWidget> fixed_, fallback_, shown_;
    QString title_, saying_;
    bool userInput_ = false;
    bool showHidden_ = false;
    bool nested_ = false;
};

}  // namespace ui
