#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Times `tarvelin-cli --connections` against `ss -tanp` on the same TCP table
# of CONNECTIONS loopback connections (default 10000, that is 20000
# connected endpoints and a listener per helper) that it opens itself, and
# prints the ratio. The connections are spread over helpers of at most 4000
# each, so no process needs more than about 8000 open files.
#
#   bench/connections_vs_ss.sh [CONNECTIONS] [RUNS]
#
# TARVELIN_CLI and OPEN_CONNECTIONS name the two programs (defaults: the
# build-bench build directory). FAMILY picks the loopback the helpers use: 4
# (127.0.0.1, the default), 6 (::1), or mixed (the helpers take turns).
# Raising the open-file limit needs root.
set -eu

connections=${1:-10000}
runs=${2:-7}
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD_DIR:-$here/../build-bench}
cli=${TARVELIN_CLI:-$build/src/cli/tarvelin-cli}
helper=${OPEN_CONNECTIONS:-$build/bench/open_connections}
for program in "$cli" "$helper"; do
  [ -x "$program" ] || { echo "connections_vs_ss: $program is not built" >&2; exit 2; }
done
command -v ss >/dev/null || { echo "connections_vs_ss: ss is not installed" >&2; exit 2; }

family=${FAMILY:-4}
case "$family" in 4|6|mixed) ;; *) echo "connections_vs_ss: FAMILY must be 4, 6 or mixed" >&2; exit 2;; esac

case "$connections" in ''|*[!0-9]*) echo "connections_vs_ss: CONNECTIONS must be a number" >&2; exit 2;; esac
[ "$connections" -ge 1 ] && [ "$connections" -le 30000 ] ||
  { echo "connections_vs_ss: CONNECTIONS must be 1..30000" >&2; exit 2; }

work=$(mktemp -d)
holders=""
cleanup() {
  exec 3>&- 2>/dev/null || true
  for pid in $holders; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Every helper reads the same pipe; they hold their connections until it
# closes (and give up on their own after ten minutes).
mkfifo "$work/in"
left=$connections
n=0
while [ "$left" -gt 0 ]; do
  share=$((left > 4000 ? 4000 : left))
  case "$family" in
    mixed) helper_family=$((n % 2 == 0 ? 4 : 6));;
    *) helper_family=$family;;
  esac
  "$helper" "$share" 600 "$helper_family" <"$work/in" >"$work/ready.$n" &
  holders="$holders $!"
  left=$((left - share))
  n=$((n + 1))
done
exec 3>"$work/in"

endpoints=0
i=0
while [ "$i" -lt "$n" ]; do
  waited=0
  until grep -q '^ready' "$work/ready.$i" 2>/dev/null; do
    for pid in $holders; do
      kill -0 "$pid" 2>/dev/null || { echo "connections_vs_ss: a helper failed" >&2; exit 1; }
    done
    waited=$((waited + 1))
    [ "$waited" -le 1200 ] || { echo "connections_vs_ss: a helper did not get ready" >&2; exit 1; }
    sleep 0.1
  done
  endpoints=$((endpoints + $(sed -n 's/^ready //p' "$work/ready.$i")))
  i=$((i + 1))
done

now_ns() { date +%s%N; }

# Both list the same table: check that each sees every endpoint.
ours_rows=$("$cli" --connections | wc -l)
ss_rows=$(ss -tanp | wc -l)
echo "endpoints opened: $endpoints; rows: tarvelin-cli $ours_rows, ss -tanp $((ss_rows - 1))"
if [ "$ours_rows" -lt "$endpoints" ]; then
  echo "connections_vs_ss: tarvelin-cli lists fewer rows than were opened" >&2
  exit 1
fi

ours_total=0
ss_total=0
i=0
while [ "$i" -lt "$runs" ]; do
  start=$(now_ns); "$cli" --connections >/dev/null; end=$(now_ns)
  ours_total=$((ours_total + end - start))
  start=$(now_ns); ss -tanp >/dev/null; end=$(now_ns)
  ss_total=$((ss_total + end - start))
  i=$((i + 1))
done

awk -v o="$ours_total" -v s="$ss_total" -v n="$runs" 'BEGIN {
  printf "tarvelin-cli --connections: %.1f ms per run\n", o / n / 1e6
  printf "ss -tanp:                   %.1f ms per run\n", s / n / 1e6
  printf "ratio (tarvelin / ss):      %.2f  (at most 1.00 is the target)\n", o / s
}'
