#pragma once
// The remote systems of the Internet network: one "remote" line of NET.9
// each, "remote=" and ten fields separated by single blanks - name, short
// name, connection (a phone number or domain, or the SMTP and NNTP packet
// directories joined by ";"), login wait and send, password wait and send,
// the name the board goes by there, eight flag characters, news server
// alias. Empty fields are written "-", blanks inside a field "_"; only the
// last field may hold blanks.
#include <QString>
#include <QStringList>
#include <memory>

#include "server/forms/EditorDescription.h"
#include "server/forms/TextLineEditDialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace net {

class KeyedList;

inline constexpr int kRemoteHeld = 201;         // remote lines held
inline constexpr int kRemoteInsertBelow = 200;  // Insert offered below this many rows

// The ten fields of a remote line as written ("-" stays "-"): the value
// after the first "=", trimmed, runs of blanks made one, split at the
// blanks; the tenth takes the rest of the line; missing fields are empty.
QStringList remoteFields(const QString& line);

// Dial-out choices in list order and their letters.
inline const QStringList kDialOutChoices{QStringLiteral("Disabled"), QStringLiteral("Daily/LD"),
                                         QStringLiteral("Daily/Local"), QStringLiteral("Hourly/Local")};
inline const QString kDialOutLetters = QStringLiteral("NLDH");

// One remote system as the edit dialog shows it.
struct RemoteSystem {
    QString name;
    // Connection: directories when `directories`, else the phone or domain.
    bool directories = false;
    QString phone;
    QString smtpDir;
    QString nntpDir;
    QString loginWait;
    QString loginSend;
    QString passwordWait;
    QString passwordSend;
    QString knowsAs;
    bool defaultNews = false;
    int dialRow = 0;
    QString newsAlias;
};

// The line's fields with "-" shown empty ("_" stays).
RemoteSystem parseRemote(const QString& line);
// The line for the system, "remote=" included.
QString formatRemote(const RemoteSystem& r);
// The line Insert appends: every field empty but the name the board goes by
// (the handed-over system name), no default news server, no dial-out.
QString newRemoteLine(const QString& systemName);

// The list rows: the number padded to the digits of the count, ": ", field 1
// cut or padded to 12, a blank, field 3.
QStringList remoteRows(const QStringList& lines);

// The "remote" lines of NET.9, at most 201; the others stay in the file.
std::shared_ptr<KeyedList> remoteListFile();

// The list window; Insert hands out `systemName` as the new entry's name.
forms::TextLineEditor remoteEditor(const QString& systemName);

class zelknetinetremoteedit : public forms::TextLineEditDialog {
    Q_OBJECT
public:
    explicit zelknetinetremoteedit(QWidget* parent = nullptr);

    // The window's boxes, found by their fields' names.
    const forms::FormSet<RemoteSystem>& form() const { return forms_; }

    QLabel* lblRemotePhone = nullptr;
    QLineEdit* RemotePhone = nullptr;
    QLabel* lblSmtpDir = nullptr;
    QLineEdit* SmtpDir = nullptr;
    QPushButton* cmdSmtpDirBrowse = nullptr;
    QLabel* lblNntpDir = nullptr;
    QLineEdit* NntpDir = nullptr;
    QPushButton* cmdNntpDirBrowse = nullptr;

public slots:
    void RemotePhone_Change();
    void DirBox_Change(QLineEdit* box);

protected:
    bool showLine(const QString& line, QString& error) override;
    bool collectLine(QString& line) override;

private:
    void setPhoneMode(bool on);
    void setDirectoryMode(bool on);
    forms::FormSet<RemoteSystem> forms_;
    // While the dialog fills its boxes, their change handlers stay quiet.
    bool filling_ = false;
};

// The list window over the system name in DialogParameter, modally (the
// settings form below it keeps DialogOpen set).
void ShowRemoteSystems(QWidget* owner);

}  // namespace net
