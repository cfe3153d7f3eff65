#!/bin/bash
# Every append of the programs to a file goes through the one checked
# appender (plat::appendToFile, plat::posix::appendWhole), which checks the
# whole write, its flush and its close and cuts a failed append back: no
# source opens a file for appending by Qt's buffered files (whose last flush
# goes unchecked) or by the system's O_APPEND, but the appender's own code
# and the descriptors handed on whole: a redirection or screen file given to
# a program the interpreter or the platform starts, the pack's carrier,
# which appends a node's mail through descriptors it keeps open and checks,
# and a message base the system lets only grow, whose header and text files
# the append opens in append mode under the base's lock, its writes checked
# and taken back by the append's marker.
#
# Usage: appends-through-the-appender.sh <source tree>
set -euo pipefail
source "$(cd "$(dirname "$0")" && pwd)/program-sources.sh"
check_sources "$1" 'platform/posix/AtomicFile.cpp' \
    "Files appended to around the checked appender:" \
    "Every append of the programs goes through the checked appender (%d sources)." '
    # The appender'"'"'s Qt side (platform/AtomicFile.cpp: appendToFile, and
    # plat::openFile, which hands an append mode on to the one open) is its
    # own code too.
    push @why, "a buffered append of Qt" if $bare =~ /\bQ(?:IODevice|File|FileDevice)::Append\b/ && $file ne "platform/AtomicFile.cpp";
    push @why, "an append of the system" if $bare =~ /\bO_APPEND\b/
        && $file !~ m{^(?:standins/core/BatchLine\.cpp|platform/posix/Process\.cpp|msgbase/PackSafety\.cpp|msgbase/BaseStore\.cpp|msgbase/MessageBase\.cpp|platform/AtomicFile\.cpp)$};
'
