#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# What naming the programs of the datagrams costs under a loopback UDP flood:
# tarvelin-cli -i lo with --process (each frame attributed to its socket's
# program as it is read, as the window's live captures do) against the same
# capture without, each alone on the same flood, in turn. For each it prints
# the processor time of tarvelin-cli (the helper does the same work in both)
# and the flood's time; then the difference as a share of one core over the
# flood, and per million datagrams. Needs root.
#
#   bench/process_flood.sh [BUILD_DIR] [COUNT] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
export LANGUAGE=en
build=${1:-build}
count=${2:-200000}
rounds=${3:-3}
cli="$build/src/cli/tarvelin-cli"
flood="$build/bench/tarvelin_udp_flood"
port=47000

[ "$(id -u)" -eq 0 ] || { echo "process_flood.sh: needs root" >&2; exit 1; }
for f in "$cli" "$flood"; do
  [ -x "$f" ] || { echo "process_flood.sh: $f not built" >&2; exit 1; }
done

work=$(mktemp -d)
ns="tvpflood$$"
cli_pid=""
cleanup() {
  [ -n "$cli_pid" ] && kill -INT "$cli_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  ip netns del "$ns" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
ip netns add "$ns"
ip -n "$ns" link set lo up

source bench/flood_common.sh

ticks=$(getconf CLK_TCK)
# Processor seconds of process $1 so far.
cpu_of() { awk -v t="$ticks" '{ printf "%.2f", ($14 + $15) / t }' "/proc/$1/stat"; }

# One capture of one flood; prints "PROCESSOR_SECONDS FLOOD_SECONDS REPORTS".
run() {
  # ip netns exec runs the program in its own process: $! is tarvelin-cli's.
  ip netns exec "$ns" "$cli" -i lo "$@" >/dev/null 2>"$work/cli.err" &
  cli_pid=$!
  for _ in $(seq 1 200); do
    grep -q "capturing on" "$work/cli.err" && break
    sleep 0.05
  done
  local t0 t1 cpu
  t0=$(now)
  ip netns exec "$ns" "$flood" "$count" 64 "$port" >/dev/null
  t1=$(now)
  sleep 0.5
  wait_idle "$cli_pid" 1
  cpu=$(cpu_of "$cli_pid")
  kill -INT "$cli_pid"
  wait "$cli_pid" || true
  cli_pid=""
  local got
  got=$(awk '/reports shown/ { print $1 }' "$work/cli.err")
  echo "$cpu $(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }') $got"
}

echo "datagrams per flood: $count (UDP, 64 payload bytes, on lo)"
printf "%-6s %-28s %-28s %s\n" round "without --process" "with --process" "extra: core share, s per 1e6"
for round in $(seq 1 "$rounds"); do
  read -r cpu0 t0 got0 < <(run)
  read -r cpu1 t1 got1 < <(run --process)
  printf "%-6s %-28s %-28s %s\n" "$round" \
    "${cpu0}s cpu, ${t0}s, $got0" "${cpu1}s cpu, ${t1}s, $got1" \
    "$(awk -v a="$cpu0" -v b="$cpu1" -v t="$t1" -v n="$count" \
      'BEGIN { printf "%.1f%%, %.2f", 100 * (b - a) / t, (b - a) * 1e6 / n }')"
done
