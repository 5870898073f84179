#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Live capture under a flood, against tcpdump in the same run. A veth pair
# joins two network namespaces made here (removed at the end); UDP datagrams go
# from B to A, sent with sendmmsg() (tarvelin_mmsg_flood), and each capture in
# turn listens on A's end, alone on the flood:
#   tcpdump -w /dev/null, tcpdump -nn -XX > /dev/null, tarvelin-cli -i > /dev/null,
#   the capture thread with its source through tarvelin-capture and with the
#   same source opened in process (tarvelin_source_flood, the helper's cost),
#   and the window (under Xvfb, no accessibility client, Старт clicked with
#   xdotool, its packet log on to count what it showed).
# For each flood and capture it prints the share of the datagrams kept and
# the time from the flood's start until the last report (until the capture had
# worked off its backlog), and the peak resident memory of tarvelin-cli and
# of the window. For the window it also prints the reports a second it took a
# burst in at with the pane full, its memory before and at its peak during
# the largest burst, and how long the Стоп button took to answer during a
# flood (from the click to the capture's socket being closed). Then the
# targets, each as a figure of this run against its bound. Needs root.
#
#   bench/live_flood.sh [BUILD_DIR] [SCALE]
#
# SCALE (default 1) multiplies the datagram counts, e.g. 0.1 for a quick look.
# LIVE_FLOOD_WINDOW=0 leaves the window out; LIVE_FLOOD_TOOLS names the other
# captures to run (of tcpdump-w tcpdump-XX tarvelin-cli source-direct
# source-helper; all by default).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
scale=${2:-1}
cli="$build/src/cli/tarvelin-cli"
window="$build/src/gui/tarvelin"
flood="$build/bench/tarvelin_mmsg_flood"
sources="$build/bench/tarvelin_source_flood"

[ "$(id -u)" -eq 0 ] || { echo "live_flood.sh: needs root" >&2; exit 1; }
for f in "$cli" "$window" "$flood" "$sources"; do
  [ -x "$f" ] || { echo "live_flood.sh: $f not built" >&2; exit 1; }
done
for tool in tcpdump xdotool Xvfb ip; do
  command -v "$tool" >/dev/null || { echo "live_flood.sh: $tool not found" >&2; exit 1; }
done

id=$$
nsA="tvflood$id-a"
nsB="tvflood$id-b"
vethA="tvf${id}a"
vethB="tvf${id}b"
addrA=10.251.0.1
addrB=10.251.0.2
port=47100
display=":$((100 + id % 800))"
work=$(mktemp -d)
# The spool's folder for tarvelin-cli and the window, as a desktop session's
# $XDG_RUNTIME_DIR is: a memory file system (LIVE_FLOOD_SPOOL names another
# folder). On a disk the spool's writes would wait behind the gigabytes of
# packet log the window writes here to count its reports.
spool=${LIVE_FLOOD_SPOOL:-$(mktemp -d -p /dev/shm)}
export XDG_RUNTIME_DIR=$spool
pids=()

cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  ip netns del "$nsA" 2>/dev/null || true
  ip netns del "$nsB" 2>/dev/null || true
  rm -rf "$work"
  [ -n "${LIVE_FLOOD_SPOOL:-}" ] || rm -rf "$spool"
}
trap cleanup EXIT

# shellcheck source=bench/flood_common.sh
source bench/flood_common.sh
make_veth_pair "$nsA" "$nsB" "$vethA" "$vethB" "$addrA" "$addrB"

ip netns exec "$nsA" "$flood" sink "$addrA" "$port" &
sink=$!
pids+=($sink)

n() { awk -v n="$1" -v s="$scale" 'BEGIN { printf "%d", n * s }'; }

# The floods: name, count, payload bytes, datagrams a second (0: at once).
# 50,000 full-size datagrams at once are 75 MB in some 0.1 s, more than the
# kernel's buffer of 64 MiB holds; 500,000 are 750 MB.
floods=(
  "paced-92 $(n 400000) 64 120000"
  "burst-92 $(n 400000) 64 0"
  "paced-1500 $(n 100000) 1472 20000"
  "burst-1500 $(n 50000) 1472 0"
  "burst-1500x10 $(n 500000) 1472 0"
)

send() {  # COUNT PAYLOAD RATE
  ip netns exec "$nsB" "$flood" send "$addrA" "$port" "$1" "$2" "$3" >>"$work/sent.txt"
}

# The packet sockets open in namespace A (a capture that is ready has one).
packet_sockets() {
  local lines
  mapfile -t lines <"/proc/$sink/net/packet"
  echo $((${#lines[@]} - 1))
}

declare -A result

# Resident memory of process $1 in MB: now (VmRSS) or at its peak (VmHWM).
rss() { awk -v f="${2:-VmRSS}:" '$1 == f { printf "%.0f", $2 / 1024 }' "/proc/$1/status"; }

# tcpdump and tarvelin-cli: one run per flood, each alone.
run_tool() {  # NAME FLOOD COUNT PAYLOAD RATE
  local name=$1 flood_name=$2 count=$3 payload=$4 rate=$5 pid got
  case $name in
    tcpdump-w)
      ip netns exec "$nsA" tcpdump -i "$vethA" -w /dev/null "udp and dst port $port" \
        2>"$work/err" &
      ;;
    tcpdump-XX)
      ip netns exec "$nsA" tcpdump -i "$vethA" -nn -XX "udp and dst port $port" \
        >/dev/null 2>"$work/err" &
      ;;
    tarvelin-cli)
      # Its messages in English, as this script reads them.
      ip netns exec "$nsA" env LANGUAGE=en "$cli" -i "$vethA" --from "$addrB" --to "$addrA" \
        >/dev/null 2>"$work/err" &
      ;;
    source-helper | source-direct)
      ip netns exec "$nsA" "$sources" "${name#source-}" "$vethA" >/dev/null 2>"$work/err" &
      ;;
  esac
  pid=$!
  pids+=($pid)
  for _ in $(seq 1 200); do
    grep -qE "listening on|capturing on" "$work/err" 2>/dev/null && break
    sleep 0.05
  done
  local t0
  t0=$(now)
  send "$count" "$payload" "$rate"
  sleep 0.5
  wait_idle "$pid" 1
  local t1=$idle_at
  if [ "$name" = tarvelin-cli ]; then
    result["rss tarvelin-cli $flood_name"]=$(rss "$pid" VmHWM)
  fi
  kill -INT "$pid"
  wait "$pid" || true
  case $name in
    tcpdump-*) got=$(awk '/packets captured/ { print $1 }' "$work/err") ;;
    tarvelin-cli | source-*) got=$(awk '/reports shown/ { print $1 }' "$work/err") ;;
  esac
  result["$name $flood_name"]=$got
  # From the flood's start until the capture had worked off its backlog.
  result["time $name $flood_name"]=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }')
  result["rate $name $flood_name"]=$(awk -v n="$got" -v a="$t0" -v b="$t1" \
    'BEGIN { printf "%.0f", n / (b - a) }')
  echo "$name $flood_name: $got kept, kernel dropped $(awk '/dropped by kernel/ { print $1 }' "$work/err")" >>"$work/drops.txt"
}

# The window: one session per datagram size; the paced flood, then the bursts
# into the full pane, then a flood during which Стоп is clicked. The window is
# taken to have worked off a flood after a second without using the processor
# (its log, gigabytes of it, may hold it in the disk's queue for a while).
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
sleep 1

log_reports() { grep -ac "Packet ID: " "$work/home/KVR.log" 2>/dev/null || echo 0; }

run_window() {  # PAYLOAD PACED-NAME PACED-COUNT RATE BURST-NAME BURST-COUNT...
  local payload=$1 paced=$2 pacedCount=$3 rate=$4
  shift 4
  local wid pid before t0 t1 shown
  rm -rf "$work/home"
  mkdir -p "$work/home"
  before=$(packet_sockets)
  ip netns exec "$nsA" env HOME="$work/home" DISPLAY="$display" QT_ACCESSIBILITY=0 \
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=0 "$window" >/dev/null 2>&1 &
  pid=$!
  pids+=($pid)
  wid=$(DISPLAY=$display xdotool search --sync --onlyvisible --name '^Tarvelin$' | head -1)
  sleep 1
  result["rss window start $payload"]=$(rss "$pid")
  # Controls at their design places (120 dpi design, Xvfb's 96 dpi: 0.8).
  DISPLAY=$display xdotool mousemove --window "$wid" 534 293 click 1  # the log on
  sleep 0.3
  DISPLAY=$display xdotool mousemove --window "$wid" 52 421 click 1  # Старт
  for _ in $(seq 1 100); do
    [ "$(packet_sockets)" -gt "$before" ] && break
    sleep 0.05
  done
  [ "$(packet_sockets)" -gt "$before" ] || { echo "the window did not start capturing" >&2; return 1; }
  sleep 0.2

  t0=$(now)
  send "$pacedCount" "$payload" "$rate"
  wait_idle "$pid" 1
  t1=$idle_at
  sleep 1.2  # the log reaches the disk once a second
  shown=$(log_reports)
  result["window $paced"]=$shown
  result["time window $paced"]=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }')

  # The bursts, into the full pane; the window's memory from just before the
  # last one to its peak during it (the peak is reset first).
  while [ $# -gt 0 ]; do
    local burst=$1 burstCount=$2
    shift 2
    if [ $# -eq 0 ]; then
      echo 5 >"/proc/$pid/clear_refs"
      result["rss window before $payload"]=$(rss "$pid")
    fi
    t0=$(now)
    send "$burstCount" "$payload" 0
    wait_idle "$pid" 1
    t1=$idle_at
    if [ $# -eq 0 ]; then
      result["rss window peak $payload"]=$(rss "$pid" VmHWM)
    fi
    sleep 1.2
    result["window $burst"]=$(($(log_reports) - shown))
    shown=$(log_reports)
    result["time window $burst"]=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }')
    result["rate window $burst"]=$(awk -v n="${result["window $burst"]}" -v a="$t0" -v b="$t1" \
      'BEGIN { printf "%.0f", n / (b - a) }')
  done

  # Стоп during a flood (4 s of it): from the click to the capture's socket closed.
  send "$((rate * 4))" "$payload" "$rate" &
  local sender=$!
  sleep 1
  local open
  open=$(packet_sockets)
  DISPLAY=$display xdotool mousemove --window "$wid" 52 421 click 1
  t0=$EPOCHREALTIME  # the click has been sent
  local lines
  for _ in $(seq 1 100000); do
    mapfile -t lines <"/proc/$sink/net/packet"
    [ $((${#lines[@]} - 1)) -lt "$open" ] && break
  done
  t1=$EPOCHREALTIME
  result["button $payload"]=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.0f", 1000 * (b - a) }')
  wait "$sender" || true
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

for f in "${floods[@]}"; do
  read -r name count payload rate <<<"$f"
  for tool in ${LIVE_FLOOD_TOOLS:-tcpdump-w tcpdump-XX tarvelin-cli source-direct source-helper}; do
    run_tool "$tool" "$name" "$count" "$payload" "$rate"
  done
done
read -r _ pc92 _ rate92 <<<"${floods[0]}"
read -r _ bc92 _ _ <<<"${floods[1]}"
read -r _ pc1500 _ rate1500 <<<"${floods[2]}"
read -r _ bc1500 _ _ <<<"${floods[3]}"
read -r _ bc1500x10 _ _ <<<"${floods[4]}"
if [ "${LIVE_FLOOD_WINDOW:-1}" != 0 ]; then
  run_window 64 paced-92 "$pc92" "$rate92" burst-92 "$bc92"
  run_window 1472 paced-1500 "$pc1500" "$rate1500" burst-1500 "$bc1500" burst-1500x10 "$bc1500x10"
fi

echo "Senders:"
sed 's/^/  /' "$work/sent.txt"
echo "Kernel drops:"
sed 's/^/  /' "$work/drops.txt"
echo
echo "Kept (share of those sent), and seconds from the flood's start to the last report:"
printf "%-14s %9s  %-24s %-24s %-24s %-24s\n" flood sent "tcpdump -w" "tcpdump -nn -XX" \
  "tarvelin-cli -i" window
cell() {  # TOOL FLOOD COUNT
  local got=${result["$1 $2"]:-}
  if [ -z "$got" ]; then echo "-"; else echo "$got ($(share "$got" "$3")) ${result["time $1 $2"]:-?} s"; fi
}
for f in "${floods[@]}"; do
  read -r name count _ _ <<<"$f"
  printf "%-14s %9d  %-24s %-24s %-24s %-24s\n" "$name" "$count" "$(cell tcpdump-w "$name" "$count")" \
    "$(cell tcpdump-XX "$name" "$count")" "$(cell tarvelin-cli "$name" "$count")" \
    "$(cell window "$name" "$count")"
done
echo
echo "The capture thread's source through tarvelin-capture against the same opened in process:"
echo "(kept, and reports a second from the flood's start until the backlog was done)"
printf "%-14s %9s  %-26s %-26s %s\n" flood sent "through helper" "in process" "helper/in-process"
for f in "${floods[@]}"; do
  read -r name count _ _ <<<"$f"
  h=${result["source-helper $name"]:-0}
  d=${result["source-direct $name"]:-0}
  hr=${result["rate source-helper $name"]:-0}
  dr=${result["rate source-direct $name"]:-0}
  printf "%-14s %9d  %-26s %-26s %s\n" "$name" "$count" \
    "$h ($(share "$h" "$count")), $hr/s" "$d ($(share "$d" "$count")), $dr/s" \
    "$(ratio "$h" "$d") kept, $(ratio "$hr" "$dr") a second"
done
echo
echo "Peak resident memory of tarvelin-cli -i (MB):"
for f in "${floods[@]}"; do
  read -r name _ _ _ <<<"$f"
  echo "  $name: ${result["rss tarvelin-cli $name"]:--}"
done
echo "Window, resident memory (MB): at start ${result["rss window start 1472"]:--}," \
  "before the $bc1500x10-datagram burst ${result["rss window before 1472"]:--}," \
  "peak during it ${result["rss window peak 1472"]:--}"
echo "Window, reports a second taking in a burst with the pane full:"
echo "  92-byte datagrams:   ${result["rate window burst-92"]:--}"
echo "  1500-byte datagrams: ${result["rate window burst-1500"]:--} ($bc1500)," \
  "${result["rate window burst-1500x10"]:--} ($bc1500x10)"
echo "Window, Стоп answered during a flood after (ms, click to capture closed):"
echo "  92-byte flood:   ${result["button 64"]:--}"
echo "  1500-byte flood: ${result["button 1472"]:--}"

# The targets: a figure of this run against its bound.
echo
echo "Targets:"
target() {  # TEXT VALUE BOUND >=|<=
  local verdict
  verdict=$(awk -v v="$2" -v b="$3" -v op="$4" \
    'BEGIN { if (v == "" || v == "-") print "not measured"; else if ((op == ">=" && v + 0 >= b + 0) || (op == "<=" && v + 0 <= b + 0)) print "met"; else print "MISSED" }')
  printf "  %-58s %10s %s %-8s %s\n" "$1" "${2:--}" "$4" "$3" "$verdict"
}
for f in "${floods[@]}"; do
  read -r name _ _ _ <<<"$f"
  w=${result["tcpdump-w $name"]:-}
  for tool in tarvelin-cli window; do
    got=${result["$tool $name"]:-}
    value=-
    [ -n "$got" ] && [ -n "$w" ] && value=$(ratio "$got" "$w")
    target "$tool / tcpdump -w kept, $name" "$value" 0.99 ">="
  done
done
target "window reports a second, 1500 bytes, pane full" "${result["rate window burst-1500"]:-}" \
  30000 ">="
target "window reports a second, 92 bytes, pane full" "${result["rate window burst-92"]:-}" 40000 ">="
growth=-
if [ -n "${result["rss window peak 1472"]:-}" ]; then
  growth=$((result["rss window peak 1472"] - result["rss window before 1472"]))
fi
target "window memory growth during the $bc1500x10 burst (MB)" "$growth" 100 "<="
