#pragma once
// frmMain: the cleaner's small progress window. It shows which base is being
// cleaned and how far the run is; the sysop cannot close it while the
// cleaner works (the close box only minimises it).
#include <QWidget>

class QGroupBox;
class QLabel;

namespace mopper {

class frmMain : public QWidget {
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);

    QGroupBox* fraSwab = nullptr;
    QLabel* lblDatabase = nullptr;
    QLabel* lblDatabaseValue = nullptr;
    QLabel* lblNumber = nullptr;
    QLabel* lblNumberValue = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
};

// The window of the running cleaner, or none (tests of the cleaning that
// run without one). Progress goes to its labels and is painted at once.
void setMopperWindow(frmMain* window);
void showCleanProgress(const QString& number, const QString& database);

}  // namespace mopper
