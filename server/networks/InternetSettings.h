#pragma once
// The Internet network's settings in NET.9 (whatever number its entry in
// NETWORKS.LST carries): the six settings lines of the settings form, which
// stand first in the file, and the "remote" lines of the remote systems,
// which the form keeps when it rewrites its own keys.
#include <QDialog>
#include <QList>
#include <QString>
#include <memory>

#include "server/networks/NetFile.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace forms {
template <class R>
class FieldForm;
}

namespace net {

// The sizes of the receive packet list, in its order; the file stores the
// row plus 2 (the size being 2 to the power code+4).
inline const QStringList kPacketSizes{QStringLiteral("64"),  QStringLiteral("128"),  QStringLiteral("256"),
                                      QStringLiteral("512"), QStringLiteral("1024"), QStringLiteral("2048")};
// The recommended size, also shown when the file holds no size at all.
inline constexpr int kRecommendedPacketRow = 5;

// The row of a stored packet-size code: its leading number rounded half to
// even; 1 or less and 8 or more select the smallest size.
int packetRowOf(const QString& stored);
QString packetCodeOf(int row);

struct InternetSettings {
    QString systemId;
    QString netDir;
    int packetRow = kRecommendedPacketRow;
    bool allowRefeed = false;
    bool stripHdrs = false;
    QString suffix;
};

// The keys of the file applied in file order over `s` (a key that is absent
// leaves its value; a file without a packet size selects the recommended one).
InternetSettings internetSettingsOf(const NetFile& file, InternetSettings s = {});

// The six settings lines, in the order they are written.
QList<Setting> internetSettingLines(const InternetSettings& s);

// The settings form of the Internet network.
class zelknetinet : public QDialog {
    Q_OBJECT
public:
    explicit zelknetinet(QWidget* parent = nullptr);
    ~zelknetinet() override;

    // The window's boxes, found by their fields' names.
    const forms::FieldForm<InternetSettings>& form() const { return *form_; }

    QLineEdit* SystemId = nullptr;
    QPushButton* cmdEditRemote = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdUninstall = nullptr;

public slots:
    void cmdOk_Click();
    void cmdCancel_Click();
    void cmdUninstall_Click();
    void cmdEditRemote_Click();

protected:
    void showEvent(QShowEvent* e) override;

private:
    // NET.9 into the controls; false when the file cannot be read.
    bool readNetFile();
    // The controls into NET.9; a failure is reported and logged, and the
    // old file stays whole.
    bool writeNetFile();

    std::unique_ptr<forms::FieldForm<InternetSettings>> form_;
    bool closeRequested_ = false;
};

// Opened from the main window's Settings menu (modal, DialogOpen set).
void ShowInternetSettings(QWidget* owner);

}  // namespace net
