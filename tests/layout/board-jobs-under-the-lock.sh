#!/bin/bash
# A job that changes the board's files is the board's, not the session's:
# it runs under the board's job lock (mb::BoardJobLock, <db>\SENDMAIL.LCK),
# whoever started it, so that two never run beside each other. The check
# names every line of the programs' sources, comments left out, that starts
# such a job in a function that has not taken that lock before it (Mopper's
# daily run and clean, the writing of a send's record, the finish of a send
# cut short by one that says it holds the lock), and every line that names
# the lock's file by hand instead of going through the rule. The rule's own
# files (msgbase/SendJob.cpp, msgbase/SendAllJob.cpp) are where the sends'
# jobs are written and finished under the lock taken by their callers.
#
# Usage: board-jobs-under-the-lock.sh <source tree>
set -euo pipefail
source "$(cd "$(dirname "$0")" && pwd)/program-sources.sh"
check_sources "$1" 'msgbase/SendJob.cpp' \
    "Board jobs started around the board's job lock:" \
    "Every board job runs under the board's job lock (%d sources)." '
    BEGIN { $last = ""; }
    if ($file ne $last) { $last = $file; $var = ""; $locked = 0; }
    # A function ends at a brace in the first column.
    if ($code =~ /^\}/) { $var = ""; $locked = 0; }
    $var = $1 if $bare =~ /\bBoardJobLock\s+(\w+)\s*[;({]/;
    $locked = 1 if $var ne "" && $bare =~ /\b\Q$var\E\s*\.\s*take\s*\(/;
    my $jobs = qr/(?:RunDailyMaint|CleanDatabases|writeSendJob|writeSendAll)/;
    my $declared = $bare =~ /^\s*(?:static\s+|inline\s+)?(?:void|bool|int)\s+(?:\w+::)*$jobs\s*\(/;
    if ($file ne "msgbase/SendAllJob.cpp" && !$locked && !$declared &&
        ($bare =~ /(?<![\w.>])(?:\w+::)*$jobs\s*\(/ || $bare =~ /\bfinishPendingSend\s*\(\s*true\s*\)/)) {
        push @why, "board job started without the board'"'"'s job lock";
    }
    push @why, "the board'"'"'s job lock named by hand" if $code =~ /SENDMAIL\.LCK/i;
'
