#!/bin/bash
# A program with windows never waits for another program's lock in one
# blocking call: every lock is taken through plat::LockFile, whose waits run
# in steps of the window's events while the program's window wait
# (plat::LockWait, shared/ui/WindowLockWait.h) stands, its title saying what
# it waits for. The check names every line of the programs' sources,
# comments left out, that
# - takes a flock by hand outside the lock's rule (platform/SingleInstance.cpp);
#   the two holds below it that never wait on another program are known by
#   name: a temporary's hold by its maker (platform/posix/AtomicFile.cpp) and
#   the window registry's hold for one read or write (platform/posix/Windows.cpp);
# - tries a lock without waiting again and again in a loop of its own (a wait
#   by hand, which says nothing of what it waits for): a bounded wait is
#   lockWithin's or openExclusiveWithin's;
# - pauses in a loop (a wait by hand for another program's lock or mark,
#   which holds the window's events up or steps them without saying what
#   it waits for): such a wait pauses through plat::HolderWait, which steps
#   the window's wait and names the file and who holds it. Known by name:
#   the waits for a process's end (platform/posix/Process.cpp), the moment
#   an append gives a text of the board's under way (awaitMessageUnderWay
#   in msgbase/PackSafety.cpp), and the stand-ins of the board's programs;
# - waits for a running maker's hold on a file of a known name in one
#   blocking call (platform/posix/AtomicFile.cpp): that wait is the one the
#   lock's rule sets (setHeldFileWait); only the hold of a file just made
#   (makeHeldTemporary) is taken so;
# - steps the events as a wait of its own (processEvents given a time,
#   WaitForMoreEvents);
# - steps the events in a loop that looks at another program's hold of a
#   base or lock (a pack's busy bases, a lock's holder);
# and each program with windows whose start no longer stands its window wait
# up: ZELK32's console (server/console/ConsoleInstall.cpp), Ferro's start
# (mailreader/FerroStartup.cpp), Mopper's run with its window
# (cleaner/Startup.cpp).
#
# Usage: lock-waits-through-the-window.sh <source tree>
set -euo pipefail
source "$(cd "$(dirname "$0")" && pwd)/program-sources.sh"
check_sources "$1" 'platform/SingleInstance.cpp' \
    "Locks waited for around the window's wait:" \
    "Every lock a window's thread waits for is waited for in steps of its events (%d sources)." '
    BEGIN {
        $last = "";
        %stands = ("server/console/ConsoleInstall.cpp" => qr/\bui::WindowLockWait\b/,
                   "mailreader/FerroStartup.cpp" => qr/\bWindowLockWait\s+\w+/,
                   "cleaner/Startup.cpp" => qr/->\s*lockWaitStep\s*\(/);
        %found = ();
    }
    if ($file ne $last) { $last = $file; $loop = 0; $anyLoop = 0; $func = ""; $events = 0; $holds = 0; }
    # A function ends at a brace in the first column, and begins at a line
    # in the first column that names it.
    if ($code =~ /^\}/) { $loop = 0; $anyLoop = 0; $events = 0; $holds = 0; }
    $func = $1 if $code =~ /^[A-Za-z_][\w:<>,*& ]*?\b(\w+)\s*\(/;
    # A retry is a loop without an end of its own; a pause or a look again
    # is in any loop.
    $loop = 1 if $bare =~ /\bfor\s*\(\s*;\s*;\s*\)|\bwhile\s*\(|\bdo\s*\{/;
    $anyLoop = 1 if $loop || $bare =~ /\bfor\s*\(/;
    $found{$file} = 1 if exists $stands{$file} && $bare =~ $stands{$file};
    if ($bare =~ /(?<![\w.])(?:::)?flock\s*\(/ &&
        $file !~ m{^platform/posix/(?:AtomicFile|Windows)\.cpp$}) {
        push @why, "a flock taken by hand, outside plat::LockFile and the window'"'"'s wait";
    }
    if ($anyLoop && $bare =~ /\b(?:msleep|usleep|nanosleep|sleep_for|sleep_until)\s*\(|\bQThread::sleep\s*\(|(?<![\w.>])::sleep\s*\(/ &&
        $file !~ m{^(?:standins/|platform/posix/Process\.cpp$)} &&
        !($file eq "msgbase/PackSafety.cpp" && $func eq "awaitMessageUnderWay")) {
        push @why, "a pause in a loop: a wait for another program pauses through plat::HolderWait";
    }
    if ($file eq "platform/posix/AtomicFile.cpp" && $bare =~ /\bholdExclusive\s*\([^,()]*,\s*true\s*\)/ &&
        $bare !~ /\bg_heldFileWait\b/ && $func ne "makeHeldTemporary") {
        push @why, "a maker'"'"'s hold waited for in one blocking call: the wait is the one setHeldFileWait sets";
    }
    if ($bare =~ /\bprocessEvents\s*\([^()]*,|\bWaitForMoreEvents\b/) {
        push @why, "the events stepped as a wait of its own: a wait for another program is plat::HolderWait'"'"'s";
    }
    if ($anyLoop) {
        my $was = $events && $holds;
        $events = 1 if $bare =~ /\bprocessEvents\s*\(|\bwaitRunningEvents\s*\(/;
        $holds = 1 if $bare =~ /\.busy\b|\b(?:lockHolder|holder|heldElsewhere|recoverInterruptedPacks)\s*\(/;
        push @why, "another program'"'"'s hold looked at again with the events stepped by hand: the wait is plat::HolderWait'"'"'s"
            if $events && $holds && !$was;
    }
    if ($loop && ($bare =~ /\b(?:lock|openExclusive)\s*\(.*,\s*false\s*(?:,|\))/ ||
                  $bare =~ /\b(?:lockWithin|openExclusiveWithin)\s*\(.*,\s*0\s*(?:,|\))/)) {
        push @why, "a lock tried again and again by hand: a bounded wait is lockWithin'"'"'s";
    }
    END {
        for my $f (sort keys %stands) {
            print "$f:0: the program'"'"'s window wait is not stood up there\n" unless $found{$f};
        }
    }
'
