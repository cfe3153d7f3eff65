#!/bin/bash
# The existence check itself: on a small tree it passes while every question
# whether a path exists goes through the rule, and it names each question
# asked of Qt put into the tree, and nothing else.
#
# Usage: existence-through-the-rule-check.sh <existence-through-the-rule.sh>
set -euo pipefail
source "$(dirname "$0")/injections.sh"
begin_check "$1"
clean() {  # clean <tree>: questions asked through the rule, and look-alikes
    local t="$1"
    mkdir -p "$t"/{platform,shared,msgbase,server/forms,mailreader,cleaner,standins/core}
    # The rule's own code may ask the system.
    printf 'if (::stat(p, &st) != 0) return state;\nreturn QFileInfo::exists(p);\n' > "$t/platform/WholeFile.cpp"
    printf 'const plat::PathState s = plat::pathState(host);\nif (s.missing()) return {};\n' > "$t/shared/A.cpp"
    printf 'switch (boardFileState(dos, error)) {}\nif (!CheckFileExists(p)) return;\nif (!findFiles(p, found, error)) return;\n' > "$t/msgbase/B.cpp"
    mkdir -p "$t/shared" "$t/standins/wex"
    printf 'found = plat::dosFind(dosPattern.trimmed());\n' > "$t/shared/FileSearch.cpp"
    printf 'for (const QString& host : plat::dosFind(p)) toss(host);\n' > "$t/standins/wex/main.cpp"
    printf 'if (nodeExists(n)) return;\nbool exists() const { return there_; }\n' > "$t/server/forms/C.h"
    printf '// QFileInfo::exists(host) in a comment\n/* if (f.exists()) */\n' > "$t/cleaner/D.cpp"
    printf 'const QString s = QStringLiteral("QFile::exists( and fi.exists() in a text");\n' > "$t/mailreader/E.h"
}
clean "$tree/clean"
expect_clean "$check" "$tree/clean"
injected=('shared/I1.cpp:if (!QFileInfo::exists(host)) return {};'
          'shared/I2.cpp:if (QFile::exists(host)) read();'
          'server/forms/I3.cpp:const QFileInfo fi(host); if (!fi.exists()) return;'
          'server/forms/I4.cpp:if (!info->exists()) return false;'
          'mailreader/I5.cpp:if (QFileInfo(p).exists()) return;'
          'cleaner/I6.cpp:if (!QDir(dir).exists()) return;'
          'msgbase/I7.cpp:return QFile(host).exists();'
          'standins/core/I8.cpp:if (!QDir::exists(p)) return;'
          'server/forms/I9.cpp:for (const QString& host : plat::dosFind(pattern)) remove(host);'
          'cleaner/I10.cpp:if (plat::dosFind(dataFile(BoardDir::Fdx, QStringLiteral("*.FDX"))).isEmpty()) return;')
clean "$tree/all"
expect_each_caught "$check" "$tree/all" "existences asked of Qt" ':[0-9]*: ' "${injected[@]}"
echo "Every injected question asked of Qt whether a path exists is caught."
