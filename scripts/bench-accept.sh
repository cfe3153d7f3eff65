#!/usr/bin/env bash
# The accept path under load: time from connect to the server's banner and
# to the board's greeting, for 20 callers one after another, then for 20
# callers arriving 0.3 s apart while a client floods its negotiation and
# another sends nothing (both call in again before their 5 s run out, so
# they are always being negotiated). Prints medians, maxima, the callers
# turned away and the server's memory. Needs a build (build/bin).
#   bench-accept.sh [port]      (default 2399)
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-2399}
bin=$PWD/build/bin
[ -x "$bin/ZELK32" ] || { echo "bench-accept: build first (build/bin/ZELK32 is missing)." >&2; exit 1; }
work=$(mktemp -d)
echo "bench-accept: board in $work"
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; [ -n "${ZELK_BENCH_KEEP:-}" ] || rm -rf "$work"' EXIT
bash scripts/make-sample-board.sh "$work/board" "$port" "$bin"
# Eight nodes, so that callers who leave at once seldom find all busy.
printf '\x08\x00' | dd of="$work/board/MAIN/MAIN.CFG" bs=1 seek=210 conv=notrunc status=none
printf '\x08\x00' | dd of="$work/board/MAIN/ZELK32.CFG" bs=1 seek=4 conv=notrunc status=none
export ZELK_DRIVE_C=$work/board ZELK_BIN=$bin QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=$work/runtime ZELK_WINDOWS=$work/windows ZELK_REGISTRY=$work/registry.txt
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
(cd "$work/board/MAIN" && exec "$bin/ZELK32" >"$work/server.out" 2>&1) &
pid=$!
python3 - "$port" "$pid" <<'EOF'
import socket, statistics, sys, threading, time

port, pid = int(sys.argv[1]), int(sys.argv[2])
NEG = b"\xff\xfd\x03\xff\xfb\x03\xff\xfe\x01\xff\xfb\x01\xff\xfc\x22\xff\xfc\x24"
GREETING = b"BYE leaves.\r\n"
BUSY = b"All nodes are currently busy."

def rss_kb():
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0

def call(results):
    """One caller: banner and greeting times in ms, or what else happened."""
    t0 = time.monotonic()
    s = socket.create_connection(("127.0.0.1", port), timeout=15)
    got, banner, answered = b"", None, False
    try:
        while GREETING not in got:
            data = s.recv(65536)
            if not data:
                results.append(("busy" if BUSY in got else "dropped", None, None))
                return
            got += data
            if banner is None and b"\r\n" in got:
                banner = (time.monotonic() - t0) * 1000
            if not answered and NEG in got:
                s.sendall(b"\xff\xfd\x01")
                answered = True
        greeting = (time.monotonic() - t0) * 1000
        results.append(("greeted", banner, greeting))
        s.sendall(b"BYE\r\n")
        while s.recv(65536):
            pass
    except OSError as e:
        results.append(("dropped", None, None))
    finally:
        s.close()

def wait_ready():
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.1)
    sys.exit("bench-accept: the server does not answer")

def report(name, results, extra=""):
    served = [r for r in results if r[0] == "greeted"]
    busy = sum(1 for r in results if r[0] == "busy")
    dropped = sum(1 for r in results if r[0] == "dropped")
    if served:
        b = [r[1] for r in served]; g = [r[2] for r in served]
        print(f"{name}: {len(served)} greeted, {busy} busy, {dropped} dropped without a word; "
              f"banner median {statistics.median(b):.1f} ms max {max(b):.1f} ms; "
              f"greeting median {statistics.median(g):.1f} ms max {max(g):.1f} ms{extra}")
    else:
        print(f"{name}: nobody greeted ({busy} busy, {dropped} dropped)")

wait_ready()
time.sleep(2)  # the probe's own node is freed again
idle = rss_kb()

results = []
for _ in range(20):
    call(results)
    time.sleep(0.05)
report("one after another", results)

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
EOF
