/*
 * Shows a lock wait in a window's title while the event loop keeps running. The first step picks
 * the window one time (the given one, the active modal window, the active window, else the
 * fallback), saves its title and appends the waiting words. Later steps change the title only when
 * those words change, and done puts the saved title back. A flag set around processEvents makes a
 * step or done called from inside those events leave the title alone.
 */
#include "shared/ui/LockWaitShown.h"

#include <QApplication>

namespace ui {

LockWaitShown::LockWaitShown(QWidget* window, bool userInput, QWidget* fallback, bool showHidden)
    : fixed_(window), fallback_(fallback), userInput_(userInput), showHidden_(showHidden) {}

QString LockWaitShown::waitingFor(const QString& lock, const QString& holder) {
    // waitingFor("C:\DB\SENDMAIL.LCK", "") gives "Waiting for C:\DB\SENDMAIL.LCK, which another
    // program holds".
    return QStringLiteral("Waiting for ") + lock + QStringLiteral(", which ") +
           (holder.isEmpty() ? QStringLiteral("another program") : holder) + QStringLiteral(" holds");
}

void LockWaitShown::step(const QString& lock, const QString& holder) {
    const auto events = userInput_ ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
    // A wait begun inside the events of another (a timer's job inside a
    // wait) keeps the first one's title and leaves it to that one to put
    // back.
    if (nested_) {
        QCoreApplication::processEvents(events);
        return;
    }
    if (!shown_) {
        QWidget* w = fixed_.data();
        if (!w) w = QApplication::activeModalWidget();
        if (!w) w = QApplication::activeWindow();
        if (!w) w = fallback_.data();
        shown_ = w;
        if (shown_) {
            title_ = shown_->windowTitle();
            saying_.clear();
            if (showHidden_ && !shown_->isVisible()) shown_->show();
        }
    }
    if (shown_) {
        const QString saying = waitingFor(lock, holder);
        // Comparing with the last words avoids setting the same title on every step.
        if (saying != saying_) {
            saying_ = saying;
            shown_->setWindowTitle(title_ + QStringLiteral(" - ") + saying);
        }
    }
    nested_ = true;
    QCoreApplication::processEvents(events);
    nested_ = false;
}

void LockWaitShown::done() {
    // A done called from inside a nested step is ignored, so the outer wait restores the title.
    if (nested_) return;
    if (shown_) shown_->setWindowTitle(title_);
    // With shown_ cleared, the next wait chooses its window again.
    shown_.clear();
    saying_.clear();
}

}  // namespace ui
