#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Times `tarvelin-cli -r` against `tcpdump -nn -XX -r` on the same deterministic
# capture of 200,000 IPv4 datagrams, output to /dev/null, and prints the ratio
# of their processor times and both peak memory sizes. With --ipv6 every other
# datagram of the capture is IPv6 (make_capture --ipv6).
# Usage: bench/cli_vs_tcpdump.sh [--ipv6] [COUNT]   (BUILD_DIR, default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
families=()
kind="IPv4 datagrams"
if [ "${1:-}" = --ipv6 ]; then
  families=(--ipv6)
  kind="datagrams, every other one IPv6"
  shift
fi
count=${1:-200000}
cmake --build "$build" --target tarvelin-cli make_capture >/dev/null
for tool in /usr/bin/time tcpdump; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
capture=$work/bench.pcap
"$build/bench/make_capture" "${families[@]}" "$capture" "$count"
echo "capture: $count $kind, $(stat -c %s "$capture") bytes"

# measure NAME COMMAND...: runs it once with the file in the page cache, prints
# "cpu_seconds wall_seconds peak_kib".
measure() {
  local log=$work/$1.time
  shift
  /usr/bin/time -v -o "$log" "$@" >/dev/null 2>"$work/stderr" || {
    cat "$work/stderr" >&2
    exit 1
  }
  awk -F': ' '
    /User time/ {u=$2} /System time/ {s=$2} /Maximum resident/ {m=$2}
    /Elapsed \(wall clock\)/ {n=split($2,p,":"); w=0; for(i=1;i<=n;i++) w=w*60+p[i]}
    END {printf "%.2f %.2f %d\n", u+s, w, m}' "$log"
}

cat "$capture" >/dev/null
read -r cli_cpu cli_wall cli_rss < <(measure cli "$build/src/cli/tarvelin-cli" -r "$capture")
read -r td_cpu td_wall td_rss < <(measure tcpdump tcpdump -nn -XX -r "$capture")
# Memory must not grow with the capture: the same run on a tenth of it.
small=$work/small.pcap
"$build/bench/make_capture" "${families[@]}" "$small" $((count / 10))
read -r _ _ small_rss < <(measure small "$build/src/cli/tarvelin-cli" -r "$small")

printf '%-14s %10s %10s %14s\n' program "cpu s" "wall s" "peak RSS KiB"
printf '%-14s %10s %10s %14s\n' tarvelin-cli "$cli_cpu" "$cli_wall" "$cli_rss"
printf '%-14s %10s %10s %14s\n' "tcpdump -XX" "$td_cpu" "$td_wall" "$td_rss"
awk -v c="$cli_cpu" -v t="$td_cpu" -v cw="$cli_wall" -v tw="$td_wall" -v n="$count" 'BEGIN {
  printf "tcpdump per datagram: %.1f us cpu; tarvelin-cli: %.2f us cpu\n", t*1e6/n, c*1e6/n
  printf "ratio (tcpdump / tarvelin-cli): %.1fx cpu, %.1fx wall (target: at least 20x)\n",
         t/(c>0?c:0.01), tw/(cw>0?cw:0.01) }'

# The same datagrams in a pcapng file whose two interfaces differ in link type
# (one more frame, raw IPv4, made with Wireshark's editcap and mergecap):
# libpcap refuses such a file, so tarvelin-cli reads it through libwiretap.
if command -v editcap >/dev/null && command -v mergecap >/dev/null; then
  editcap -r -C 14 -T rawip4 "$capture" "$work/raw.pcap" 1
  mergecap -a -w "$work/mixed.pcapng" "$capture" "$work/raw.pcap"
  cat "$work/mixed.pcapng" >/dev/null
  read -r mixed_cpu mixed_wall mixed_rss < <(measure mixed "$build/src/cli/tarvelin-cli" -r "$work/mixed.pcapng")
  printf '%-14s %10s %10s %14s\n' "... mixed pcapng" "$mixed_cpu" "$mixed_wall" "$mixed_rss"
  awk -v c="$mixed_cpu" -v t="$td_cpu" -v cw="$mixed_wall" -v tw="$td_wall" 'BEGIN {
    printf "ratio (tcpdump on the pcap / tarvelin-cli on the mixed pcapng): %.1fx cpu, %.1fx wall\n",
           t/(c>0?c:0.01), tw/(cw>0?cw:0.01) }'
else
  echo "editcap or mergecap is missing: the mixed pcapng is not measured" >&2
fi
echo "tarvelin-cli peak RSS with $((count / 10)) datagrams: $small_rss KiB (with $count: $cli_rss KiB)"
