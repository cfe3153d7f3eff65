#!/usr/bin/env bash
# The accept path under load, on a sample board of eight nodes, each figure
# beside its floor measured in the same run:
# - one start of each of the node's programs (CMD.EXE, PCANSI.COM, ...) that
#   ends at once, beside a bare process start: what each adds to a node start.
# - 20 callers one after another (50 ms apart): time from connect to the
#   server's banner and to the board's greeting. Floors: a bare loopback
#   listener that writes a line on accept (banner), and one that starts a
#   bare process writing the greeting on the accepted socket (greeting).
# - the same with 20,000 files in the database folder, in rounds taken in
#   turn with the empty folder: the greeting's ratio to the empty folder's
#   (floor: a bare listing of the 20,000 names); with BEFORE, each server's
#   on its own board, their callers taken in turn.
# - 20 callers back to back (each connects the moment the previous one has
#   hung up) and 10 callers who each wait until their node is free again:
#   the time from the end of a node's board to the node being free (floor:
#   noticing the end of a bare process), and the callers told "busy".
# - 20 callers arriving 0.3 s apart while a client floods its negotiation
#   and another sends nothing (both call in again before their 5 s run out,
#   so they are always being negotiated), and the server's memory.
# The callers behave as a telnet client that leaves the acknowledgements to
# the system (no re-armed quick ACK). Needs a build (build/bin).
# With BEFORE set to another bin folder, a second server of those programs
# runs beside the first on its own board (port + 1), and callers one after
# another are taken by the two in turn, each beside the node's own programs
# of its bin folder started in turn too: before and after from one run.
#   bench-accept.sh [port] [bin folder]      (default 2399, build/bin)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/bench-tmp.sh
port=${1:-2399}
bin=$(cd "${2:-build/bin}" && pwd)
[ -x "$bin/ZELK32" ] || { echo "bench-accept: build first ($bin/ZELK32 is missing)." >&2; exit 1; }
work=$(mktemp -d "$bench_tmp/bench-accept.XXXXXX")
echo "bench-accept: board in $work, programs of $bin"
before=${BEFORE:-}
[ -z "$before" ] || before=$(cd "$before" && pwd)
pid= bpid=
trap 'for p in $pid $bpid; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done; [ -n "${ZELK_BENCH_KEEP:-}" ] || rm -rf "$work"' EXIT
# make_board <folder> <port> <bin folder>
make_board() {
    bash scripts/make-sample-board.sh "$1" "$2" "$3"
    # Eight nodes, so that callers who leave at once seldom find all busy.
    printf '\x08\x00' | dd of="$1/MAIN/MAIN.CFG" bs=1 seek=210 conv=notrunc status=none
    printf '\x08\x00' | dd of="$1/MAIN/ZELK32.CFG" bs=1 seek=4 conv=notrunc status=none
}
make_board "$work/board" "$port" "$bin"
if [ -n "$before" ]; then
    make_board "$work/before" $((port + 1)) "$before"
    mkdir -p "$work/bruntime" "$work/bwindir" && chmod 700 "$work/bruntime"
    (cd "$work/before/MAIN" && ZELK_DRIVE_C=$work/before ZELK_BIN=$before QT_QPA_PLATFORM=offscreen \
        XDG_RUNTIME_DIR=$work/bruntime ZELK_WINDOWS=$work/bwindows ZELK_REGISTRY=$work/bregistry.txt \
        ZELK_WINDIR=$work/bwindir \
        exec "$before/ZELK32" >"$work/before.out" 2>&1) &
    bpid=$!
fi
# A second database folder with 20,000 more files, swapped in for its rounds
# (on each board).
for b in "$work/board" ${before:+"$work/before"}; do
    mkdir -p "$b/DB.full"
    cp -p "$b/DB/"* "$b/DB.full/"
    python3 -c 'import sys, os
for i in range(20000): open(os.path.join(sys.argv[1], "F%05d.DAT" % i), "w").close()' "$b/DB.full"
done
export ZELK_DRIVE_C=$work/board ZELK_BIN=$bin QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=$work/runtime ZELK_WINDOWS=$work/windows ZELK_REGISTRY=$work/registry.txt
# The Windows directory too, so that nothing of the run lands in the home folder.
export ZELK_WINDIR=$work/windir
mkdir -p "$XDG_RUNTIME_DIR" "$ZELK_WINDIR" && chmod 700 "$XDG_RUNTIME_DIR"
(cd "$work/board/MAIN" && exec "$bin/ZELK32" >"$work/server.out" 2>&1) &
pid=$!
python3 - "$port" "$pid" "$work/board" "$bin" ${bpid:+$((port + 1)) "$bpid" "$work/before" "$before"} <<'EOF'
import glob, os, select, socket, statistics, subprocess, sys, threading, time

port, pid, board, bin_dir = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
# The server of the BEFORE programs: (port, board, bin folder), or None.
before = (int(sys.argv[5]), sys.argv[7], sys.argv[8]) if len(sys.argv) > 8 else None
NEG = b"\xff\xfd\x03\xff\xfb\x03\xff\xfe\x01\xff\xfb\x01\xff\xfc\x22\xff\xfc\x24"
GREETING = b"BYE leaves.\r\n"
BUSY = b"All nodes are currently busy."
TEMP = os.path.join(board, "TEMP")

def ms(t):
    return t * 1000

def med(xs):
    return statistics.median(xs) if xs else float("nan")

def rss_kb():
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0

def tracked():
    return glob.glob(os.path.join(TEMP, "ZELK32.*"))

STALLS = {"negotiation": [], "greeting": []}
# The parts where no caller was greeted: what they time failed, so the
# benchmark ends with a failure after its figures.
FAILED = []

def call(results, leave=None, at=None):
    """One caller: banner and greeting times in ms, or what else happened.
    Also notes the two stretches where the wire alone can hold bytes back:
    from the banner to the whole negotiation, and from the board's first
    bytes to the end of its greeting. `leave(sock)` ends the call (default:
    BYE, then read to the end). `at`: another server's port."""
    t0 = time.monotonic()
    s = socket.create_connection(("127.0.0.1", at or port), timeout=15)
    got, banner, answered, board_first = b"", None, False, None
    try:
        while GREETING not in got:
            data = s.recv(65536)
            now = time.monotonic()
            if not data:
                results.append(("busy" if BUSY in got else "dropped", None, None))
                return
            got += data
            if banner is None and b"\r\n" in got:
                banner = ms(now - t0)
            if answered and board_first is None:
                board_first = now
            if not answered and NEG in got:
                STALLS["negotiation"].append(ms(now - t0) - banner)
                s.sendall(b"\xff\xfd\x01")
                answered = True
        greeting = ms(time.monotonic() - t0)
        STALLS["greeting"].append(ms(time.monotonic() - board_first))
        results.append(("greeted", banner, greeting))
        if leave:
            leave(s)
        else:
            s.sendall(b"BYE\r\n")
            while s.recv(65536):
                pass
    except OSError:
        results.append(("dropped", None, None))
    finally:
        s.close()

def wait_ready(at=None):
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", at or port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.1)
    sys.exit("bench-accept: the server does not answer")

def wait_all_free(limit=10, temp=None):
    deadline = time.monotonic() + limit
    while (glob.glob(os.path.join(temp, "ZELK32.*")) if temp else tracked()) and time.monotonic() < deadline:
        time.sleep(0.005)

def summary(results):
    served = [r for r in results if r[0] == "greeted"]
    busy = sum(1 for r in results if r[0] == "busy")
    dropped = sum(1 for r in results if r[0] == "dropped")
    return served, busy, dropped

def report(name, results, extra=""):
    served, busy, dropped = summary(results)
    if served:
        b = [r[1] for r in served]; g = [r[2] for r in served]
        print(f"{name}: {len(served)} greeted, {busy} busy, {dropped} dropped without a word; "
              f"banner median {med(b):.1f} ms max {max(b):.1f} ms; "
              f"greeting median {med(g):.1f} ms max {max(g):.1f} ms{extra}")
    else:
        print(f"{name}: nobody greeted ({busy} busy, {dropped} dropped)")
        FAILED.append(name)

# ---- floors ------------------------------------------------------------------

def bare_listener(on_call):
    """A bare listener on a free port that hands each accepted caller to
    on_call(sock) and closes its own copy after. Returns (port, stop)."""
    ls = socket.socket()
    ls.bind(("127.0.0.1", 0))
    ls.listen(16)
    stop = threading.Event()
    def serve():
        ls.settimeout(0.2)
        while not stop.is_set():
            try:
                c, _ = ls.accept()
            except socket.timeout:
                continue
            on_call(c)
            c.close()
    threading.Thread(target=serve, daemon=True).start()
    return ls.getsockname()[1], stop

def floor_listener(start_process):
    """On accept it writes the banner line, and with start_process a bare
    process then writes the greeting on the accepted socket."""
    def on_call(c):
        c.sendall(b"banner\r\n")
        if start_process:
            subprocess.run(["printf", "BYE leaves.\\r\\n"], stdout=c.fileno(), check=False)
    return bare_listener(on_call)

def chain_listener(board=board, bin_dir=bin_dir):
    """Does for each caller what a node start needs and nothing else: it
    writes the banner, the node's connection file and batch file (node 8,
    which the server leaves alone meanwhile), and starts the node's programs
    on the accepted socket."""
    main = os.path.join(board, "MAIN")
    TEMP = os.path.join(board, "TEMP")
    def on_call(c):
        fd = c.fileno()
        c.sendall(b"banner\r\n")
        os.makedirs(os.path.join(TEMP, "N8"), exist_ok=True)
        with open(os.path.join(TEMP, "N8", "TCPIP.CFG"), "wb") as f:
            f.write(f"{fd}\r\n127.0.0.1\r\nUnknown\r\n0 seconds\r\n".encode())
        with open(os.path.join(main, "ZKFLOOR.BAT"), "wb") as f:
            f.write("\r\n".join([
                "@ECHO OFF", "CD /D C:\\MAIN", "PCANSI.COM > NUL.", "C:\\MAIN\\NETFOSS.COM /N8",
                "IF ERRORLEVEL 1 GOTO END",
                f"C:\\MAIN\\NETCOM.EXE /N8 /H{fd} /S20 /B100 /W100 BBS.EXE 8 /AC /B115200 /H",
                "C:\\MAIN\\NETFOSS.COM /U", ":END", "EXIT", ""]).encode())
        env = dict(os.environ, ZELK_HANDLES=str(fd), ZELK_DRIVE_C=board, ZELK_BIN=bin_dir)
        p = subprocess.Popen([os.path.join(bin_dir, "CMD.EXE"), "/C", "C:\\MAIN\\ZKFLOOR.BAT"],
                             cwd=main, env=env, pass_fds=(fd,), stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        threading.Thread(target=p.wait, daemon=True).start()
    return bare_listener(on_call)

def floor_call(fport, until, bye=False):
    """Time from connect to `until` on a floor listener, ms (None when it
    never came); with `bye` the call is left as a caller leaves the board."""
    t0 = time.monotonic()
    s = socket.create_connection(("127.0.0.1", fport), timeout=15)
    got = b""
    while until not in got:
        data = s.recv(65536)
        if not data:
            break
        got += data
    t = ms(time.monotonic() - t0) if until in got else None
    try:
        if bye:
            s.sendall(b"BYE\r\n")
            while s.recv(65536):
                pass
    except OSError:
        pass
    s.close()
    return t

def floor(start_process, until, n=20):
    fport, stop = floor_listener(start_process)
    times = [floor_call(fport, until) for _ in range(n)]
    stop.set()
    return med([t for t in times if t is not None])

def chain_floor(n=10, board=board, bin_dir=bin_dir):
    """Greeting time of the bare listener that starts the node's programs."""
    fport, stop = chain_listener(board, bin_dir)
    times = []
    for _ in range(n):
        times.append(floor_call(fport, GREETING, bye=True))
        time.sleep(0.05)
    stop.set()
    return med([t for t in times if t is not None])

def bare_end_notice(n=20):
    """From the last act of a bare process (a byte written on its way out)
    to its parent noticing its end through a process descriptor, ms."""
    times = []
    for _ in range(n):
        p = subprocess.Popen(["sh", "-c", "echo x"], stdout=subprocess.PIPE)
        fd = os.pidfd_open(p.pid)
        p.stdout.read(1)
        last = time.monotonic()
        poller = select.poll()
        poller.register(fd, select.POLLIN)
        poller.poll()
        times.append(ms(time.monotonic() - last))
        os.close(fd)
        p.wait()
    return med(times)

def bare_listing(folder, n=5):
    times = []
    for _ in range(n):
        t0 = time.monotonic()
        subprocess.run(["find", folder, "-maxdepth", "1", "-name", "*.~zk32~PK?"], stdout=subprocess.DEVNULL, check=False)
        times.append(ms(time.monotonic() - t0))
    return med(times)

wait_ready()
wait_all_free()
time.sleep(1.2)  # the probe's own node is freed and the accept lock of start-up is gone
idle = rss_kb()

def bare_starts(k=5, n=10):
    """k bare process starts one after another (the node's programs are five), ms."""
    times = []
    for _ in range(n):
        t0 = time.monotonic()
        for _ in range(k):
            subprocess.run(["true"], check=False)
        times.append(ms(time.monotonic() - t0))
    return med(times)

def program_starts(bins, n=15):
    """One start of each of the node's programs of each bin folder, to its
    end at once (a call that does nothing, or a usage error before any
    work), median ms, the folders taken in turn; with a bare process beside
    them."""
    calls = [("bare process", ["true"]), ("PCANSI.COM", ["PCANSI.COM"]), ("NETFOSS.COM", ["NETFOSS.COM", "/U"]),
             ("CMD.EXE", ["CMD.EXE", "/C", "REM"]), ("NETCOM.EXE", ["NETCOM.EXE"]), ("BBS.EXE", ["BBS.EXE"])]
    times = {b: {name: [] for name, _ in calls} for b in bins}
    for _ in range(n):
        for b in bins:
            for name, argv in calls:
                exe = argv[0] if name == "bare process" else os.path.join(b, argv[0])
                t0 = time.monotonic()
                subprocess.run([exe] + argv[1:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, check=False)
                times[b][name].append(ms(time.monotonic() - t0))
    for b in bins:
        print(f"one start of each node program ({b}): " +
              ", ".join(f"{name} {med(t):.1f} ms" for name, t in times[b].items()))

program_starts([bin_dir] + ([before[2]] if before else []))

banner_floor = floor(False, b"\r\n")
greeting_floor = floor(True, GREETING)
node_floor = chain_floor()
print(f"floors: banner (bare listener) {banner_floor:.2f} ms; greeting (bare listener starting a bare process "
      f"on the socket) {greeting_floor:.2f} ms; five bare process starts one after another {bare_starts():.1f} ms; "
      f"the node's own programs started by a bare listener {node_floor:.1f} ms")

# ---- one after another ---------------------------------------------------------

results = []
for _ in range(20):
    call(results)
    time.sleep(0.05)
served, busy, dropped = summary(results)
bm = med([r[1] for r in served]); gm = med([r[2] for r in served])
report("one after another", results,
       f"; banner {bm / banner_floor:.1f}x its floor, greeting {gm / greeting_floor:.1f}x its floor, "
       f"{gm / node_floor:.2f}x the node's own programs")
ns, gs = STALLS["negotiation"], STALLS["greeting"]
print(f"  held on the wire: banner to the whole negotiation median {med(ns):.1f} ms max {max(ns):.1f} ms; "
      f"the board's first bytes to the end of its greeting median {med(gs):.1f} ms max {max(gs):.1f} ms "
      f"(floor: the bare listener's line {banner_floor:.2f} ms)")

# ---- before and after, in turn ---------------------------------------------------

if before:
    bport, bboard, bbin = before
    btemp = os.path.join(bboard, "TEMP")
    wait_ready(bport)
    wait_all_free(temp=btemp)
    got = {"after": [], "before": []}
    chains = {"after": [], "before": []}
    for rnd in range(20):
        for which in (("after", "before") if rnd % 2 == 0 else ("before", "after")):
            rr = []
            call(rr, at=None if which == "after" else bport)
            got[which] += [r[2] for r in rr if r[0] == "greeted"]
            wait_all_free(temp=None if which == "after" else btemp)
            time.sleep(0.05)
        if rnd % 4 == 3:
            for which in ("after", "before"):
                chains[which].append(chain_floor(3) if which == "after" else chain_floor(3, bboard, bbin))
    for which in ("before", "after"):
        if not got[which]:
            FAILED.append(f"{which}, callers taken in turn")
        g, c = med(got[which]), med(chains[which])
        print(f"{which:>6}, callers taken in turn: {len(got[which])} greeted, greeting median {g:.1f} ms; "
              f"the node's own programs started by a bare listener {c:.1f} ms ({g / c:.2f}x); "
              f"{g / greeting_floor:.1f}x the greeting floor {greeting_floor:.2f} ms")

# ---- the database folder: empty against 20,000 files, rounds in turn ------------

# Each server's board in turn (with BEFORE, the two servers' callers taken
# in turn too): the folder swapped for a round, then back.
servers = [("this", None, board, None)]
if before:
    servers.append(("before", before[0], before[1], os.path.join(before[1], "TEMP")))
by_folder = {name: {"empty": [], "20,000 files": []} for name, _, _, _ in servers}
for rnd in range(8):
    which = "empty" if rnd % 2 == 0 else "20,000 files"
    for name, at, sboard, stemp in (servers if rnd % 4 < 2 else servers[::-1]):
        db, full, empty = (os.path.join(sboard, d) for d in ("DB", "DB.full", "DB.empty"))
        wait_all_free(temp=stemp)
        if which == "20,000 files":
            os.rename(db, empty); os.rename(full, db)
        rr = []
        for _ in range(8):
            call(rr, at=at)
            wait_all_free(temp=stemp)
        if which == "20,000 files":
            os.rename(db, full); os.rename(empty, db)
        by_folder[name][which] += [r[2] for r in rr if r[0] == "greeted"]
listing_floor = bare_listing(os.path.join(board, "DB.full"))
for name, _, _, _ in servers:
    FAILED.extend(f"database folder {w} ({name})" for w, g in by_folder[name].items() if not g)
    ge, gf = med(by_folder[name]["empty"]), med(by_folder[name]["20,000 files"])
    held = "holds" if gf / ge <= 1.15 else "does not hold"
    print(f"database folder ({name}): greeting median {ge:.1f} ms empty, {gf:.1f} ms with 20,000 files: "
          f"{gf / ge:.2f}x (goal 1.15x: {held}); floor: a bare listing of the 20,000 names {listing_floor:.1f} ms")

# ---- freeing the nodes ------------------------------------------------------------

wait_all_free()
results = []
for _ in range(20):
    call(results)  # the next one connects the moment this one has been hung up on
report("back to back", results)

end_to_free, hangup_to_free = [], []
def leave_and_time(s):
    deadline = time.monotonic() + 5
    while not tracked() and time.monotonic() < deadline:
        time.sleep(0.001)
    files = tracked()
    node_pid = int(open(files[0]).read().split()[0]) if len(files) == 1 else 0
    fd = os.pidfd_open(node_pid) if node_pid > 0 else None
    s.sendall(b"BYE\r\n")
    while s.recv(65536):
        pass
    hung_up = time.monotonic()
    ended = None
    poller = select.poll()
    if fd is not None:
        poller.register(fd, select.POLLIN)
    deadline = hung_up + 10
    while tracked() and time.monotonic() < deadline:
        if ended is None and fd is not None and poller.poll(0):
            ended = time.monotonic()
        time.sleep(0.0005)
    freed = time.monotonic()
    if ended is None and fd is not None and poller.poll(0):
        ended = freed
    if fd is not None:
        os.close(fd)
    hangup_to_free.append(ms(freed - hung_up))
    if ended is not None:
        end_to_free.append(ms(freed - ended))

wait_all_free()
results = []
for _ in range(10):
    call(results, leave_and_time)
end_floor = bare_end_notice()
print(f"node freed after its board ended: median {med(end_to_free):.1f} ms max {max(end_to_free or [float('nan')]):.1f} ms "
      f"(goal 100 ms; floor: noticing a bare process's end {end_floor:.2f} ms); after the caller was hung up on: "
      f"median {med(hangup_to_free):.1f} ms max {max(hangup_to_free or [float('nan')]):.1f} ms")

# ---- under a flood -------------------------------------------------------------------

wait_all_free()
stop = threading.Event()
def pester(flood):
    junk = b"x" * 65536
    while not stop.is_set():
        s = socket.create_connection(("127.0.0.1", port))
        s.setblocking(False)
        until = time.monotonic() + 4.0
        try:
            while time.monotonic() < until and not stop.is_set():
                try:
                    s.recv(65536)
                except BlockingIOError:
                    pass
                if flood:
                    try:
                        s.send(junk)
                    except BlockingIOError:
                        time.sleep(0.001)
                else:
                    time.sleep(0.05)
        except OSError:
            pass  # turned away (all nodes busy): call again
        s.close()

peak = [idle]
def sample():
    while not stop.is_set():
        peak[0] = max(peak[0], rss_kb())
        time.sleep(0.05)

helpers = [threading.Thread(target=pester, args=(True,)), threading.Thread(target=pester, args=(False,)),
           threading.Thread(target=sample)]
for t in helpers:
    t.start()
time.sleep(0.5)
results, callers = [], []
for _ in range(20):
    t = threading.Thread(target=call, args=(results,))
    t.start()
    callers.append(t)
    time.sleep(0.3)
for t in callers:
    t.join()
stop.set()
for t in helpers:
    t.join()
report("0.3 s apart, with a flood and a silent client", results)
print(f"memory: idle {idle / 1024:.1f} MB, peak {peak[0] / 1024:.1f} MB, growth {(peak[0] - idle) / 1024:.1f} MB")
if FAILED:
    sys.exit("bench-accept: no caller was greeted in: " + "; ".join(FAILED))
EOF
