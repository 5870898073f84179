#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# What the traffic statistics cost a live capture: tarvelin-cli -i lo (reports
# to /dev/null) takes a loopback UDP flood paced at RATE datagrams a second,
# with --stats and without, in alternate rounds; for each it prints the
# processor time tarvelin-cli used (user and system, its capture and main
# threads) and the reports it made, then the ratio of the medians. Then the
# same for tarvelin-cli -r on make_capture's capture (as fast as it reads).
# Needs root.
#
#   bench/stats_flood.sh [BUILD_DIR] [COUNT] [RATE] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
export LANGUAGE=en
build=${1:-build}
count=${2:-500000}
rate=${3:-50000}
rounds=${4:-3}
cli="$build/src/cli/tarvelin-cli"
flood="$build/bench/tarvelin_udp_flood"
make_capture="$build/bench/make_capture"
port=47300

[ "$(id -u)" -eq 0 ] || { echo "stats_flood.sh: needs root" >&2; exit 1; }
for f in "$cli" "$flood" "$make_capture"; do
  [ -x "$f" ] || { echo "stats_flood.sh: $f not built" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -INT "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=bench/flood_common.sh
source bench/flood_common.sh

ticks=$(getconf CLK_TCK)
# Processor seconds that process $1 has used.
cpu_of() { awk -v t="$ticks" '{ printf "%.2f", ($14 + $15) / t }' "/proc/$1/stat"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# One live round, tarvelin-cli given the options "$@"; prints "SECONDS REPORTS".
live_round() {
  local err="$work/err" pid
  : >"$err"
  "$cli" -i lo "$@" -- "udp and dst port $port" >/dev/null 2>"$err" &
  pid=$!
  pids+=("$pid")
  for _ in $(seq 1 500); do grep -q '^tarvelin-cli: capturing on' "$err" && break; sleep 0.02; done
  "$flood" "$count" 64 "$port" 0 "$rate" >/dev/null
  wait_idle "$pid" 0.5
  local cpu
  cpu=$(cpu_of "$pid")
  kill -INT "$pid"
  wait "$pid" || true
  echo "$cpu $(awk '/reports shown/ { print $1 }' "$err")"
}

echo "live: $count UDP datagrams at $rate a second on lo, $rounds rounds each"
for mode in without with; do : >"$work/$mode"; done
for round in $(seq 1 "$rounds"); do
  for mode in without with; do
    flags=()
    [ "$mode" = with ] && flags=(--stats)
    result=$(live_round "${flags[@]}")
    echo "  round $round $mode statistics: ${result% *} s of processor time, ${result#* } reports"
    echo "${result% *}" >>"$work/$mode"
  done
done
a=$(median <"$work/without")
b=$(median <"$work/with")
echo "  median: $a s without, $b s with statistics: counting costs" \
  "$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.1f", (b - a) / a * 100 }') % (bound: 5 %)"

"$make_capture" --ipv6 "$work/capture.pcap" 200000 >/dev/null
echo "file: tarvelin-cli -r of make_capture's 200,000 datagrams, $rounds rounds each"
for mode in without with; do : >"$work/file-$mode"; done
for round in $(seq 1 "$rounds"); do
  for mode in without with; do
    flags=()
    [ "$mode" = with ] && flags=(--stats)
    /usr/bin/time -f "%U %S" -o "$work/time" "$cli" -r "$work/capture.pcap" "${flags[@]}" >/dev/null
    awk '{ printf "%.2f\n", $1 + $2 }' "$work/time" >>"$work/file-$mode"
  done
done
a=$(median <"$work/file-without")
b=$(median <"$work/file-with")
echo "  median: $a s without, $b s with statistics: counting costs" \
  "$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.1f", (b - a) / a * 100 }') % (bound: 5 %)"
