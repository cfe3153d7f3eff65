#!/bin/bash
# The check of reports of failed file operations itself: on a small tree it
# passes while every report goes through plat::fileFault (or carries a text
# that already names the file), and it names each report of a reason alone,
# of a "Cannot ..." text built by hand or of a host path told as it is put
# into the tree, and nothing else.
#
# Usage: file-faults-named-check.sh <file-faults-named.sh>
set -euo pipefail
source "$(dirname "$0")/injections.sh"
begin_check "$1"
clean() {  # clean <tree>: reports said the one way, and look-alikes
    local t="$1"
    mkdir -p "$t"/{platform,shared,msgbase,server/core,mailreader,cleaner,standins/core}
    # The formatter's own code builds the text.
    printf 'return what + QLatin1Char(\x27 \x27) + file + QStringLiteral(": ") + reason;\nQString systemReason(int e) { return QString::fromLocal8Bit(std::strerror(e)); }\n' \
        > "$t/platform/FileFault.cpp"
    printf 'error = plat::fileFault(QStringLiteral("Cannot write"), dosPath, f.errorString());\nlogFailure(plat::fileFault(QStringLiteral("Cannot read"), host, why));\n' \
        > "$t/shared/A.cpp"
    printf 'if (reason) *reason = systemReason(errno);\nconst QString why = f.errorString();\nerror = refused;\n' > "$t/msgbase/B.cpp"
    printf 'error_ = QString::fromLocal8Bit(std::strerror(errno_));\nui::information(this, kTitle, QStringLiteral("Cannot find the folder."));\n' \
        > "$t/server/core/C.cpp"
    printf '// error = f.errorString(); in a comment\n/* logFailure(sysError()); */\nreturn fail(ReadFault::Missing, QStringLiteral("File not found"));\n' \
        > "$t/cleaner/D.cpp"
    printf 'const QString s = QStringLiteral("error = f.errorString(); in a text");\n' > "$t/mailreader/E.h"
    printf 'const QString key = QStringLiteral("write ") + logHost;\nerror = QStringLiteral("The file ") + plat::boardPath(host) + QStringLiteral(" is gone");\nsaid = QStringLiteral(" Hostname: ") + hostName;\n' \
        > "$t/server/core/F.cpp"
}
clean "$tree/clean"
expect_clean "$check" "$tree/clean"
injected=('shared/I1.cpp:error = f.errorString();'
          'shared/I2.cpp:    error = mb::io::sysError();'
          'msgbase/I3.cpp:if (error) *error = QString::fromLocal8Bit(std::strerror(errno));'
          'msgbase/I4.cpp:logFailure(QStringLiteral("GetMessage"), f.errorString());'
          'server/core/I5.cpp:ErrorLog(QStringLiteral("PutUser"), ProgramVersion, kModule, sysError());'
          'server/core/I6.cpp:logError("BbsLog", QStringLiteral("Disk full"));'
          'mailreader/I7.cpp:ErrorLog(QStringLiteral("X"), ProgramVersion, kModFerro, QStringLiteral("Permission denied"));'
          'mailreader/I8.cpp:error = QStringLiteral("Cannot write ") + host + QStringLiteral(": ") + why;'
          'cleaner/I9.cpp:why = QStringLiteral("Cannot lock SPOOL.LCK: ") + why;'
          'standins/core/I10.cpp:logFailure.once(key, f.errorString());'
          'server/core/I11.cpp:error = QStringLiteral("Path not found: ") + p.error;'
          'msgbase/I12.cpp:error = plat::fileFault(QStringLiteral("Cannot read"), QFileInfo(f.append).fileName(), why);'
          'server/core/I13.cpp:return fail(owner, procedure, QStringLiteral("The file ") + host + QStringLiteral(" could not be created: ") + error);'
          'cleaner/I14.cpp:    error += QStringLiteral("; the temporary file %1 stays").arg(leftHost);')
clean "$tree/all"
expect_each_caught "$check" "$tree/all" "reports without their file" ':[0-9]*: ' "${injected[@]}"
echo "Every injected report without its file, or said another way, is caught."
