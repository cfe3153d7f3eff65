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
        // The box keeps as many lines as the pane (and the empty one after
        // the last line end); a bounded box keeps no undo history either.
        view_->setMaximumBlockCount(kMaxLines + 1);
        QString shown;
        for (const QString& line : lines_) shown += line + QLatin1Char('\n');
        view_->setPlainText(shown);
        view_->moveCursor(QTextCursor::End);
    }
}

QString DebugPane::text() const {
    QString all;
    for (const QString& line : lines_) all += line + QStringLiteral("\r\n");
    return all;
}

void DebugPane::append(const QString& line) {
    lines_.push_back(line);
    while (lines_.size() > size_t(kMaxLines)) lines_.pop_front();
    if (!view_) return;
    // The text box shows line ends as its own paragraphs.
    view_->moveCursor(QTextCursor::End);
    view_->insertPlainText(line + QLatin1Char('\n'));
    view_->moveCursor(QTextCursor::End);
    view_->ensureCursorVisible();
}

void DebugPane::clear() {
    lines_.clear();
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
