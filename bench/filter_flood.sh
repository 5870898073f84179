#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The capture filter in the kernel against the capture filter after the pipe,
# on the same loopback flood of which 1 % matches the filter. The flood runs
# on the loopback interface of a network namespace made here (removed at the
# end), so no other traffic mixes in. Each capture in turn runs alone on it
# (tarvelin_filter_flood: through tarvelin-capture, as tarvelin-cli -i
# captures, the filter given to the helper or matched by the front end with
# CaptureFilter) and is stopped once it has worked off its backlog. For each
# it prints the reports shown, the kernel's counts, the bytes the helper wrote
# to the front end and the processor time of the front end and of the helper,
# and the ratios kernel / after the pipe. Needs root.
#
#   bench/filter_flood.sh [BUILD_DIR] [COUNT]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
count=${2:-200000}
every=100
port=47000
expression="udp dst port $((port + 1))"
program="$build/bench/tarvelin_filter_flood"
flood="$build/bench/tarvelin_udp_flood"

[ "$(id -u)" -eq 0 ] || { echo "filter_flood.sh: needs root" >&2; exit 1; }
for f in "$program" "$flood"; do
  [ -x "$f" ] || { echo "filter_flood.sh: $f not built" >&2; exit 1; }
done
command -v ip >/dev/null || { echo "filter_flood.sh: ip not found" >&2; exit 1; }

ns="tvfilter$$"
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  ip netns del "$ns" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

ip netns add "$ns"
ip -n "$ns" link set lo up

source bench/flood_common.sh

declare -A result
for mode in kernel pipe; do
  ip netns exec "$ns" "$program" "$mode" lo "$expression" >/dev/null 2>"$work/$mode.err" &
  pid=$!
  pids=("$pid")
  for _ in $(seq 1 200); do
    grep -q "capturing on" "$work/$mode.err" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  grep -q "capturing on" "$work/$mode.err" || {
    echo "filter_flood.sh: the $mode capture did not start:" >&2
    cat "$work/$mode.err" >&2
    exit 1
  }
  ip netns exec "$ns" "$flood" "$count" 64 "$port" "$every" >"$work/$mode.flood"
  # Stopped once the front end has worked off what the flood left in the buffers.
  sleep 0.5
  wait_idle "$pid" 1
  kill -INT "$pid"
  wait "$pid" || { echo "filter_flood.sh: the $mode capture failed:" >&2; cat "$work/$mode.err" >&2; exit 1; }
  pids=()
  for key in "reports shown" "received by filter" "dropped by kernel" "bytes written by the helper" \
    "processor time of the front end" "processor time of the helper"; do
    result["$mode $key"]=$(awk -v k="$key" 'index($0, k) { print $1 }' "$work/$mode.err")
  done
  result["$mode flood"]=$(cat "$work/$mode.flood")
done

echo "datagrams: $count (UDP, 64 payload bytes, 127.88.0.1 -> 127.88.0.2 on a namespace's lo;" \
  "1 in $every to port $((port + 1)))"
echo "filter: $expression"
echo "kernel: ${result["kernel flood"]}"
echo "pipe:   ${result["pipe flood"]}"
printf "%-34s %16s %16s %10s\n" "" "in the kernel" "after the pipe" "ratio"
row() {  # LABEL KEY
  printf "%-34s %16s %16s %10s\n" "$1" "${result["kernel $2"]}" "${result["pipe $2"]}" \
    "$(ratio "${result["kernel $2"]}" "${result["pipe $2"]}")"
}
row "reports shown" "reports shown"
row "received by filter (kernel)" "received by filter"
row "dropped by kernel" "dropped by kernel"
row "bytes helper -> front end" "bytes written by the helper"
row "front end processor time (s)" "processor time of the front end"
row "helper processor time (s)" "processor time of the helper"
