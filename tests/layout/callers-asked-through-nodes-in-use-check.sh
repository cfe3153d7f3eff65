#!/bin/bash
# The check of the any-node rule itself: on a small tree it passes while
# the sysop's questions go through NodesInUse and the timed jobs and the
# purge of users ask IsUserOnline(-1), and it names each any-node question
# of IsUserOnline put into the tree elsewhere, and nothing else.
#
# Usage: callers-asked-through-nodes-in-use-check.sh <callers-asked-through-nodes-in-use.sh>
set -euo pipefail
source "$(dirname "$0")/injections.sh"
begin_check "$1"
clean() {  # clean <tree>: the rule used, and look-alikes
    local t="$1"
    mkdir -p "$t"/{platform,shared,msgbase,server/core,server/jobs,server/users,server/console,mailreader,cleaner,standins/core}
    printf 'bool NodesInUse() { return anyNodeInUse(false); }\nbool IsUserOnline(qint16 n) { if (n < 0) return anyNodeInUse(true); }\n' \
        > "$t/server/core/NodeTracking.cpp"
    printf 'anyNodeBusy = [] { return IsUserOnline(-1); };\n' > "$t/server/jobs/TimedJobs.cpp"
    printf 'options.outsideWriters = [] { return IsUserOnline(-1); };\n' > "$t/server/users/UserPurge.cpp"
    printf 'if (NodesInUse()) show(all);\nif (IsUserOnline(qint16(row))) show(one);\nif (IsUserOnline(0) || local) return;\n' \
        > "$t/server/core/A.cpp"
    printf 'if (!forced && IsUserOnline(-1)) return status(MopperExit::NodesBusy);\n' > "$t/cleaner/Startup.cpp"
    printf '// IsUserOnline(-1) in a comment\nconst QString s = QStringLiteral("IsUserOnline(-1)");\n' > "$t/server/console/B.cpp"
}
clean "$tree/clean"
expect_clean "$check" "$tree/clean"
injected=('server/core/I1.cpp:    if (IsUserOnline(-1))'
          'server/console/I2.cpp:const bool busy = anyNodeBusy ? anyNodeBusy() : IsUserOnline( -1 );'
          'server/core/I3.cpp:if (ask && IsUserOnline(qint16(-1)) && !ui::question(owner_, t, q))'
          'server/settings/I4.cpp:hooks.anyNodeBusy = [] { return IsUserOnline(150); };')
clean "$tree/all"
expect_each_caught "$check" "$tree/all" "any node asked through IsUserOnline" ':[0-9]*: ' "${injected[@]}"
echo "Every any-node question of IsUserOnline outside the jobs is caught."
