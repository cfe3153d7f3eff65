#!/bin/bash
# The one-open check itself: on a small tree it passes while every open goes
# through the rule, and it names each way around it put into the tree, and
# nothing else.
#
# Usage: opens-through-the-rule-check.sh <opens-through-the-rule.sh>
set -euo pipefail
source "$(dirname "$0")/injections.sh"
begin_check "$1"
clean() {  # clean <tree>: opens as the rule allows, and look-alikes
    local t="$1"
    mkdir -p "$t"/{platform/posix,shared,cleaner,standins/core,msgbase,server/core}
    # The rule's own code may call the system.
    printf 'const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);\nint fd = ::open(p, O_RDONLY);\n' \
        > "$t/platform/posix/AtomicFile.cpp"
    printf 'const int fd = plat::openFile(host, O_WRONLY);\nio::Fd fd(f.dat, O_RDWR);\n' > "$t/shared/A.cpp"
    printf 'if (!plat::openFile(f, QIODevice::ReadOnly, &why)) return;\nFILE* f = std::fopen(path, "re");\n' > "$t/msgbase/B.cpp"
    printf 'fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);\n' > "$t/platform/C.cpp"
    printf 'fd_ = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);\nconst int fd = posix::openNullDevice(O_WRONLY);\n' > "$t/server/core/D.cpp"
    printf '// ::open(p, O_WRONLY) in a comment\nconst QString s = QStringLiteral("::open(p, O_RDWR)");\nbool open(QString& why);\nif (!w.open()) return;\n' \
        > "$t/cleaner/E.cpp"
}
clean "$tree/clean"
expect_clean "$check" "$tree/clean"
injected=('shared/I1.cpp:const int fd = ::open(QFile::encodeName(host).constData(), O_WRONLY | O_CLOEXEC);'
          'msgbase/I2.cpp:io::Fd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));'
          'msgbase/I3.cpp:fd = ::open(p, O_RDONLY | O_CLOEXEC);'
          'server/core/I4.cpp:const int fd = openat(dirfd, name, O_WRONLY | O_APPEND);'
          'server/core/I5.cpp:int fd = ::creat(p, 0644);'
          'cleaner/I6.cpp:FILE* f = std::fopen(p, "ab");'
          'cleaner/I7.cpp:if (!f.open(QIODevice::ReadOnly)) return;'
          'standins/core/I8.cpp:if (!file_.isOpen() && !file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return true;'
          'platform/I9.cpp:const int fd = ::open(p.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);'
          'platform/posix/I10.cpp:stdFds[0] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);')
clean "$tree/all"
expect_each_caught "$check" "$tree/all" "opens around the rule" ':[0-9]*: ' "${injected[@]}"
echo "Every injected way around the one open is caught."
