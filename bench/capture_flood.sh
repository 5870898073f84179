#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Loopback UDP flood: the share of the datagrams that tarvelin-cli -i lo
# reports (output to /dev/null) against the share tcpdump -i lo -w /dev/null
# captures of the same flood, both capturing at once; tarvelin-cli is stopped
# once it has worked off its backlog, and its reports a second are from the
# flood's start to then. Needs root.
#
#   bench/capture_flood.sh [BUILD_DIR] [COUNT] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
# The cli's summary lines are read below in their English words.
export LANGUAGE=en
build=${1:-build}
count=${2:-200000}
rounds=${3:-1}
cli="$build/src/cli/tarvelin-cli"
flood="$build/bench/tarvelin_udp_flood"
from=127.88.0.1
to=127.88.0.2
port=47000

[ "$(id -u)" -eq 0 ] || { echo "capture_flood.sh: needs root" >&2; exit 1; }
for f in "$cli" "$flood"; do
  [ -x "$f" ] || { echo "capture_flood.sh: $f not built" >&2; exit 1; }
done
command -v tcpdump >/dev/null || { echo "capture_flood.sh: tcpdump not found" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -INT "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

source bench/flood_common.sh

echo "datagrams per round: $count (UDP, 64 payload bytes, $from -> $to:$port on lo)"
for round in $(seq 1 "$rounds"); do
  pids=()
  tcpdump -i lo -w /dev/null "udp and src host $from and dst host $to and dst port $port" \
    2>"$work/tcpdump.err" &
  pids+=($!)
  "$cli" -i lo --from "$from" --to "$to" >/dev/null 2>"$work/cli.err" &
  cli_pid=$!
  pids+=($cli_pid)

  # Both say when they capture.
  for _ in $(seq 1 100); do
    grep -q "listening on" "$work/tcpdump.err" && grep -q "capturing on" "$work/cli.err" && break
    sleep 0.05
  done

  t0=$(now)
  "$flood" "$count" 64 "$port" >"$work/flood.out"
  # Stopped once tarvelin-cli has worked off what the flood left in the buffers.
  sleep 0.5
  wait_idle "$cli_pid" 1
  t1=$idle_at
  kill -INT "${pids[@]}"
  wait "${pids[@]}" || true
  pids=()

  tcpdump_got=$(awk '/packets captured/ { print $1 }' "$work/tcpdump.err")
  tcpdump_drop=$(awk '/dropped by kernel/ { print $1 }' "$work/tcpdump.err")
  cli_got=$(awk '/reports shown/ { print $1 }' "$work/cli.err")
  cli_drop=$(awk '/dropped by kernel/ { print $1 }' "$work/cli.err")
  echo "round $round: $(cat "$work/flood.out")"
  echo "  tarvelin-cli: $cli_got reported ($(share "$cli_got" "$count")), kernel dropped $cli_drop," \
    "$(awk -v n="$cli_got" -v a="$t0" -v b="$t1" 'BEGIN { printf "%.0f", n / (b - a) }') a second"
  echo "  tcpdump:      $tcpdump_got captured ($(share "$tcpdump_got" "$count")), kernel dropped $tcpdump_drop"
  echo "  ratio tarvelin-cli / tcpdump: $(ratio "$cli_got" "$tcpdump_got")"
done
