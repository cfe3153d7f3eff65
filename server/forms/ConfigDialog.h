#pragma once
// What the server's configuration windows share: their OK and Cancel
// buttons, the trap around each event handler's work (and the wiring of a
// button or a box to a handler inside it), the error box of a window that
// gives up, and closing such a window once it is on screen.
//
//     forms::onClick(cmdOk, this, &zelknetfido::cmdOk_Click);          // "cmdOk_Click"
//     forms::onSignal(SystemId, &QLineEdit::textChanged, this, "SystemId_Change", [this] { ... });
#include <QAbstractButton>
#include <QObject>
#include <QString>
#include <QWidget>
#include <utility>

#include "shared/Trap.h"

class QComboBox;
class QDialog;
class QGroupBox;
class QHBoxLayout;
class QPushButton;

namespace forms {

// "OK" (the default button, named `okName`) and "Cancel" (named
// "cmdCancel"), right-aligned in a row for the window's layout.
QHBoxLayout* okCancelRow(QWidget* owner, const QString& okName, QPushButton*& ok, QPushButton*& cancel);

// A window that chooses one entry of a list filled at load: a frame holding
// the one row of the list (its label the list's buddy), OK and Cancel below,
// laid out as the window's whole layout. The list's entries are the
// window's to add; OK and Cancel are its to wire.
struct ChoiceWindow {
    QGroupBox* frame = nullptr;
    QComboBox* list = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
};
// The frame's name and caption, the list's name, its label's name, caption
// and the list's tool tip.
struct ChoiceRow {
    QString frameName, frameCaption;
    QString listName, labelName, caption, tip;
};
ChoiceWindow choiceWindow(QDialog* window, const ChoiceRow& row);

// A button of a window that is never its default: Enter in a box stays
// with OK.
QPushButton* plainButton(QWidget* owner, const QString& name, const QString& text, const QString& tip = {});

// Runs one step of a handler; whatever it throws becomes one error-log line
// under the procedure and module, and goes no further.
template <class F>
void guarded(const QString& procedure, const QString& module, F&& step) {
    trapToLog(procedure, module, std::forward<F>(step), QStringLiteral("Unexpected error"));
}

// Connects `signal` of `sender` to `step`, run inside the trap: whatever it
// throws becomes one error-log line under `procedure`, with the name of
// `context`'s window (read at the time of the signal) as the module. The
// connection ends with `context`.
template <class Sender, class Signal, class F>
QMetaObject::Connection onSignal(Sender* sender, Signal signal, QWidget* context, const QString& procedure, F step) {
    return QObject::connect(sender, signal, context, [context, procedure, step = std::move(step)] {
        guarded(procedure, context->window()->objectName(), step);
    });
}

// A click of `button` runs `step` inside the trap, under the procedure
// "<button's object name>_Click".
template <class F>
QMetaObject::Connection onClick(QAbstractButton* button, QWidget* context, F step) {
    return onSignal(button, &QAbstractButton::clicked, context, button->objectName() + QStringLiteral("_Click"),
                    std::move(step));
}

// The same for a handler of the window.
template <class W>
QMetaObject::Connection onClick(QAbstractButton* button, W* window, void (W::*handler)()) {
    return onClick(button, static_cast<QWidget*>(window), [window, handler] { (window->*handler)(); });
}

// The box "An error occurred; closing configuration." with the failure
// (the file and the reason) and the error-log line; `outcome`, when given,
// follows in the box (what a change of several files did and did not do).
void reportClosing(QWidget* owner, const QString& procedure, const QString& module, const QString& error,
                   const QString& outcome = {});

// The box of a save the system refused ("The settings could not be saved",
// the file and the reason) and the error-log line: the window stays open
// with the sysop's values, for another try or Cancel. Every window's failed
// save goes this way, never through reportClosing, and no box of a failed
// save is made anywhere else (layout.SaveBoxesThroughTheRule): `error` is
// the failure as every file fault is said, the file in the board's form and
// the system's reason, never a pointer to the error log. `headline` is the
// box's first line; `after` what became of the window (by default: it stays
// open with what the sysop entered), `title` the box's title.
void reportSaveFailed(QWidget* owner, const QString& procedure, const QString& module, const QString& error,
                      const QString& headline = QStringLiteral("The settings could not be saved."),
                      const QString& after = QStringLiteral("The window stays open with what you entered."),
                      const QString& title = QStringLiteral("ZELK32 - Error"));
// The same box alone, for a writer that has logged the failure itself.
void showSaveFailed(QWidget* owner, const QString& error,
                    const QString& headline = QStringLiteral("The settings could not be saved."),
                    const QString& after = QStringLiteral("The window stays open with what you entered."),
                    const QString& title = QStringLiteral("ZELK32 - Error"));

// Rejects the window from the event loop once it is on screen. A window not
// shown yet is left alone: its showEvent asks again.
void closeWhenShown(QDialog* window);

}  // namespace forms
