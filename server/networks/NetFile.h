#pragma once
// A network's settings file NET.<n> in the data directory: CR LF text lines
// "key=value". The key is the text before the first "=", compared trimmed
// and without regard to case; the value is the rest of the line, trimmed (it
// may hold further "="). Blank lines and lines without "=" have no key:
// readers skip them and rewrites drop them.
//
// Three writers, each replacing the whole file through writeNetLines (a
// failure leaves the old file whole, is logged and comes back as the error
// text):
// - writeNetFileWhole: the file becomes the one line "systemid=<value>";
// - rewriteNetSettings: a settings form's own keys first, then every other
//   keyed line of the old file, trimmed, in its old order (lines of keys no
//   form owns included);
// - KeyedList (KeyedList.h): the lines of one list key.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "server/networks/NetworkList.h"

namespace net {

// One keyed line of a settings file.
struct KeyedLine {
    QString key;    // before the first "=", trimmed, lower-cased
    QString value;  // after the first "=", trimmed
    QString text;   // the line as read
};

// The keyed line, or nothing for a blank line or one without "=".
std::optional<KeyedLine> parseKeyedLine(const QString& line);

// A settings file as a form reads it.
struct NetFile {
    bool exists = false;
    QList<KeyedLine> lines;  // keyed lines in file order

    // The value of the key's last line (a form applies every line in order,
    // so the last one counts); nothing when no line has the key.
    std::optional<QString> value(const QString& key) const;
};

// The settings files' names and paths (netFilePath, fidoNetFilePath, ...)
// come from shared/NetLookup.h, which the board's lookups share.

// The one writer of the settings files: the file becomes the lines, CR LF
// ended, in one replacement. Their lines hold passwords (the Ravelnode
// server and FTP passwords, the FidoNet session, packet and fix passwords),
// so the file is readable and writable by its owner only after every
// rewrite, whatever its mode was.
bool writeNetLines(const QString& dosPath, const QStringList& lines, QString& error);

// Reads the file; a missing one gives exists = false and no lines. False
// (logged under ReadNetFile) when it exists but cannot be read.
bool readNetFile(const QString& dosPath, NetFile& file, QString& error, const QString& owner = kNetModule);

// A setting as a form writes it: the key in lower case, "=", the value.
struct Setting {
    QString key;
    QString value;
    // False: the key is the form's own but gets no line (a switch written
    // only when it is on); an old line of it is dropped all the same.
    bool written = true;
};

// The file becomes exactly "systemid=" followed by the value, CR LF.
bool writeNetFileWhole(const QString& dosPath, const QString& systemId, QString& error,
                       const QString& owner = kNetModule);

// The settings first, one line each in the order given; then every keyed
// line of the old file whose key is none of the settings' keys, trimmed, in
// file order. A missing file counts as empty.
bool rewriteNetSettings(const QString& dosPath, const QList<Setting>& settings, QString& error,
                        const QString& owner = kNetModule);

// ---- Uninstall -------------------------------------------------------------

// The settings forms that offer Uninstall.
enum class SettingsForm { Sprigcast, Qwk, Ravelnode, Internet, Fidonet };

// The question every settings form asks before it uninstalls (Yes/No,
// question icon, Yes the default).
inline const QString kUninstallQuestion = QStringLiteral("Are you sure you want to uninstall this network?");
inline const QString kUninstallTitle = QStringLiteral("ZELK - Network Removal Confirmation");

// The board paths a form deletes on Uninstall. `number` is the network the
// form edits (QWK and Ravelnode; nothing for an empty or 0 number, so a form
// that found no network deletes nothing); `networkLines` are the lines of
// NETWORKS.LST (FidoNet: NET.4, then NET.<n> and NETLIST.<n> of every
// type-4 entry). No path appears twice.
// Whether the files NET.<n> and NETLIST.<n> of a FidoNet-type entry numbered
// `number` are that network's own: not NET.2 or NET.9 (always the type-2 and
// Internet networks' files), and no entry of another type in `networkLines`
// carries the same number.
bool fidoOwnsNetFile(const QString& number, const QStringList& networkLines);

QStringList uninstallFiles(SettingsForm form, const QString& number, const QStringList& networkLines);

// Deletes those of the files that exist; a missing one is no error. False
// (logged under `procedure`) when one could not be deleted; the others are
// still deleted.
bool deleteNetFiles(const QStringList& dosPaths, QString& error, const QString& owner = kNetModule,
                    const QString& procedure = QStringLiteral("cmdUninstall_Click"));

}  // namespace net
