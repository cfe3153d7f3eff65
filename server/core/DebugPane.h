#pragma once
// The running text of the main window for the sysop: node, connection and
// state lines ("hh:nn:ss : ...") and error lines ("Error: ..."). Every line
// ends with CR LF. The text lives here; the main window attaches its text
// box, which then shows it and scrolls to each new line. The pane belongs to
// one day and is emptied when the day changes. Like a terminal's scroll-back
// it keeps the last kMaxLines lines only (the day's event log keeps every
// line), so that a server that runs for long, or that callers keep calling,
// does not grow with them.
#include <QDate>
#include <QPointer>
#include <QString>
#include <deque>

class QPlainTextEdit;

class DebugPane {
public:
    // The server's one pane.
    static DebugPane& instance();
    // The most lines the pane keeps; the oldest go first.
    static constexpr int kMaxLines = 1000;

    // Show the pane in this text box (nullptr: none).
    void attach(QPlainTextEdit* view);

    // Append the line and CR LF; the caret goes after the last character.
    void append(const QString& line);
    // Empty the pane (the debug menu's "Clear Window").
    void clear();
    // The lines kept, each with its CR LF.
    QString text() const;

    // The day the pane belongs to; start-up sets it to today.
    void setDisplayDate(const QDate& d) { displayDate_ = d; }
    QDate displayDate() const { return displayDate_; }
    // When the programs' clock shows another day than the pane's: take the
    // new day, empty the pane and write "hh:nn:ss : mm/dd/yyyy : Daily Display
    // Reset.". True when that happened.
    bool resetOnNewDay();

private:
    std::deque<QString> lines_;
    QPointer<QPlainTextEdit> view_;
    QDate displayDate_;
};

// Appends one line to the server's debug pane.
void DebugText(const QString& text);
