#!/bin/bash
# The creation-rule check itself: on a small tree it passes while every file
# is made through the rule, and it names each way around the rule put into
# the tree, and nothing else.
#
# Usage: creating-opens-check.sh <creating-opens.sh>
set -euo pipefail
source "$(dirname "$0")/injections.sh"
begin_check "$1"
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
    # Names of ours made by the rule; a board's data file and a lock beside them.
    printf '%s\n' 'const QString t = plat::temporaryPath(host, u"JOB"_s);' \
        'io::Fd fd(plat::posix::makeOwnFile(native(t).toStdString()));' \
        'io::Fd sd(plat::posix::openOwnFile(native(f_.savedDat).toStdString()));' \
        'if (!plat::writeFileAtomic(t, bytes, error, plat::ownFile())) return false;' \
        'fd_ = openFile(windowRegistryDir(true) + "/lock", O_RDWR | O_CREAT | O_NOFOLLOW);' \
        'o.fd = posix::openFile(host, O_WRONLY | O_APPEND | (r.append ? O_APPEND : 0));' > "$t/server/core/J.cpp"
    # The same word in the next file names no file of ours.
    printf 'io::Fd t(base, O_RDWR | O_CREAT);\nif (!plat::appendToFile(t, line, error)) return;\n' > "$t/server/core/K.cpp"
}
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
          'server/core/I29.cpp:QFile f(plat::temporaryPath(host, u"JOB"_s)); plat::openFile(f, QIODevice::WriteOnly);'
          'msgbase/I30.cpp:io::Fd sd(f_.savedDat, O_RDWR | O_CREAT), sb(f_.savedBin, O_RDWR | O_CREAT);'
          'msgbase/I31.cpp:const int fd = plat::posix::openFile(native(f.newDat).toStdString(), O_WRONLY | O_CREAT);'
          'server/core/I32.cpp:if (!plat::writeFileAtomic(plat::temporaryPath(host, u"SWP"_s), bytes, error)) return false;'
          'platform/posix/I33.cpp:const int fd = openFile(screenFile(window), O_WRONLY | O_CREAT | O_APPEND);'
          'platform/posix/I34.cpp:fd_ = openFile(windowRegistryDir(true) + "/lock", O_RDWR | O_CREAT);'
          'shared/I35.cpp:plat::appendToFile(host + QStringLiteral(".~zk32~LOG"), line, error);'
          'mailreader/I36.cpp:if (!plat::openFile(copy, QIODevice::Append)) return; QFile copy(plat::ownCopyMark(to));')
clean "$tree/all"
expect_each_caught "$check" "$tree/all" "files made around the rule" ':[0-9]*: ' "${injected[@]}"
# A name of ours given on one line and opened on a later one, through a
# variable or a file object: the open's line is named, and nothing else.
carried=('server/forms/L1.cpp:3:const QString hostT = plat::temporaryPath(hostA, u"SWP"_s);
QFile t(hostT);
const bool ok = plat::openFile(t, QIODevice::WriteOnly | QIODevice::Truncate) && t.flush();'
         'platform/posix/L2.cpp:2:const std::string scr = screenFile(window);
const int fd = openFile(scr, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC);'
         'shared/L3.cpp:2:const QString mark = plat::ownCopyMark(to);
if (!plat::writeFileAtomic(mark, bytes, error)) return false;')
for one in "${carried[@]}"; do
    file="${one%%:*}" rest="${one#*:}"
    line="${rest%%:*}"
    clean "$tree/carried"
    mkdir -p "$(dirname "$tree/carried/$file")"
    printf '%s\n' "${rest#*:}" > "$tree/carried/$file"
    if report=$(bash "$check" "$tree/carried"); then
        echo "a name of ours opened on a later line passes: $file"
        exit 1
    fi
    if [[ "$report" != *"$file:$line: "* ]] || [ "$(grep -c -- ':[0-9]*: ' <<<"$report")" -ne 1 ]; then
        echo "not named at its open's line alone ($file:$line):"
        printf '%s\n' "$report"
        exit 1
    fi
    rm -rf "$tree/carried"
done
echo "Every injected way around the creation rule is caught."
