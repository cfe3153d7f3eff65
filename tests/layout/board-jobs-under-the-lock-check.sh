#!/bin/bash
# The check of the board's job lock rule itself: on a small tree it passes
# while every board job is started after its function took the lock (and
# the rule's own file names the lock's file), and it names each job started
# without the lock, or after it in another function, and each naming of the
# lock's file by hand, and nothing else.
#
# Usage: board-jobs-under-the-lock-check.sh <board-jobs-under-the-lock.sh>
set -euo pipefail
source "$(dirname "$0")/injections.sh"
begin_check "$1"
clean() {  # clean <tree>: the rule used, and look-alikes
    local t="$1"
    mkdir -p "$t"/{platform,shared,msgbase,server/core,mailreader,cleaner,standins/core}
    printf 'QString host = dbFile(QStringLiteral("SENDMAIL.LCK"));\nbool writeSendJob(const SendJob& job, QString& error) { return w(job); }\n' \
        > "$t/msgbase/SendJob.cpp"
    printf 'bool writeSendJob(const SendJob& job, QString& error);\nPendingSend finishPendingSend(bool held = false);\n' > "$t/msgbase/SendJob.h"
    printf 'void RunDailyMaint();\n' > "$t/cleaner/DailyMaint.h"
    printf 'void CleanDatabases() {\n    cleanOne();\n}\n' > "$t/cleaner/Cleaning.cpp"
    printf 'int MopperMain() {\n    mb::BoardJobLock board;\n    if (QString e; !board.take(e, 5)) return 6;\n    mb::finishPendingSend(true);\n    if (daily) {\n        RunDailyMaint();\n        return 0;\n    }\n    CleanDatabases();\n    return 0;\n}\n' \
        > "$t/cleaner/Startup.cpp"
    printf 'Outcome send() {\n    mb::BoardJobLock sending;\n    if (!sending.take(why, 5000)) return refuse(why);\n    const auto record = [&](QString& e) {\n        if (!mb::writeSendJob(job, e)) return false;\n        return true;\n    };\n    return go(record);\n}\n' \
        > "$t/mailreader/SendMail.cpp"
    printf '// RunDailyMaint(); in a comment, and SENDMAIL.LCK\n/* CleanDatabases(); */\nvoid start() {\n    mb::finishPendingSend();\n    log(QStringLiteral("RunDailyMaint() in a text"));\n}\n' \
        > "$t/server/core/PackCheck.cpp"
}
clean "$tree/clean"
expect_clean "$check" "$tree/clean"
injected=('cleaner/I1.cpp:int run() { RunDailyMaint(); return 0; }'
          'server/core/I2.cpp:    mopper::CleanDatabases();'
          'mailreader/I3.cpp:    if (!mb::writeSendAll(job, why)) return takeBack(why);'
          'mailreader/I4.cpp:    const mb::PendingSend left = mb::finishPendingSend(true);'
          'shared/I5.cpp:    lock.lock(dbFolder + QStringLiteral("/SENDMAIL.LCK"), plat::LockFile::Mode::Exclusive, true);')
clean "$tree/all"
expect_each_caught "$check" "$tree/all" "board jobs around the lock" ':[0-9]*: ' "${injected[@]}"
# A lock taken in one function does not cover the next one, and a lock
# declared but never taken covers nothing.
clean "$tree/functions"
printf 'void a() {\n    mb::BoardJobLock board;\n    board.take(e, 5);\n}\nvoid b() {\n    RunDailyMaint();\n}\n' \
    > "$tree/functions/cleaner/I6.cpp"
printf 'void c() {\n    mb::BoardJobLock board;\n    CleanDatabases();\n}\n' > "$tree/functions/cleaner/I7.cpp"
if report=$(bash "$check" "$tree/functions"); then
    echo "a job started in a function that took no lock passes"
    exit 1
fi
if [ "$(grep -c ':[0-9]*: ' <<<"$report")" -ne 2 ] || [[ "$report" != *"cleaner/I6.cpp:6:"* ]] ||
    [[ "$report" != *"cleaner/I7.cpp:3:"* ]]; then
    echo "not as expected:"
    printf '%s\n' "$report"
    exit 1
fi
echo "Every board job started around the board's job lock is caught."
