#!/bin/bash
# Every open of the programs that writes a file, and every open of a file
# to read that could meet a channel, goes through the one open of the
# platform layer (plat::posix::openFile, plat::openFile and what stands on
# them: the atomic writer, the appender, the own-file makers, the message
# bases' descriptors): it waits for nothing (a channel or device at the
# name is refused at once, a folder too) and makes nothing where a link to
# nothing leads. No source outside that rule's own code opens a file by
# the system's call for writing, nor for reading without O_NONBLOCK (a
# folder's own open, O_DIRECTORY, is no file's), nor a C stream for
# writing, nor a QFile but through plat::openFile. The check reads each
# line of the programs' sources, comments left out, and names every line
# that does.
#
# Usage: opens-through-the-rule.sh <source tree>
set -euo pipefail
source "$(cd "$(dirname "$0")" && pwd)/program-sources.sh"
check_sources "$1" 'platform/posix/AtomicFile.cpp' \
    "Files opened around the one open:" \
    "Every open of the programs' files goes through the one open (%d sources)." '
    my $sys = $bare =~ /(?<![\w.>])::(?:open|open64|openat|openat2|creat|creat64)\s*\(|(?<![\w.>:])(?:open64|openat|openat2|creat|creat64)\s*\(/;
    my $writes = $bare =~ /\bO_(?:WRONLY|RDWR|APPEND|TRUNC|CREAT)\b/;
    push @why, "an open of the system that writes" if $sys && $writes;
    push @why, "an open of the system that may wait on a channel" if $sys && !$writes && $bare !~ /\bO_(?:NONBLOCK|DIRECTORY)\b/;
    push @why, "a C stream opened for writing" if $code =~ /\b(?:fopen|fopen64|freopen)\s*\([^;]*"[^"]*[wa+][^"]*"/;
    push @why, "a QFile opened outside plat::openFile" if $bare =~ /(?:\.|->)open\s*\(\s*(?:QIODevice|QFile|QFileDevice)::/;
'
