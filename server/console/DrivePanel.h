#pragma once
// The drive panel of the main window: total size, free space and the free
// share of up to five drives named in MAIN.CFG (wfcdrives), green above 5 %
// free and red at 5 % or less; a double-click on a drive opens a command
// prompt on it. Drive letters reach the host through the path layer's drive
// map (ZELK_DRIVE_<letter>); an unmapped letter is a drive that does not
// exist.
#include <QColor>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>

class QLabel;

namespace drives {

// Display text of a byte count: the value in its unit brought to four
// decimal places, then rounded to two (ties to even), written without
// trailing zeros and followed by the unit ("74.53GB", "120GB", "1023B");
// "0" for no bytes.
QString sizeText(quint64 bytes);
// The whole free percentage (fraction cut off).
int freePercent(quint64 free, quint64 total);

inline const QColor kGreen{82, 255, 82};
inline const QColor kRed{255, 85, 82};

// Total and free bytes of a drive; false when it cannot be queried.
using DiskQuery = std::function<bool(QChar letter, quint64& total, quint64& free)>;
// The drive's host folder through the drive map, measured with QStorageInfo
// (the free bytes of the whole file system, not the caller's share).
bool queryDisk(QChar letter, quint64& total, quint64& free);

}  // namespace drives

class DrivePanel : public QWidget {
    Q_OBJECT
public:
    explicit DrivePanel(QWidget* parent = nullptr);

    // Fills the panel from MainConfig.wfcdrives.
    void ShowDiskSpace();
    // lblHdDrive<k>_DblClick, k = 1..5.
    void lblHdDrive_DblClick(int k);

    // Tests measure drives of their own; an empty query puts the real one back.
    void setDiskQuery(drives::DiskQuery q);

    struct Row {
        QLabel* drive = nullptr;
        QLabel* total = nullptr;
        QLabel* free = nullptr;
        QLabel* pct = nullptr;
    };
    const Row& row(int k) const { return rows_[size_t(k - 1)]; }
    // The colour a row's labels were last given.
    QColor rowColour(int k) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintRow(int k, const QColor& c);

    std::array<Row, 5> rows_{};
    drives::DiskQuery query_;
};
