#pragma once
// The updater Z32Update.exe in the main directory: the scheduled start of
// the updater timer, the "Check For Updates" entry and its dialog
// frmZ32Update. The server only ever starts <main>\Z32Update.exe, never a
// program of that name found elsewhere.
#include <QDateTime>
#include <QDialog>
#include <QString>

class QComboBox;
class QPushButton;

namespace updater {

// <main>\Z32Update.exe (the main directory trimmed).
QString updaterPath();

// The scheduled start, decided for `now` from updatetype, updatefreq and
// updatecheckdate. Due when updatetype is 1 or more, today ("yymmdd" as a
// number) is later than updatecheckdate, and: hourly - the minute is 00;
// daily - always; weekly / monthly - at least 7 / 30 days since
// updatecheckdate (a date that was never set counts as long ago).
bool scheduledStartDue(const QDateTime& now);

// Starts <main>\Z32Update.exe with the parameters, in the main directory.
// False (nothing started) when the file is not there.
bool startUpdater(const QString& parameters);

}  // namespace updater

// Timer5_Timer's work: when the start is due and the updater is there,
// updatecheckdate becomes today, the server settings are saved, and only then
// the updater starts with "/QUIET /TYPE=<updatetype>". Nothing escapes it.
void UpdaterTick();

// "&Check For Updates": the "not installed" box, or the updater dialog,
// modeless and owned by the main window.
void mnuHelpUpdate_Click(QWidget* owner);

class frmZ32Update : public QDialog {
    Q_OBJECT
public:
    explicit frmZ32Update(QWidget* owner);

    QComboBox* updatetype = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;

    void cmdOk_Click();
    void cmdCancel_Click();

private:
    void FillCombos();
};
