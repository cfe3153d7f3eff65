#pragma once
// The cleaner's progress window as the run sees it. The window itself
// (cleaner/window) lives in a library of its own that the program loads only
// when it shows one: the unattended runs (/QUIET, /DAILY), which the
// board's batch files start every night and after every call, then load no
// window system libraries, whose loading costs more than cleaning a small
// base.
#include <QString>
#include <QStringList>

namespace mopper {

class RunWindow {
public:
    virtual ~RunWindow() = default;
    virtual void setCaption(const QString& caption) = 0;
    virtual void showWindow() = 0;
    // Shows the run's progress ("3/20", the base's name) and paints it at once.
    virtual void showProgress(const QString& number, const QString& database) = 0;
    // A step of a wait for a lock another program holds (the lock file as
    // the board names it, and who holds it: empty for another program), and
    // the wait's end: the window answers between the tries and says what it
    // waits for.
    virtual void lockWaitStep(const QString& lock, const QString& holder) = 0;
    virtual void lockWaitDone() = 0;
};

// The window of the running cleaner, or none. Progress goes to it.
void setMopperWindow(RunWindow* window);
void showCleanProgress(const QString& number, const QString& database);

// The run with a window: made by the window library, which owns the
// application object, and handed to `run`. The library's entry point, by
// this name, has this type.
using WindowedRun = int (*)(const QStringList& arguments, RunWindow* window);
using RunWithWindow = int (*)(int& argc, char** argv, WindowedRun run);
inline constexpr const char* kRunWithWindow = "mopperRunWithWindow";

}  // namespace mopper
