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

# Namespaces NS_A and NS_B joined by a veth pair, VETH_A (ADDR_A/24) in A and
# VETH_B (ADDR_B/24) in B, up, with loopback and without IPv6:
#   make_veth_pair NS_A NS_B VETH_A VETH_B ADDR_A ADDR_B
make_veth_pair() {
  local nsA=$1 nsB=$2 vethA=$3 vethB=$4 addrA=$5 addrB=$6 ns mac
  ip netns add "$nsA"
  ip netns add "$nsB"
  ip link add "$vethA" netns "$nsA" type veth peer name "$vethB" netns "$nsB"
  ip -n "$nsA" addr add "$addrA/24" dev "$vethA"
  ip -n "$nsB" addr add "$addrB/24" dev "$vethB"
  for ns in "$nsA" "$nsB"; do
    ip -n "$ns" link set lo up
    ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1
  done
  ip -n "$nsA" link set "$vethA" up
  ip -n "$nsB" link set "$vethB" up
  # The address is known, so no ARP exchange starts in the middle of a flood.
  mac=$(ip -n "$nsA" -o link show "$vethA" | sed -n 's/.*link\/ether \([0-9a-f:]*\).*/\1/p')
  ip -n "$nsB" neigh replace "$addrA" lladdr "$mac" dev "$vethB" nud permanent
}
