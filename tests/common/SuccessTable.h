#pragma once
// The success messages of the programs as a table: each row runs the job
// that ends in one (a box, or a line of the debug pane), with a stranger at
// the name the job writes - a folder, a channel, a link to nothing, a file
// the system marks immutable - and nothing there as the row's own check.
// Whatever stood there, the success message is said exactly when the job's
// work is in a plain file at the name afterwards; when it is not said, a
// box or the error log tells the failure, and the run never hangs.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TempBoard;

namespace ui {
class Script;
}

namespace successes {

enum class Stranger { None, Folder, Channel, Dangling, Immutable };
inline constexpr Stranger kStrangers[] = {Stranger::None, Stranger::Folder, Stranger::Channel, Stranger::Dangling,
                                          Stranger::Immutable};
const char* strangerName(Stranger s);

struct Row {
    const char* name;
    QString success;  // the success message, or its first line
    QString file;     // the name the job writes, below the board's root
    // Lays out the board the job needs (may be empty); runs before the
    // stranger is laid.
    std::function<void(TempBoard&)> prepare;
    // Runs the job, answering its questions through `script`; returns what
    // it said besides its boxes (lines of the debug pane), or nothing.
    std::function<QStringList(TempBoard&, ui::Script&)> act;
};

// Runs every row against every stranger, with gtest's expectations; the
// rows and strangers checked are counted into `cases` (an immutable file is
// skipped where the mark cannot be set).
void runTable(const std::vector<Row>& rows, int* cases = nullptr);

}  // namespace successes
