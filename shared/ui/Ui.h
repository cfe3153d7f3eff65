#pragma once
// The one door through which the programs ask the sysop anything: message
// boxes and file or folder pickers. In a test, a script answers
// instead of a person and records what was asked, so no dialog ever blocks a
// headless run.
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <variant>

#include "shared/Written.h"

class QWidget;

namespace ui {

enum class Icon { None, Information, Warning, Critical, Question };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class Answer { Ok, Cancel, Yes, No, Retry };

// A message box. `defaultAnswer` is the button that Enter presses. The box
// is at least as wide as its title needs, so the title is never cut, and
// opens centred over the nearest shown window of `parent` (the parent's own
// window, or the one that opened it while the parent is still loading), or
// over the screen (fit::centreOver).
Answer message(QWidget* parent, const QString& title, const QString& text, Icon icon = Icon::Information,
               Buttons buttons = Buttons::Ok, Answer defaultAnswer = Answer::Ok);

// Shorthands for the system's common boxes.
void error(QWidget* parent, const QString& title, const QString& text);        // Critical, OK
void information(QWidget* parent, const QString& title, const QString& text);  // Information, OK
// Yes/No question; true for Yes.
bool question(QWidget* parent, const QString& title, const QString& text, Answer defaultAnswer = Answer::Yes);

// The one way a success box is shown, so that it follows only a checked
// write: `doneText` (Information, with `buttons` and `defaultAnswer`) when
// `written` holds; otherwise an error box of `failedText` and the reason on
// a line of its own, or nothing when the failure was told already. The
// answer to the success box; Answer::Cancel when it was not shown.
Answer success(QWidget* parent, const QString& title, const Written& written, const QString& doneText,
               const QString& failedText, Buttons buttons = Buttons::Ok, Answer defaultAnswer = Answer::Ok);

// A file picker for saving; empty when cancelled. `filter` in Qt's form ("Text (*.txt)").
QString saveFile(QWidget* parent, const QString& title, const QString& startPath, const QString& filter = {});
// Folder (or, with includeFiles, file) picker; empty when cancelled.
QString folder(QWidget* parent, const QString& title, const QString& startPath, bool includeFiles = false);

// The one file and folder picker of the programs, over `folder`: it opens at
// `current` - a board path ("C:\BBS\TXT") or a host path - when that names
// an existing file (files) or folder, else in the current directory, and
// gives the chosen item's absolute host path, or empty when cancelled. What
// a field makes of the path is the field's own rule (forms::FieldRule).
QString pickPath(QWidget* parent, const QString& title, const QString& current, bool files);

// A program told to end at a moment when nobody may hold it up (a stop
// signal while it starts) closes its boxes: from setClosingBoxes(true) on,
// every message box open takes its default answer and closes, and every
// later box or picker does the same (a picker as cancelled) without being
// shown, until setClosingBoxes(false).
void setClosingBoxes(bool closing);
bool closingBoxes();

// --- scripting for tests -------------------------------------------------

// What a dialog was asked, in order.
struct Asked {
    enum Kind { Message, SaveFile, Folder } kind;
    QString title;
    QString text;  // message text, prompt, or start path
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
    Answer defaultAnswer = Answer::Ok;
};

// While a Script exists, no dialog is shown: each call takes the next queued
// answer (a message box with none queued takes its default answer; a
// picker with none queued is cancelled) and is recorded in `asked`.
class Script {
public:
    Script();
    ~Script();
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

    // Answers, consumed in order by whichever dialog comes next.
    void answer(Answer a) { answers_.push_back(a); }
    void answerText(const QString& s) { answers_.push_back(s); }  // a picker's path
    void cancel() { answers_.push_back(std::monostate{}); }

    std::vector<Asked> asked;
    // Texts of the message boxes shown, in order.
    QStringList messages() const;

    // Used by the dialog functions.
    static Script* active();
    // Called when a Script ends with answers nobody took (a test sets it to
    // fail there: an answer left over means a dialog was not asked).
    static void setUnusedAnswersHandler(std::function<void(int count)> handler);
    int unused() const { return int(answers_.size()); }
    std::optional<std::variant<std::monostate, Answer, QString>> next();
    // Runs for each dialog as it is asked, before its answer is taken.
    void setOnAsked(std::function<void(const Asked&)> hook) { onAsked_ = std::move(hook); }
    // Records what a dialog asked (and tells the hook).
    void record(const Asked& asked);

private:
    std::deque<std::variant<std::monostate, Answer, QString>> answers_;
    std::function<void(const Asked&)> onAsked_;
    Script* previous_;
};

}  // namespace ui
