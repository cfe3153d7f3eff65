#pragma once
// frmMain: the cleaner's small progress window. It shows which base is being
// cleaned and how far the run is; the sysop cannot close it while the
// cleaner works (the close box only minimises it).
#include <QWidget>

#include "cleaner/RunWindow.h"
#include "shared/ui/LockWaitShown.h"

class QGroupBox;
class QLabel;

namespace mopper {

class frmMain : public QWidget, public RunWindow {
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);

    QGroupBox* fraSwab = nullptr;
    QLabel* lblDatabase = nullptr;
    QLabel* lblDatabaseValue = nullptr;
    QLabel* lblNumber = nullptr;
    QLabel* lblNumberValue = nullptr;

    void setCaption(const QString& caption) override;
    void showWindow() override;
    void showProgress(const QString& number, const QString& database) override;
    void lockWaitStep(const QString& lock, const QString& holder) override { waiting_.step(lock, holder); }
    void lockWaitDone() override { waiting_.done(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // A wait shows the window (a run waits before its window is up) with
    // its title saying what it waits for.
    ui::LockWaitShown waiting_{this, true, nullptr, true};
};

}  // namespace mopper

// The library's entry point (kRunWithWindow): makes the application and the
// window, its labels empty, and runs `run` with it.
extern "C" Q_DECL_EXPORT int mopperRunWithWindow(int& argc, char** argv, mopper::WindowedRun run);
