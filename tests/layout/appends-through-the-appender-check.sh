#!/bin/bash
# The append check itself: on a small tree it passes while every append goes
# through the checked appender, and it names each way around it put into the
# tree, and nothing else.
#
# Usage: appends-through-the-appender-check.sh <appends-through-the-appender.sh>
set -euo pipefail
source "$(dirname "$0")/injections.sh"
begin_check "$1"
clean() {  # clean <tree>: files that append as the rule allows, and look-alikes
    local t="$1"
    mkdir -p "$t"/{platform/posix,shared,cleaner,standins/core,msgbase}
    printf 'const int fd = openFile(path, O_WRONLY | O_APPEND | O_CLOEXEC);\n' > "$t/platform/posix/AtomicFile.cpp"
    printf 'if (!plat::appendToFile(host, bytes, error)) return false;\n' > "$t/shared/A.cpp"
    printf 'posix::appendWhole(log, toLatin1(report));\n' > "$t/standins/core/B.cpp"
    printf 'return posix::openFile(host, O_WRONLY | (r.append ? O_APPEND : O_TRUNC));\n' > "$t/standins/core/BatchLine.cpp"
    printf 'binAppend_ = ::open(bin, O_WRONLY | O_APPEND);\n' > "$t/msgbase/PackSafety.cpp"
    printf '// QIODevice::Append in a comment, O_APPEND too\nconst QString s = QStringLiteral("O_APPEND");\nlist.append(x);\n' \
        > "$t/cleaner/C.cpp"
}
clean "$tree/clean"
expect_clean "$check" "$tree/clean"
injected=('shared/I1.cpp:if (!plat::openFile(f, QIODevice::WriteOnly | QIODevice::Append)) return;'
          'shared/I2.cpp:f.open(QFile::Append);'
          'cleaner/I3.cpp:const int fd = plat::openFile(host, O_WRONLY | O_APPEND | O_CREAT);'
          'standins/core/I4.cpp:const int fd = posix::openFile(log, O_WRONLY | O_CREAT | O_APPEND);'
          'msgbase/I5.cpp:fd = ::open(p, O_APPEND | O_WRONLY);'
          'platform/I6.cpp:QFile f(p); f.open(QIODevice::Append | QIODevice::Unbuffered);')
clean "$tree/all"
expect_each_caught "$check" "$tree/all" "appends around the appender" ':[0-9]*: ' "${injected[@]}"
echo "Every injected way around the checked appender is caught."
