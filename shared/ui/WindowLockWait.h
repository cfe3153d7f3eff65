#pragma once
// How a program with windows waits for a lock another program holds.
#include <QWidget>

#include "platform/SingleInstance.h"
#include "shared/ui/LockWaitShown.h"

namespace ui {

// While it lives, a lock another program holds on this thread (the board's
// job lock SENDMAIL.LCK during another program's job, a base's lock during
// a pack, the spool's during an append) is waited for in steps of the event
// loop (plat::LockWait), never in one blocking call, shown as LockWaitShown
// shows it, the lock named in the board's form.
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
