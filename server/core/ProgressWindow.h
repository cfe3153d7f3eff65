#pragma once
// The small window that shows how far a long job has come (node resets, the
// database reports and sorts, the file list). The caller shows it with a
// caption naming the job, sets Total to the number of items and calls
// StepProgress once per item.
#include <QWidget>

class QLabel;
class QProgressBar;

class frmStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit frmStatusBar(QWidget* parent = nullptr);

    // Number of items of the job; at least 1 for StepProgress to count.
    qint16 Total = 0;

    // One step: passes below 1 count as 1; the percentage is steps / Total /
    // passes * 100, cut down to a whole number and at most 100. False (and
    // nothing shown changes) when Total is below 1.
    bool StepProgress(qint16 passes = 0);

    qint16 steps() const { return counter_; }

    QProgressBar* ProgressBar1;
    QLabel* Label1;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void resetState();
    qint16 counter_ = 0;
};
