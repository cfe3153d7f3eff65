#!/bin/bash
# Every write of the interpreter's commands goes through its one writer
# (BatchInterpreter::put), which tells a reader that has gone (no failure of
# the command) from a write that failed (a full disk: said in Windows' words,
# level 1, the redirect's file put back): in the interpreter's sources
# (standins/core, standins/cmd) no line writes by the plain writer
# (writeAll) or the system's write but the writer's own, Io.cpp (Io.h
# declares it) and put's one line. A file the commands make is written by the platform's checked
# writers (replaceFile, appendWhole, writeFull), which are not looked at.
#
# Usage: interpreter-writes.sh <source tree>
set -euo pipefail
source "$(cd "$(dirname "$0")" && pwd)/program-sources.sh"
check_sources "$1" 'standins/core/Io.cpp' \
    "Output of the interpreter's commands written around its writer (put):" \
    "Every write of the interpreter's commands goes through its writer (%d sources read)." '
    if ($file =~ m{^standins/(?:core|cmd)/} && $file ne "standins/core/Io.h") {
        my $writer = $file eq "standins/core/Batch.cpp" && $bare =~ /^\s*if \(writeAll\(fd, bytes\)\) return true;\s*$/;
        push @why, "a write around the interpreter'"'"'s writer"
            if !$writer && ($bare =~ /\bwriteAll\s*\(/ || $bare =~ /(?:^|[^\w.>:])::write\s*\(/ || $bare =~ /(?<![\w:.>])write\s*\(\s*(?:io\.|fd|1\b|2\b)/);
    }
'
