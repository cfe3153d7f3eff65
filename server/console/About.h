#pragma once
// frmAbout, the about box: the server's version, its uptime and its own
// memory use, the maker's links and credits, and the system-information
// program. The figures are taken once, when the box is made.
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* owner = nullptr);

    QLabel* lblProduct = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblUptime = nullptr;
    QLabel* lblMemoryUsage = nullptr;
    QLabel* lblDisclaimer = nullptr;
    QLabel* lblWebLink = nullptr;
    QLabel* lblLodestar = nullptr;
    QPushButton* cmdSysInfo = nullptr;
    QPushButton* cmdOK = nullptr;

    // The system-information program's path from the registry; empty when
    // there is none (the button is then disabled).
    QString SysInfoPath;

    void cmdSysInfo_Click();
    void lblWebLink_DblClick();
    void lblLodestar_DblClick();
};

// "RAM Usage: <n>KB  /  Pagefile Usage: <n>KB", the numbers without
// decimals and with the system's digit grouping.
QString memoryUsageText(double workingSetKB, double pageFileKB);
