// RAVL.EXE: the board's DOS network program for type-1 networks (packets and
// the nodelist compile), run by the batch files the server writes. This
// stand-in notes that it was called (CallLog.h); with ZELK_RAVL_IMPORTS set
// (a host path) an import (`/IMPORT=<file>`) also appends there the bytes of
// the file it was given, followed by a line end, so that a test sees which
// packets were imported.
#include "platform/AtomicFile.h"
#include "platform/DosPath.h"
#include "platform/WholeFile.h"
#include "standins/common/CallLog.h"

int main(int argc, char** argv) {
    const int noted = standin::noteCall(argc, argv);
    const QString imports = qEnvironmentVariable("ZELK_RAVL_IMPORTS");
    if (imports.isEmpty()) return noted;
    for (const QString& arg : standin::qt::arguments(argc, argv)) {
        if (!arg.startsWith(QLatin1String("/IMPORT="), Qt::CaseInsensitive)) continue;
        const plat::ResolvedPath r = plat::resolveDosPath(arg.mid(8));
        QByteArray bytes;
        QString error, unwritten;
        if (!r.ok() || !plat::readWholeFile(r.host, bytes, error)) return 1;
        if (!plat::appendToFile(imports, bytes + '\n', unwritten)) return 1;
    }
    return noted;
}
