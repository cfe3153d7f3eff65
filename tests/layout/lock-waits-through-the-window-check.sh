#!/bin/bash
# The check of the window's lock wait rule itself: on a small tree it passes
# while every flock is the lock's rule's (or one of the two holds known by
# name), a retried lock is one bounded wait, and each windowed program
# stands its window wait up; it names each flock taken by hand, each lock
# tried again in a loop of its own, and each program whose wait is gone,
# and nothing else.
#
# Usage: lock-waits-through-the-window-check.sh <lock-waits-through-the-window.sh>
set -euo pipefail
source "$(dirname "$0")/injections.sh"
begin_check "$1"
clean() {  # clean <tree>: the rule used, and look-alikes
    local t="$1"
    mkdir -p "$t"/{platform/posix,shared,msgbase,server/console,server/core,server/users,mailreader,cleaner,standins/core}
    printf 'bool take(int fd) {\n    for (;;) {\n        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;\n    }\n}\n' \
        > "$t/platform/SingleInstance.cpp"
    printf 'bool hold(int fd) {\n    for (;;) {\n        if (::flock(fd, LOCK_EX) == 0) return true;\n    }\n}\nint makeOwnName(const std::string& path) {\n    const bool held = g_heldFileWait ? g_heldFileWait(old, path) : holdExclusive(old, true);\n}\nint makeHeldTemporary(std::string& path, bool fresh) {\n    if (!holdExclusive(fd, true)) return -1;\n}\n' \
        > "$t/platform/posix/AtomicFile.cpp"
    printf 'RegistryLock::RegistryLock() {\n    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {\n    }\n}\n' \
        > "$t/platform/posix/Windows.cpp"
    printf 'void install(frmMain& window) {\n    new Waiting(&window);\n}\nclass Waiting {\n    ui::WindowLockWait wait_;\n};\n' \
        > "$t/server/console/ConsoleInstall.cpp"
    printf 'int start() {\n    const WindowLockWait waiting;\n    return run();\n}\n' > "$t/mailreader/FerroStartup.cpp"
    printf 'int MopperMain(RunWindow* window) {\n    if (window) waiting.emplace([window](const QString& h) { window->lockWaitStep(h); });\n    return 0;\n}\n' \
        > "$t/cleaner/Startup.cpp"
    printf 'Opened lockBase() {\n    return mb::openExclusiveWithin(name, O_RDONLY, lock, headers, error, 5000);\n}\nvoid each() {\n    for (const QString& name : names) {\n        if (!lock.lock(f.lock, plat::LockFile::Mode::Exclusive, false, &why)) continue;\n    }\n}\n' \
        > "$t/server/users/UserPurge.cpp"
    printf '// ::flock(fd, LOCK_EX) in a comment\nvoid f() {\n    while (more()) log(QStringLiteral("flock(fd) lock(x, false)"));\n}\n' \
        > "$t/shared/Look.cpp"
    # The waits known by name, progress that steps the events, a pause
    # outside any loop and a pack's bases looked at once.
    printf 'int wait(long pid) {\n    for (;;) {\n        ::nanosleep(&ts, nullptr);\n    }\n}\n' > "$t/platform/posix/Process.cpp"
    printf 'void awaitMessageUnderWay(int dat, int bin) {\n    for (;;) {\n        QThread::usleep(200);\n    }\n}\n' \
        > "$t/msgbase/PackSafety.cpp"
    printf 'int main() {\n    while (!released()) QThread::msleep(10);\n}\n' > "$t/standins/core/Held.cpp"
    printf 'bool WaitForPackers(int ms) {\n    plat::HolderWait pauses;\n    if (check.busy.isEmpty()) return true;\n    QThread::msleep(5);\n    for (int n = 1; n <= last; ++n) {\n        reset(n);\n        QCoreApplication::processEvents();\n    }\n    return false;\n}\n// while (check.busy) QThread::msleep(5);\n' \
        > "$t/server/core/PackCheck.cpp"
}
clean "$tree/clean"
expect_clean "$check" "$tree/clean"
injected=('shared/I1.cpp:    if (flock(fd, LOCK_EX) != 0) return false;'
          'msgbase/I2.cpp:    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {}')
clean "$tree/all"
expect_each_caught "$check" "$tree/all" "flocks taken by hand" ':[0-9]*: ' "${injected[@]}"
# Waits by hand for another program, each caught once: a pause in a loop
# (also in a file with a wait known by name, outside that wait), the events
# stepped as a wait, and a hold looked at again with the events stepped.
waits=($'server/core/I4.cpp:bool waitOut() {\n    while (busy()) {\n        QThread::msleep(5);\n    }\n}'
       $'shared/I5.cpp:void f() {\n    do {\n        std::this_thread::sleep_for(std::chrono::milliseconds(5));\n    } while (held());\n}'
       $'msgbase/PackSafety.cpp:void awaitMessageUnderWay() {\n    for (;;) QThread::usleep(200);\n}\nvoid carry() {\n    while (more()) ::usleep(200);\n}'
       $'mailreader/I6.cpp:void wait() {\n    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);\n}'
       $'platform/posix/I7.cpp:void wait() {\n    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);\n}'
       $'cleaner/I8.cpp:bool waitOut() {\n    for (;;) {\n        if (check().busy.isEmpty()) return true;\n        QCoreApplication::processEvents();\n    }\n}'
       $'platform/posix/AtomicFile.cpp:int makeOwnName(const std::string& path) {\n    const bool held = holdExclusive(old, true);\n}'
       $'server/core/I9.cpp:void waitFor(const QString& lock) {\n    for (int i = 0; i < 100; ++i) {\n        QCoreApplication::processEvents();\n        if (plat::lockHolder(lock) == 0) return;\n    }\n}')
clean "$tree/waits"
expect_each_caught "$check" "$tree/waits" "waits by hand" ':[0-9]*: ' "${waits[@]}"
# Retries in a loop of their own, each caught; and each program whose wait
# is gone.
clean "$tree/loops"
printf 'Opened lockBase() {\n    for (;;) {\n        const mb::Opened o = mb::openExclusive(name, O_RDONLY, lock, headers, error, false);\n        if (o != mb::Opened::NotLocked) return o;\n    }\n}\n' \
    > "$tree/loops/server/users/UserPurge.cpp"
printf 'bool again() {\n    do {\n        if (lock.lockWithin(host, mode, 0, &why)) return true;\n    } while (pause());\n}\n' \
    > "$tree/loops/server/users/I3.cpp"
printf 'int start() {\n    return run();\n}\n' > "$tree/loops/mailreader/FerroStartup.cpp"
if report=$(bash "$check" "$tree/loops"); then
    echo "locks tried again by hand pass"
    exit 1
fi
if [ "$(grep -c ':[0-9]*: ' <<<"$report")" -ne 3 ] || [[ "$report" != *"server/users/UserPurge.cpp:3:"* ]] ||
    [[ "$report" != *"server/users/I3.cpp:3:"* ]] || [[ "$report" != *"mailreader/FerroStartup.cpp:0:"* ]]; then
    echo "not as expected:"
    printf '%s\n' "$report"
    exit 1
fi
echo "Every lock waited for around the window's wait is caught."
