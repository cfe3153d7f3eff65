/*
 * Wires a plat::LockWait to a LockWaitShown: each wait step shows the held lock's path in board
 * form and its holder, and the end of the wait calls done.
 */
#include "shared/ui/WindowLockWait.h"

#include "platform/DosPath.h"

namespace ui {

WindowLockWait::WindowLockWait(QWidget* window, bool userInput, QWidget* fallback, bool showHidden)
    : shown_(window, userInput, fallback, showHidden),
      wait_([this](const QString& hostPath, const QString& holder) { shown_.step(plat::boardPath(hostPath), holder); },
            [this] { shown_.done(); }) {}

}  // namespace ui
