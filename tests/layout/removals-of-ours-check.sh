#!/bin/bash
# The check of removals of ours itself: on a small tree it passes while every
# temporary is told by our mark and every removal by a wildcard says which
# files are ours, and it names each way around that put into the tree, and
# nothing else.
#
# Usage: removals-of-ours-check.sh <removals-of-ours.sh>
set -euo pipefail
source "$(dirname "$0")/injections.sh"
begin_check "$1"
clean() {  # clean <tree>: removals as the rule wants them, and look-alikes
    local t="$1"
    mkdir -p "$t"/{platform,shared,cleaner,server/core}
    printf 'if (plat::isOwnTemporary(entry, day)) plat::removeFile(host, error);\n' > "$t/cleaner/A.cpp"
    printf 'ok = removeMatching(dataFile(BoardDir::Main, p), error, [](const QString& n) { return ours(n); });\n' \
        > "$t/server/core/B.cpp"
    printf 'bool removeMatching(const QString& dosPattern, QString& error,\n                    const Ours& ours = {});\n' \
        > "$t/shared/C.h"
    printf '// "^BBS\\\\.LOG\\\\.[A-Za-z0-9]{6}$" in a comment; removeMatching(p, error) too\n' > "$t/shared/D.cpp"
    printf 'static const QRegularExpression date(QStringLiteral("^[0-9]{6}$"));\n' > "$t/platform/E.cpp"
    printf 'if (!removeMatching(trg, error, sysopsOrder)) return false;\n' > "$t/server/core/F.cpp"
}
clean "$tree/clean"
expect_clean "$check" "$tree/clean"
injected=('cleaner/I1.cpp:const QRegularExpression t(QStringLiteral("^(?:%1)\\.[A-Za-z0-9]{6}$").arg(names));'
          'cleaner/I2.cpp:static const QRegularExpression t("\\.[a-zA-Z0-9]{6}$");'
          'shared/I3.cpp:if (!removeMatching(dataFile(BoardDir::Temp, QStringLiteral("*.TMP")), error)) return;'
          'server/core/I4.cpp:    if (!removeMatching(p, error)) {'
          'server/core/I5.cpp:const std::regex t("[[:alnum:]]{6}$");')
clean "$tree/all"
expect_each_caught "$check" "$tree/all" "temporaries told by their name's form" ':[0-9]*: ' "${injected[@]}"
echo "Every injected removal by a name's form is caught."
