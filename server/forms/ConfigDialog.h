#pragma once
// What the server's configuration windows share: their OK and Cancel
// buttons, the trap around each event handler's work, the error box of a
// window that gives up, and closing such a window once it is on screen.
#include <QString>
#include "shared/Trap.h"

class QDialog;
class QHBoxLayout;
class QPushButton;
class QWidget;

namespace cfg {

// "OK" (the default button, named `okName`) and "Cancel" (named
// "cmdCancel"), right-aligned in a row for the window's layout.
QHBoxLayout* okCancelRow(QWidget* owner, const QString& okName, QPushButton*& ok, QPushButton*& cancel);

// Runs one step of a handler; whatever it throws becomes one error-log line
// under the procedure and module, and goes no further.
template <class F>
void guarded(const QString& procedure, const QString& module, F&& step) {
    trapToLog(procedure, module, std::forward<F>(step), QStringLiteral("Unexpected error"));
}

// The box "An error occurred; closing configuration." and the error-log
// line of the failure.
void reportClosing(QWidget* owner, const QString& procedure, const QString& module, const QString& error);

// Rejects the window from the event loop once it is on screen. A window not
// shown yet is left alone: its showEvent asks again.
void closeWhenShown(QDialog* window);

}  // namespace cfg
