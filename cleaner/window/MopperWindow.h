#pragma once
// frmMain: the cleaner's small progress window. It shows which base is being
// cleaned and how far the run is; the sysop cannot close it while the
// cleaner works (the close box only minimises it).
#include <QWidget>

#include "cleaner/RunWindow.h"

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

protected:
    void closeEvent(QCloseEvent* event) override;
};

}  // namespace mopper

// The library's entry point (kRunWithWindow): makes the application and the
// window, its labels empty, and runs `run` with it.
extern "C" Q_DECL_EXPORT int mopperRunWithWindow(int& argc, char** argv, mopper::WindowedRun run);
