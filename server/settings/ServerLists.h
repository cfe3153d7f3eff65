#pragma once
// The server's own list files in the main directory: the startup programs
// (ZELK32ST.DAT), the file triggers (ZELK32TR.DAT) and the nine shortcuts
// (ZELK32SH.DAT). Fixed-record files; texts are blank-padded Windows-1252,
// integers 16-bit little-endian.
#include <QString>

#include "shared/Record.h"
#include "shared/RecordFile.h"

// A program the server starts once after its own start-up; record order is
// start order.
struct StartupEvent : rec::RecordImage<354> {

    QString command;           // program or document; full or relative to the main directory
    QString parameters;        // may be blank
    qint16 runminimized = 0;   // 0 normal window, anything else minimised
    qint16 detectinstance = 0; // 1: not started while its executable is already running

    template <class V> void fields(V& v) {
        v.text(0, 250, command);
        v.text(250, 80, parameters);
        v.i16(330, runminimized);
        v.i16(332, detectinstance);
        v.reserved(334, 20, rec::Reserved::Zero);  // read by nothing
    }
};

// A program the minute job starts when a given file exists.
struct Trigger : rec::RecordImage<600> {

    QString trigger;           // trigger file, wildcards allowed; stored in lower case
    QString command;           // stored in lower case
    QString parameters;        // as typed
    qint16 deletetrigger = 0;  // 1: delete every matching file before the command starts

    template <class V> void fields(V& v) {
        v.text(0, 250, trigger);
        v.text(250, 250, command);
        v.text(500, 80, parameters);
        v.i16(580, deletetrigger);
        v.reserved(582, 18, rec::Reserved::Zero);  // read by nothing
    }
};

// Shortcut k (record k, 1 to 9) is the Shortcuts menu's entry with Shift+F<k>.
struct Shortcut : rec::RecordImage<392> {
    static constexpr int kCount = 9;

    QString description;       // menu text
    QString command;           // program or document
    QString parameters;        // may be blank
    qint16 runminimized = 0;   // 0 normal window, anything else minimised

    template <class V> void fields(V& v) {
        v.text(0, 40, description);
        v.text(40, 250, command);
        v.text(290, 80, parameters);
        v.i16(370, runminimized);
        v.reserved(372, 20, rec::Reserved::Zero);  // read by nothing
    }
};

// File names in the main directory.
inline const QString kStartupEventsFile = QStringLiteral("ZELK32ST.DAT");
inline const QString kTriggersFile = QStringLiteral("ZELK32TR.DAT");
inline const QString kShortcutsFile = QStringLiteral("ZELK32SH.DAT");

// The three files as the runners and the editors know them. The shortcuts
// are a fixed count of records that are cleared, never removed: no key.
RecordFileLayout startupEventsLayout();
RecordFileLayout triggersLayout();
RecordFileLayout shortcutsLayout();

// Board paths of the three files: the trimmed main directory, a backslash
// and the name.
QString startupEventsPath();
QString triggersPath();
QString shortcutsPath();
