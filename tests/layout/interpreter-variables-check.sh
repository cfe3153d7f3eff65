#!/bin/bash
# The variable check itself: on a small tree it passes while the interpreter
# names its variables through the case-blind routines (and other programs
# do as they please), and it names each exact-name read or write put into
# the interpreter's sources, and nothing else.
#
# Usage: interpreter-variables-check.sh <interpreter-variables.sh>
set -euo pipefail
source "$(dirname "$0")/injections.sh"
begin_check "$1"
clean() {  # clean <tree>: the interpreter through the routines, look-alikes, other programs
    local t="$1"
    mkdir -p "$t"/{platform/posix,standins/core,standins/cmd,standins/netfoss,server}
    printf 'const char* v = std::getenv(name);\n::setenv(kept.c_str(), v, 1);\n::unsetenv(n.c_str());\n' \
        > "$t/platform/posix/Process.cpp"
    printf 'posix::environmentVariable(kRefusedLogVariable, log);\nposix::setEnvironmentVariable(name, value);\n' \
        > "$t/standins/core/A.cpp"
    printf 'for (const auto& [name, value] : posix::environmentMap())\n    say(io.out, name);\n' > "$t/standins/core/B.cpp"
    printf '// std::getenv("PATH") in a comment\nconst std::string s = "setenv(a, b) in a text";\nint myenviron = 0;\n' \
        > "$t/standins/cmd/C.cpp"
    printf 'const char* raw = std::getenv("ZELK_NETFOSS_FAIL");\n' > "$t/standins/netfoss/D.cpp"
    printf 'qputenv("PATH", x);\nconst char* v = getenv("HOME");\n' > "$t/server/E.cpp"
}
clean "$tree/clean"
expect_clean "$check" "$tree/clean"
injected=('standins/core/I1.cpp:const char* v = std::getenv(kBatchLineVariable);'
          'standins/core/I2.cpp:if (const char* v = getenv("PATH")) use(v);'
          'standins/core/I3.cpp:::setenv(name.c_str(), value.c_str(), 1);'
          'standins/core/I4.cpp:unsetenv(name.c_str());'
          'standins/core/I5.cpp:::putenv(entry);'
          'standins/cmd/I6.cpp:for (char** e = environ; *e; ++e) look(*e);'
          'standins/core/I7.cpp:const auto it = env.find(name); const auto env = posix::environmentMap().find(name);'
          'standins/core/I8.cpp:out += posix::environmentMap()[name];'
          'standins/cmd/I9.cpp:const char* v = ::secure_getenv("ZELK_REFUSED_LOG");')
clean "$tree/all"
expect_each_caught "$check" "$tree/all" "variables named by their exact case" ':[0-9]*: ' "${injected[@]}"
echo "Every injected exact-name use of a variable in the interpreter is caught."
