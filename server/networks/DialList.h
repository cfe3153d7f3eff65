#pragma once
// The FidoNet dial list: the "remote" lines of NET.4 in their order, each
// "remote=" and eleven blank-separated fields ("*" for a field without a
// value): address, phone or domain, flag letters, storage directory,
// session password, their AKAs, EMSI AKAs, compression, packet, AREAFIX and
// ALLFIX passwords. A keyed list like the routes, with its edit dialog.
//
// A new entry gets the lowest storage number no entry of the file uses, so
// that no two remote systems share a packet directory (the numbers go on
// above 100). The dialog keeps what it does not show: flag letters from the
// seventh on, a sixth letter that is no dial-out choice and a compression
// number that is no method.
#include <QString>
#include <QStringList>

#include "server/forms/EditorDescription.h"
#include "server/forms/TextLineEditDialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace net {

inline constexpr int kDialFields = 11;

// The eleven fields of a dial-list line: the value with its blanks
// collapsed, split at blanks, the eleventh taking the rest; missing fields
// are empty.
QStringList dialFields(const QString& line);

// The storage number a storage field stands for: its leading number rounded
// (halves to even), 0 when it has none or it is not above 0.
qint64 storageNumber(const QString& field);
// The lowest number from 1 up that no line's storage field stands for.
qint64 nextStorageNumber(const QStringList& remoteLines);
// The line Insert appends: "remote=0:0/0 1- YYNNNNNN <storage, six digits>
// * * * * * * *".
QString newDialLine(qint64 storage);

// "k: <address cut or padded to 12> <phone>", k padded to the width of the count.
QStringList dialRows(const QStringList& lines);

// The edit dialog's values of one entry.
struct DialEntry {
    QString address, phone, storage, session, aka, emsiAka, packet, areafix, allfix;
    bool emsi = false, yoohoo = false, defaultEcho = false, defaultAreafix = false, defaultAllfix = false;
    int autodial = -1;     // row of Disabled, Daily/LD, Daily/Local, Hourly/Local; -1 none
    int compression = -1;  // row of Disabled, ZIP, ARJ, LZH, ARC; -1 none
    QString flags;         // the flags field as read ("" for "*")
    QString compressionField;  // field 8 as read ("" for "*")
};
DialEntry parseDialEntry(const QString& line);
QString formatDialEntry(const DialEntry& entry);

forms::TextLineEditor dialEditor();

class zelknetfidodialedit : public forms::TableLineDialog<DialEntry> {
    Q_OBJECT
public:
    explicit zelknetfidodialedit(QWidget* parent = nullptr);

protected:
    DialEntry parse(const QString& line) const override;
    bool compose(const DialEntry& fields, QString& line) override;

private:
    mutable DialEntry read_;  // the entry as opened: what the dialog does not show stays
};

// Opened from the FidoNet settings form (modal).
void ShowFidoDialList(QWidget* owner);

}  // namespace net
