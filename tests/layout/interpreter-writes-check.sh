#!/bin/bash
# The interpreter writes check itself: on a small tree it passes while the
# commands write through put (and the writer and other programs write as
# they do), and it names each write put into the interpreter's sources
# around it, and nothing else.
#
# Usage: interpreter-writes-check.sh <interpreter-writes.sh>
set -euo pipefail
source "$(dirname "$0")/injections.sh"
begin_check "$1"
clean() {  # clean <tree>: the commands through put, the writer itself, other programs
    local t="$1"
    mkdir -p "$t"/{standins/core,standins/cmd,standins/netfoss,server}
    printf 'bool writeAll(int fd, std::string_view data) {\n    const ssize_t n = ::write(fd, p, left);\n' \
        > "$t/standins/core/Io.cpp"
    printf 'bool writeAll(int fd, std::string_view data);\n' > "$t/standins/core/Io.h"
    printf 'bool BatchInterpreter::put(int fd, std::string_view bytes) const {\n    if (writeAll(fd, bytes)) return true;\n' \
        > "$t/standins/core/Batch.cpp"
    printf 'put(io.out, bytes);\nsay(io.err, "writeAll(fd, x) in a text");\n// writeAll(io.out, bytes) in a comment\n' \
        > "$t/standins/core/A.cpp"
    printf 'bool ok = posix::writeFull(fd, bytes.data(), bytes.size());\n' > "$t/standins/core/B.cpp"
    printf 'standin::writeAll(1, reply);\n' > "$t/standins/netfoss/C.cpp"
    printf 'file.write(bytes);\n' > "$t/server/D.cpp"
}
clean "$tree/clean"
expect_clean "$check" "$tree/clean"
injected=('standins/core/I1.cpp:writeAll(io.out, bytes);'
          'standins/core/I2.cpp:if (!writeAll(fd, out)) return;'
          'standins/core/I3.cpp:::write(io.out, text.data(), text.size());'
          'standins/cmd/I4.cpp:standin::writeAll(1, line);'
          'standins/core/I5.cpp:const ssize_t n = write(fd, buf, len);')
clean "$tree/all"
expect_each_caught "$check" "$tree/all" "writes around the interpreter's writer" ':[0-9]*: ' "${injected[@]}"
echo "Every injected write around the interpreter's writer is caught."
