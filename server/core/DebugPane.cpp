#include "server/core/DebugPane.h"

#include <QLocale>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

#include "platform/Clock.h"

DebugPane& DebugPane::instance() {
    static DebugPane pane;
    return pane;
}

void DebugPane::attach(QPlainTextEdit* view) {
    view_ = view;
    if (view_) {
        view_->setPlainText(text_);
        view_->moveCursor(QTextCursor::End);
    }
}

void DebugPane::append(const QString& line) {
    text_ += line + QStringLiteral("\r\n");
    if (!view_) return;
    // The text box shows line ends as its own paragraphs.
    view_->moveCursor(QTextCursor::End);
    view_->insertPlainText(line + QLatin1Char('\n'));
    view_->moveCursor(QTextCursor::End);
    view_->ensureCursorVisible();
}

void DebugPane::clear() {
    text_.clear();
    if (view_) view_->clear();
}

bool DebugPane::resetOnNewDay() {
    const QDateTime now = plat::Clock::now();
    if (now.date() == displayDate_) return false;
    displayDate_ = now.date();
    clear();
    append(QLocale::c().toString(now.time(), QStringLiteral("HH:mm:ss")) + QStringLiteral(" : ") +
           QLocale::c().toString(now.date(), QStringLiteral("MM/dd/yyyy")) + QStringLiteral(" : Daily Display Reset."));
    return true;
}

void DebugText(const QString& text) { DebugPane::instance().append(text); }
