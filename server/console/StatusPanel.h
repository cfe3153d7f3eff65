#pragma once
// The right-hand part of the main window: the four alert indicators (new
// feedback for the sysop, uploads to review, messages to validate, the
// sysop pager), the board's statistics for all time and for today, and the
// drive panel below them, and the listing-service label under the drives.
#include <QString>
#include <QWidget>
#include <array>
#include <functional>

class DrivePanel;
class QLabel;

// An indicator: an active and a greyed inactive picture at one place, of
// which exactly one is visible after a check, with the tip of its state.
struct Indicator {
    QLabel* active = nullptr;
    QLabel* inactive = nullptr;
    QString activeTip, inactiveTip;
    void set(bool on);
    // Which picture shows; false also before the first check.
    bool isOn() const;
};

class StatusPanel : public QWidget {
    Q_OBJECT
public:
    explicit StatusPanel(QWidget* parent = nullptr);

    void ShowStats();
    void CheckFeedbackIcon();
    void CheckNewFileIcon();
    void CheckNewMessageIcon();
    // The pager picture; true when PAGER.FLG exists.
    bool CheckPager();

    Indicator& feedback() { return feedback_; }
    Indicator& newFiles() { return files_; }
    Indicator& validation() { return validate_; }
    Indicator& pager() { return pager_; }
    DrivePanel* drivePanel() const { return drives_; }
    // The outcome of the last listing-service attempt (two lines).
    QLabel* lodestarLabel() const { return lblLodestar_; }
    // Shows a label text whose lines are separated by CR LF.
    void setLodestarText(const QString& text);

    // What a double-click on the feedback and on the pager indicator runs.
    std::function<void()> onMailDblClick;
    std::function<void()> onPagerDblClick;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Indicator feedback_, files_, validate_, pager_;
    DrivePanel* drives_ = nullptr;
    QLabel* lblLodestar_ = nullptr;
    std::array<QLabel*, 14> stats_{};
};
