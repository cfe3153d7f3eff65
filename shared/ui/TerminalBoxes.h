#pragma once
// Where no window can be seen (Qt's offscreen platform, a program started
// without a display) nobody can answer a message box, and a box would wait
// for ever. While a TerminalBoxes is on, no box is shown: each takes its
// default answer, an input box or picker is cancelled, and what it asked
// goes to the standard error at once, one line a box:
//
//     PROGRAM: [title] text
//
// ZELK_TEST_ANSWERS (for tests only) switches it on also with a display and
// gives the boxes their answers in order: a comma-separated list of Yes, No,
// Ok, Cancel, Retry; a box beyond the list takes its default answer.
#include <QString>
#include <memory>
#include <vector>

#include "shared/ui/Ui.h"

namespace ui {

class TerminalBoxes {
public:
    // Made once the application exists (the platform is known then), before
    // the first box; `program` begins each line.
    explicit TerminalBoxes(const QString& program);
    ~TerminalBoxes();
    TerminalBoxes(const TerminalBoxes&) = delete;
    TerminalBoxes& operator=(const TerminalBoxes&) = delete;

    bool on() const { return script_ != nullptr; }

    // The line written for a box.
    static QString line(const QString& program, const Asked& asked);

private:
    std::unique_ptr<Script> script_;
};

// The answers that a list such as "Yes,no, OK" names, in order; a word that
// names no answer is left out.
std::vector<Answer> parseAnswers(const QString& list);

}  // namespace ui
