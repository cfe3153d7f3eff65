#pragma once
// zelknetdatabasereport: the sysop picks one installed network (any type but
// 2) and gets the report of the databases linked to it, from the network's
// compiled link file DBNETCFG.<n>: file name, how many networks the database
// is gated to, description and its identifier there, and a total. The
// dialog hands the text back through RecordNumber (1) and DialogParameter.
#include <QDialog>
#include <QStringList>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

class zelknetdatabasereport : public QDialog {
    Q_OBJECT
public:
    explicit zelknetdatabasereport(QWidget* owner = nullptr);

    QGroupBox* fraReport = nullptr;
    QLabel* lblNetno = nullptr;
    QComboBox* NetList = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;

    // Builds the report of the chosen network and closes; a choice whose
    // network is gone leaves the dialog open.
    void cmdOk_Click();

private:
    void FillNetworkList();
    // "number,type,name" of each network listed, from index 1; 0 is empty.
    QStringList entries_;
};

// The report of the network whose NETWORKS.LST fields 1 to 3 are given
// (number, type, name): false and an empty `error` when there is no such
// network (number 0 or not in the list), false with `error` on a failure.
bool networkReportText(const QStringList& entry, QString& text, QString& error);

// Tools "&Networked Database Report": compiles the links, shows the dialog
// (DialogOpen set) and then the text window with the report it built.
void showNetworkReport(QWidget* owner);
