#!/bin/bash
# The program door check itself: on a small tree it passes while the
# interpreter asks its table before each look-up and start (and other
# programs do as they please), and it names each look-up or start put into
# the interpreter's sources without it, and nothing else.
#
# Usage: interpreter-program-door-check.sh <interpreter-program-door.sh>
set -euo pipefail
source "$(dirname "$0")/injections.sh"
begin_check "$1"
clean() {  # clean <tree>: the interpreter through its door, look-alikes, other programs
    local t="$1"
    mkdir -p "$t"/{platform/posix,standins/core,standins/cmd,standins/netfoss,server}
    printf 'std::string found = findProgram(first);\nconst Started p = startProcess(o);\n' \
        > "$t/platform/posix/Process.cpp"
    printf 'return CommandTable::isOwnName(name) ? std::string() : posix::findProgram(name);\n' > "$t/standins/core/A.cpp"
    printf 'const posix::Started p = CommandTable::isOwnName(n) ? posix::Started{} : posix::startProcess(o);\n' \
        > "$t/standins/core/B.cpp"
    printf '// posix::findProgram(name) in a comment\nconst std::string s = "startProcess(o) in a text";\n' \
        > "$t/standins/cmd/C.cpp"
    printf 'const std::string p = plat::posix::findProgram("NETCOM.EXE");\n' > "$t/standins/netfoss/D.cpp"
    printf 'const QString p = plat::findProgram(name);\nplat::startProcess(o);\n' > "$t/server/E.cpp"
}
clean "$tree/clean"
expect_clean "$check" "$tree/clean"
injected=('standins/core/I1.cpp:std::string host = posix::findProgram(unquote(first));'
          'standins/core/I2.cpp:if (!posix::findProgram(inside).empty()) return line;'
          'standins/core/I3.cpp:const posix::Started p = posix::startProcess(o);'
          'standins/cmd/I4.cpp:plat::posix::startProcess(options);'
          'standins/core/I5.cpp:const bool own = isOwn(name); host = findProgram (name);')
clean "$tree/all"
expect_each_caught "$check" "$tree/all" "programs reached around the table" ':[0-9]*: ' "${injected[@]}"
echo "Every injected look-up or start around the table of the interpreter's own names is caught."
