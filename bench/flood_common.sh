# SPDX-License-Identifier: GPL-2.0-or-later
# Shell functions of the flood benchmarks (sourced).

now() { date +%s.%N; }
# N as a share of D, and A / B (0 and "-" when there is nothing to divide by).
share() { awk -v n="$1" -v d="$2" 'BEGIN { if (d > 0) printf "%.1f%%", 100 * n / d; else print "-" }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b ? a / b : 0 }'; }

# Waits until process $1 has used no CPU for ${2:-0.2} s (its backlog is
# done), at most 120 s; then `idle_at` is when it last used some.
wait_idle() {
  local last="" t
  idle_at=$(now)
  for _ in $(seq 1 6000); do
    t=$(awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo gone)
    if [ "$t" != "$last" ]; then
      idle_at=$(now)
      last=$t
    elif awk -v a="$idle_at" -v b="$(now)" -v q="${2:-0.2}" 'BEGIN { exit !(b - a >= q) }'; then
      return 0
    fi
    sleep 0.02
  done
}
