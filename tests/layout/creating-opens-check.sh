#!/bin/bash
# The creation-rule check itself: on a small tree it passes while every file
# is made through the rule, and it names each way around the rule put into
# the tree, and nothing else.
#
# Usage: creating-opens-check.sh <creating-opens.sh>
set -euo pipefail
check="$1"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
clean() {  # clean <tree>: files that make, open and read as the rule allows
    local t="$1"
    mkdir -p "$t"/{platform/posix,shared,msgbase,server/core,mailreader,cleaner,standins/core}
    # The rule's own code may call the system.
    printf 'int fd = ::open(p, O_RDWR | O_CREAT, 0666);\nfd = ::mkostemp(t, O_CLOEXEC);\n::mkdir(d, 0777);\n' \
        > "$t/platform/posix/AtomicFile.cpp"
    printf 'const int fd = plat::openFile(host, O_WRONLY | O_APPEND | O_CREAT);\n' > "$t/shared/A.cpp"
    printf 'if (!plat::openFile(f, QIODevice::WriteOnly | QIODevice::Append)) return;\n' > "$t/shared/B.cpp"
    printf 'Fd fd(host, O_RDWR | O_CREAT);\nio::Fd sd(saveDat_, O_RDWR | O_CREAT), sb(saveBin_, O_RDWR | O_CREAT);\n' > "$t/msgbase/C.cpp"
    printf 'const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);\nif (!f.open(QIODevice::ReadOnly)) return;\n' > "$t/server/core/D.cpp"
    printf 'FILE* f = std::fopen(path, "re");\nreturn posix::openFile(host, O_WRONLY | O_CREAT | O_CLOEXEC | (r.append ? O_APPEND : O_TRUNC));\n' \
        > "$t/standins/core/E.cpp"
    printf 'if (!plat::makeFolder(folderHost)) return;\nif (plat::copyToNewFile(source, target, why)) return;\n' > "$t/mailreader/F.cpp"
    printf '// QSaveFile out(host); ::open(p, O_CREAT) in a comment\n/* QFile::copy(a, b);\n   std::ofstream o(p); */\nbool open(QString& why) {\n' \
        > "$t/cleaner/G.cpp"
    printf 'const QString s = QStringLiteral("mkdir( and O_CREAT in a text");\nfor (QWidget* w : inputs()) link(w);\n' > "$t/server/core/H.h"
}
source "$(dirname "$0")/injections.sh"
clean "$tree/clean"
expect_clean "$check" "$tree/clean"
# Every way around the rule goes into one tree, each into a file of its own:
# the check fails on that tree, and its report names each file.
injected=('shared/I1.cpp:QSaveFile out(host);'
          'shared/I2.cpp:QTemporaryFile t(dir + "/x");'
          'shared/I3.cpp:QLockFile lock(p);'
          'server/core/I4.cpp:std::ofstream out(path);'
          'server/core/I5.cpp:std::fstream io(path, std::ios::out);'
          'mailreader/I6.cpp:FILE* f = std::fopen(p, "w");'
          'mailreader/I7.cpp:FILE* f = fopen(p, "ab");'
          'cleaner/I8.cpp:FILE* f = freopen(p, "r+", stdout);'
          'cleaner/I9.cpp:const int fd = ::open(p, O_WRONLY | O_CREAT | O_TRUNC, 0644);'
          'standins/core/I10.cpp:const int flags = O_WRONLY | O_CREAT;'
          'standins/core/I11.cpp:return ::open(host.c_str(), flags, 0644);'
          'msgbase/I12.cpp:int fd = ::creat(p, 0644);'
          'msgbase/I13.cpp:int fd = mkstemp(name);'
          'msgbase/I14.cpp:int fd = ::mkostemp(name, O_CLOEXEC);'
          'platform/I15.cpp:::mkfifo(fifo.c_str(), 0600);'
          'platform/I16.cpp:FILE* t = std::tmpfile();'
          'server/core/I17.cpp:if (!f.open(QIODevice::WriteOnly)) return;'
          'server/core/I18.cpp:const bool ok = t.open(QIODevice::ReadWrite | QIODevice::Truncate);'
          'server/core/I19.cpp:if (!log->open(QFile::Append)) return;'
          'mailreader/I20.cpp:if (QFile::copy(source, target)) return;'
          'mailreader/I21.cpp:std::filesystem::copy_file(a, b);'
          'server/core/I22.cpp:if (!QDir().mkpath(host)) return;'
          'server/core/I23.cpp:if (!QDir().mkdir(p.host)) return;'
          'platform/posix/I24.cpp:::mkdir(dir.c_str(), 0777);'
          'platform/posix/I25.cpp:int fd = ::openat(dirfd, name, O_TMPFILE | O_WRONLY, 0600);'
          'shared/I26.cpp:    int fd = ::open(p, O_RDWR | O_CREAT); // not plat::openFile(p) as it says'
          'msgbase/I27.cpp:const int fd = plat::posix::openFile(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);'
          'msgbase/I28.cpp:io::Fd fd(plat::temporaryPath(host, QStringLiteral("JOB")), O_WRONLY);'
          'server/core/I29.cpp:QFile f(plat::temporaryPath(host, u"JOB"_s)); plat::openFile(f, QIODevice::WriteOnly);')
clean "$tree/all"
expect_each_caught "$check" "$tree/all" "files made around the rule" ':[0-9]*: ' "${injected[@]}"
echo "Every injected way around the creation rule is caught."
