#!/usr/bin/env bash
# Makes a small sample board for trying the server:
#   make-sample-board.sh <board folder> <telnet port> <bin folder>
# The board's directories are written the DOS way on drive C: (C:\MAIN,
# C:\DAT, ...), so the programs need ZELK_DRIVE_C=<board folder>. The
# stand-ins of the DOS side (CMD.EXE, NETFOSS.COM, NETCOM.EXE, PCANSI.COM,
# BBS.EXE) are linked from <bin folder> into the main directory, where the
# node batch files name them. An existing board keeps its data; only the
# server's port and the links are brought up to date.
set -euo pipefail
root=${1:?board folder}
port=${2:-2323}
bin=${3:?bin folder}

mkdir -p "$root"
root=$(cd "$root" && pwd)
bin=$(cd "$bin" && pwd)
dirs=(MAIN SCRIPT DAT SPARE TXT CONTROL TEMP DB SYSOP FDX)
for d in "${dirs[@]}"; do mkdir -p "$root/$d"; done
main=$root/MAIN

# Record helpers: text padded with blanks, little-endian integers, written at
# a byte offset of a file without touching the other bytes.
put_bytes() {  # file offset printf-escaped-bytes
    printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
put_text() {  # file offset width text
    local s
    s=$(printf "%-${3}.${3}s" "$4")
    printf '%s' "$s" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
put_i16() {  # file offset value
    local v=$(( $3 & 0xFFFF ))
    put_bytes "$1" "$2" "$(printf '\\x%02x\\x%02x' $((v & 0xFF)) $((v >> 8)))"
}
put_i32() {  # file offset value
    local v=$(( $3 & 0xFFFFFFFF ))
    put_bytes "$1" "$2" "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((v & 0xFF)) $(((v >> 8) & 0xFF)) $(((v >> 16) & 0xFF)) $((v >> 24)))"
}
zeros() {  # file length
    head -c "$2" /dev/zero > "$1"
}

# SYSPATHS.CFG: ten directories of 40 characters.
f=$main/SYSPATHS.CFG
zeros "$f" 400
for i in "${!dirs[@]}"; do put_text "$f" $((i * 40)) 40 "C:\\${dirs[$i]}"; done

if [ ! -f "$main/MAIN.CFG" ]; then
    f=$main/MAIN.CFG
    zeros "$f" 372
    put_text "$f" 0 40 "Sample Board"
    put_text "$f" 40 40 "Sysop"
    put_text "$f" 135 6 "$(date +%y%m%d)"  # daily maintenance done today
    put_text "$f" 143 12 ""
    put_i16 "$f" 210 4                        # four nodes
    put_text "$f" 212 5 "00:00"               # no network-only time
    put_text "$f" 217 5 "00:00"
fi
[ -f "$root/DAT/STATKORB.DAT" ] || zeros "$root/DAT/STATKORB.DAT" 88
# An empty e-mail base: headers, texts and read pointers.
for e in DAT BIN QSC; do [ -f "$root/DB/EMAIL.$e" ] || : > "$root/DB/EMAIL.$e"; done
# Channel records of the four nodes (the server rewrites a node's records on
# each call while automatic node configuration is on).
[ -f "$main/CHANNELX.CFG" ] || zeros "$main/CHANNELX.CFG" $((4 * 204))
[ -f "$main/CHANNELS.CFG" ] || zeros "$main/CHANNELS.CFG" $((4 * 64))

f=$main/ZELK32.CFG
if [ ! -f "$f" ]; then
    zeros "$f" 148
    put_i16 "$f" 0 1          # start node
    put_i16 "$f" 4 4          # four telnet nodes
    put_i16 "$f" 6 0          # node windows shown normally
    put_i16 "$f" 8 0          # no daily maintenance
    put_text "$f" 12 6 "000000"
    put_text "$f" 20 40 ""
    put_text "$f" 60 40 ""
    put_i32 "$f" 110 1048576  # event log size before it is moved aside
    put_i16 "$f" 116 1        # the server writes the node batch files
    put_i16 "$f" 118 20
    put_i16 "$f" 120 100
    put_i16 "$f" 122 100
    put_i16 "$f" 126 1        # channel records written on each call
    put_i16 "$f" 130 1        # no PATH advice
    put_text "$f" 134 6 "000000"
    put_i16 "$f" 142 1
    put_i16 "$f" 146 5
    chmod 600 "$f"
fi
put_i16 "$f" 2 "$port"

for p in CMD.EXE NETFOSS.COM NETCOM.EXE PCANSI.COM BBS.EXE; do
    [ -x "$bin/$p" ] || { echo "make-sample-board: $bin/$p is missing; build first." >&2; exit 1; }
    ln -sfn "$bin/$p" "$main/$p"
done
