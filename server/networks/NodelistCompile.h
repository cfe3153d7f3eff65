#pragma once
// The nodelist compile: the type-1 and FidoNet networks whose nodelist is in
// their network directory, and CMP<n>.BAT in the main directory, which runs
// the board's compiler for one of them (RAVL.EXE for type 1, TOSSR.EXE for
// FidoNet), changes back to the main directory and deletes itself.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "server/core/BatchFile.h"

namespace net {

// A network whose nodelist can be compiled.
struct CompilableNetwork {
    QString number;  // the number field, trimmed
    QString type;    // the type field, trimmed
    QString name;    // trimmed
};

// The lines of NETWORKS.LST that qualify, in file order: type 1 or 4, its
// own NET.<n> and the settings file naming the directory (NET.<n> for type
// 1, NET.4 for type 4) in the data directory, a "netdir" in that file, and
// in that directory a file BBSLIST.??? (type 1) or <nodelist>.??? (type 4,
// nodelist field not empty); names match in any letter case. A file or
// folder of a network that is there but cannot be read leaves the network
// out and adds its report (naming the file and the reason) to `faults`.
QList<CompilableNetwork> compilableNetworks(const QStringList& networkLines, QStringList* faults = nullptr);

// The row of the pick list: name, " (", the normalised number, ")".
QString compileRow(const CompilableNetwork& network);

// The batch file's lines for network `number` (> 0) of type 1 or 4 at the
// moment given; nothing for any other type or number 0.
std::optional<jobs::BatchText> compileBatchLines(const QString& mainDir, int number, int type, const QDateTime& now);

// Board path of <main>\CMP<n>.BAT.
QString compileBatchPath(const QString& mainDir, int number);

enum class CompileStart { Started, Nothing, Failed };

// Writes CMP<n>.BAT for the network (number rounded from the number field)
// and starts it in a normal window without waiting for it. Nothing when the
// number is 0 or the type is neither 1 nor 4. Failed (with `error`, logged)
// when the file could not be written or started.
CompileStart startCompile(const CompilableNetwork& network, QString& error);

}  // namespace net
