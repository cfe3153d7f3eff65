#pragma once
// The running text of the main window for the sysop: node, connection and
// state lines ("hh:nn:ss : ...") and error lines ("Error: ..."). Every line
// ends with CR LF. The text lives here; the main window attaches its text
// box, which then shows it and scrolls to each new line. The pane belongs to
// one day and is emptied when the day changes.
#include <QDate>
#include <QPointer>
#include <QString>

class QPlainTextEdit;

class DebugPane {
public:
    // The server's one pane.
    static DebugPane& instance();

    // Show the pane in this text box (nullptr: none).
    void attach(QPlainTextEdit* view);

    // Append the line and CR LF; the caret goes after the last character.
    void append(const QString& line);
    // Empty the pane (the debug menu's "Clear Window").
    void clear();
    QString text() const { return text_; }

    // The day the pane belongs to; start-up sets it to today.
    void setDisplayDate(const QDate& d) { displayDate_ = d; }
    QDate displayDate() const { return displayDate_; }
    // When the programs' clock shows another day than the pane's: take the
    // new day, empty the pane and write "hh:nn:ss : mm/dd/yyyy : Daily Display
    // Reset.". True when that happened.
    bool resetOnNewDay();

private:
    QString text_;
    QPointer<QPlainTextEdit> view_;
    QDate displayDate_;
};

// Appends one line to the server's debug pane.
void DebugText(const QString& text);
