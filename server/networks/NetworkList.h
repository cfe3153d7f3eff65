#pragma once
// NETWORKS.LST in the data directory: one network per non-blank CR LF line,
// fields separated by ",": number, type, name, access flag, and for a
// FidoNet-type network (type 4) zone, nodelist, nodediff and the real-names
// switch. Lines of other types carry only the first four fields; a reader
// splits into at most eight fields (the eighth keeps the rest) and takes
// missing ones as empty.
//
// Also here: the rules the network dialog applies before it writes, the pick
// lists of the type-1 and QWK settings forms, and the type-2 and QWK
// settings values.
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>

#include "server/forms/LineSource.h"
#include "shared/NetLookup.h"

namespace net {

// The settings files' names and numbers (shared/NetLookup.h) are the
// networks' own.
using namespace netfiles;

// Error-log module of the network files when a caller names none.
inline const QString kNetModule = QStringLiteral("modNetworks");

// ---- Types -----------------------------------------------------------------

struct NetworkType {
    int code;
    const char* name;
};
// In the order the network dialog lists them.
inline constexpr std::array<NetworkType, 6> kNetworkTypes{{
    {1, "Ravelnode"}, {2, "Sprigcast"}, {3, "Internet"}, {4, "FIDOnet"}, {5, "QWK"}, {9, "WWiVnet"}}};
inline constexpr int kFidoType = 4;
inline constexpr int kQwkType = 5;
inline constexpr int kRavelnodeType = 1;

// Row of a type code in kNetworkTypes; 0 (Ravelnode) for an unknown code.
int networkTypeRow(int code);

// ---- Numbers ---------------------------------------------------------------

// The number as file names and rows show it: the numeric value of the
// leading number, without blanks or leading zeros ("07" gives "7", "x" "0").
QString normaliseNetworkNumber(const QString& text);

// The network number a field stands for: networkNumberValue (shared/NetLookup.h).

// ---- Lines -----------------------------------------------------------------

// One line as the network dialog shows it.
struct NetworkEntry {
    QString number;          // normalised
    int type = 1;            // a code of kNetworkTypes; an unknown one reads as 1
    QString name;            // trimmed
    QChar flag;              // 'A'..'Z', or null for none ("-")
    QString zone;            // trimmed
    QString nodelist;        // trimmed; empty for none ("NONE" in the file)
    QString nodediff;        // likewise
    bool realNames = false;  // real-names field of numeric value 1
};

// The line split and read as the dialog reads it. A flag field that is not a
// single letter A to Z reads as none.
NetworkEntry parseNetworkLine(const QString& line);
// The line the dialog writes: four fields, or eight for type 4 with an empty
// nodelist or nodediff written as "NONE" (upper-cased otherwise).
QString formatNetworkLine(const NetworkEntry& entry);

// The line that Insert appends.
inline const QString kNewNetworkLine = QStringLiteral("0,1,New Network,-");

// ---- The file --------------------------------------------------------------

inline constexpr int kNetworkListHeld = 201;        // entries held
inline constexpr int kNetworkListInsertBelow = 200;  // Insert offered below this many rows

// NETWORKS.LST as a list of at most 201 entries.
std::shared_ptr<forms::LineFile> networkListFile();
// Every non-blank line of NETWORKS.LST, none held back (the pick lists and
// the number check look at all of them). A missing file gives none.
bool readAllNetworkLines(QStringList& lines, QString& error);

// ---- Rows of the network list ----------------------------------------------

// True when NET.<normalised number> exists in the data directory.
bool networkInstalled(const QString& number);

// The rows of the list window, one per entry: the normalised number padded
// on the left to the widest trimmed number field, ": [", the type's numeric
// value, "] ", the trimmed name cut or padded to 16, " - ", "Installed" or
// "Not Installed".
QStringList networkRows(const QStringList& entries);

// ---- The dialog's checks ---------------------------------------------------

enum class NumberRefusal { None, Empty, Zero, NotWhole, TooLarge, InUse };

// Whether the typed number may be saved for entry `ownIndex` (0-based) of
// `entries`: not empty, digits only, not 0, at most kMaxNetworkNumber, and
// no other entry has the same numeric value.
NumberRefusal checkNetworkNumber(const QString& typed, const QStringList& entries, int ownIndex);
// The message for a refusal ("" for None).
QString numberRefusalText(NumberRefusal refusal, const QString& typed);

// Non-empty when the number is 2, 4 or 9 and the type is not the one whose
// settings file that is (2 Sprigcast, 4 FIDOnet, 9 Internet): the warning to
// show before saving.
QString fixedFileWarning(const QString& number, int type);

// Non-empty when the name cannot be stored: a "," would split the line.
QString nameRefusal(const QString& name);

// ---- Pick lists of the type-1 and QWK settings forms -----------------------

// A network of one type with a name, as a pick list shows it.
struct PickedNetwork {
    int ordinal = 0;  // 1-based among the networks of its type that have a name
    QString number;   // normalised
    QString name;     // trimmed
};

// The networks of the type whose name is not empty, in file order.
QList<PickedNetwork> networksOfType(const QStringList& lines, int type);

// The box a settings form shows instead of opening the network `name` whose
// number is no network number (networkNumberValue): it names no settings
// file, so nothing is read or written.
QString badNumberMessage(const QString& name, const QString& number);

// Rows: the number padded on the left to the widest trimmed number field of
// all lines of the type, ": ", the name cut or padded to 20, " - ",
// "Installed" or "Not Installed".
QStringList pickRows(const QStringList& lines, int type);

// The network a settings form edits after the pick list handed over
// `picked`: the one at the same ordinal when it still carries the same
// number. Nothing when the list changed on disk so that it does not: the
// form then writes and deletes nothing.
std::optional<PickedNetwork> findPicked(const QStringList& lines, int type, const PickedNetwork& picked);

// ---- Type-2 and QWK settings ----------------------------------------------

// The value of "systemid" in NET.2: the typed address trimmed, upper case.
QString sprigcastSystemId(const QString& typed);
// The value of "systemid" in a QWK network's NET.<n>: trimmed, every blank
// an "_", upper case.
QString qwkSystemId(const QString& typed);

}  // namespace net
