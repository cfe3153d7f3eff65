#!/bin/bash
# The removal check itself: on a small tree it passes while every removal and
# rename goes through the rule, and it names each way around the rule put
# into the tree, and nothing else.
#
# Usage: removals-through-the-rule-check.sh <removals-through-the-rule.sh>
set -euo pipefail
source "$(dirname "$0")/injections.sh"
begin_check "$1"
clean() {  # clean <tree>: files that remove and rename as the rule allows, and look-alikes
    local t="$1"
    mkdir -p "$t"/{platform/posix,shared,msgbase,server/forms,mailreader,cleaner,standins/core}
    # The rule's own code may call the system.
    printf 'if (::unlink(path.c_str()) == 0) return true;\nif (::rename(tmp.c_str(), target.c_str()) != 0) return false;\n' \
        > "$t/platform/posix/AtomicFile.cpp"
    printf 'if (!plat::removeFile(host, why)) return false;\nreturn plat::renameFile(from, to, error);\n' > "$t/shared/A.cpp"
    printf 'if (!plat::posix::removeFile(native(f).toStdString(), why)) return;\nposix::renameFile(a, b, why);\n' \
        > "$t/msgbase/B.cpp"
    printf 'bool remove(int index, StoreError& error) override;\nreturn files_.remove(index + 1, error.description);\n' \
        > "$t/server/forms/C.h"
    printf 't.remove(QLatin1Char(\x27,\x27));\nnodeWatches_.remove(n);\nname.remove(0, 2);\n' > "$t/mailreader/D.cpp"
    printf 's.erase(std::remove(s.begin(), s.end(), \x27"\x27), s.end());\nenv.remove("ZELK_WINDOW");\n' > "$t/standins/core/E.cpp"
    printf '// QFile::remove(host); ::unlink(p) in a comment\n/* std::rename(a, b);\n   f.remove(); */\nbool renameAll(QString& why);\n' \
        > "$t/cleaner/F.cpp"
    printf 'const QString s = QStringLiteral("unlink( and f.remove() in a text");\n' > "$t/shared/G.h"
}
clean "$tree/clean"
expect_clean "$check" "$tree/clean"
# Every way around the rule goes into one tree, each into a file of its own:
# the check fails on that tree, and its report names each file.
injected=('shared/I1.cpp:if (!QFile::remove(host)) return;'
          'shared/I2.cpp:if (QFile(host).remove()) return;'
          'server/forms/I3.cpp:QFile f(host); if (!f.remove()) return false;'
          'server/forms/I4.cpp:if (!file->remove()) return false;'
          'server/forms/I5.cpp:if (!f.rename(to)) return false;'
          'server/forms/I6.cpp:QFile::rename(from, to);'
          'server/forms/I7.cpp:QDir(dir).remove(name);'
          'server/forms/I8.cpp:QDir().rmdir(path);'
          'server/forms/I9.cpp:QDir(path).removeRecursively();'
          'mailreader/I10.cpp:QFile::moveToTrash(host);'
          'mailreader/I11.cpp:::unlink(p.c_str());'
          'mailreader/I12.cpp:if (unlink(path) != 0) return;'
          'cleaner/I13.cpp:if (std::rename(a, b) != 0) return false;'
          'cleaner/I14.cpp:::rename(a, b);'
          'cleaner/I15.cpp:std::remove(path.c_str());'
          'platform/posix/I16.cpp:::unlinkat(dirfd, name, 0);'
          'platform/posix/I17.cpp:::renameat(dirfd, a, dirfd, b);'
          'platform/I18.cpp:::rmdir(dir.c_str());'
          'msgbase/I19.cpp:std::filesystem::remove(p);'
          'msgbase/I20.cpp:fs::rename(a, b);'
          'standins/core/I21.cpp:std::filesystem::remove_all(p);'
          'standins/core/I22.cpp:    if (::unlink(p) != 0) return; // not plat::removeFile(p) as it says')
clean "$tree/all"
expect_each_caught "$check" "$tree/all" "files removed around the rule" ':[0-9]*: ' "${injected[@]}"
echo "Every injected way around the rule of removals and renames is caught."
