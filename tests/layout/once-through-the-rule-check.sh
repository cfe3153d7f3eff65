#!/bin/bash
# The check of the once rule itself: on a small tree it passes while every
# repeating failure goes through tellOnce / tellFileOnce (and the rule's own
# file calls what it is made of), and it names each call of ErrorLogOnce or
# faultMended put into the tree elsewhere, and nothing else.
#
# Usage: once-through-the-rule-check.sh <once-through-the-rule.sh>
set -euo pipefail
source "$(dirname "$0")/injections.sh"
begin_check "$1"
clean() {  # clean <tree>: the rule used, and look-alikes
    local t="$1"
    mkdir -p "$t"/{platform,shared,msgbase,server/core,mailreader,cleaner,standins/core}
    printf 'bool ErrorLogOnce(const QString& key, const QString& procedure);\nvoid faultMended(const QString& key);\n' \
        > "$t/shared/FaultOnce.h"
    printf 'bool tellOnce(bool ok, const QString& key) {\n    if (ok) { faultMended(key); return false; }\n    return ErrorLogOnce(key, p);\n}\n' \
        > "$t/shared/FaultOnce.cpp"
    printf 'tellFileOnce(ok, QStringLiteral("read"), file, QStringLiteral("GetNode"), kModule, error);\n' > "$t/shared/A.cpp"
    printf 'if (tellOnce(purged, key, QStringLiteral("PurgeNode"), kModule, error)) DebugText(x);\n' > "$t/server/core/B.cpp"
    printf '// ErrorLogOnce(key, p) in a comment\n/* faultMended(key); */\n' > "$t/cleaner/C.cpp"
    printf 'const QString s = QStringLiteral("faultMended(key) in a text");\nErrorLog(p, v, m, d);\n' > "$t/mailreader/D.h"
}
clean "$tree/clean"
expect_clean "$check" "$tree/clean"
injected=('shared/I1.cpp:    ErrorLogOnce(key, QStringLiteral("ReadFileApi"), ProgramVersion, kModule, error);'
          'server/core/I2.cpp:if (faultsTold()) faultMended(key);'
          'mailreader/I3.cpp:else ::ErrorLogOnce (told, p, v, m, d);'
          'cleaner/I4.cpp:faultMended(QStringLiteral("look at ") + host);'
          'platform/I5.h:inline void mend() { faultMended(k); }')
clean "$tree/all"
expect_each_caught "$check" "$tree/all" "failures told once by hand" ':[0-9]*: ' "${injected[@]}"
echo "Every failure told once by hand is caught."
