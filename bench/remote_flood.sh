#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A capture on another computer against the same capture here, in one run. A
# veth pair joins two network namespaces made here; UDP datagrams go from B to
# A, sent with sendmmsg() (tarvelin_mmsg_flood), and tarvelin-cli, in A,
# captures on A's end of the pair: once there (-i VETH), once through SSH
# (-i ssh://root@127.0.0.1:PORT/VETH) to an OpenSSH server of this script's
# own on A's loopback, with a throwaway host key and user key in a folder made
# here, running this build's tarvelin-capture (--remote-helper). For each
# flood it prints the share of the datagrams reported and the reports a
# second (from the flood's start until the capture had worked off its
# backlog), remote against local; and, for each way, the time from
# tarvelin-cli's start to its "capturing on" line (the helper's ready line).
# Everything made here is removed at the end. Needs root and OpenSSH.
#
#   bench/remote_flood.sh [BUILD_DIR] [SCALE] [STARTS]
#
# SCALE (default 1) multiplies the datagram counts; STARTS (default 5) is how
# many starts each way is timed, apart from the floods.
set -euo pipefail
cd "$(dirname "$0")/.."
# tarvelin-cli's summary lines are read below in their English words.
export LANGUAGE=en
build=$(realpath "${1:-build}")
scale=${2:-1}
starts=${3:-5}
cli="$build/src/cli/tarvelin-cli"
helper="$build/src/capture_helper/tarvelin-capture"
flood="$build/bench/tarvelin_mmsg_flood"
sshd=/usr/sbin/sshd

[ "$(id -u)" -eq 0 ] || { echo "remote_flood.sh: needs root" >&2; exit 1; }
for f in "$cli" "$helper" "$flood"; do
  [ -x "$f" ] || { echo "remote_flood.sh: $f not built" >&2; exit 1; }
done
[ -x "$sshd" ] || { echo "remote_flood.sh: no $sshd (openssh-server)" >&2; exit 1; }
for tool in ssh ssh-keygen ip; do
  command -v "$tool" >/dev/null || { echo "remote_flood.sh: $tool not found" >&2; exit 1; }
done

id=$$
nsA="tvremote$id-a"
nsB="tvremote$id-b"
vethA="tvr${id}a"
vethB="tvr${id}b"
addrA=10.252.0.1
addrB=10.252.0.2
port=47200
sshPort=2299
work=$(mktemp -d)
# The spool's folder: a memory file system, as a desktop session's is.
spool=$(mktemp -d -p /dev/shm)
export XDG_RUNTIME_DIR=$spool
madeRun=0
pids=()

cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  ip netns del "$nsA" 2>/dev/null || true
  ip netns del "$nsB" 2>/dev/null || true
  [ "$madeRun" = 1 ] && rmdir /run/sshd 2>/dev/null
  rm -rf "$work" "$spool"
}
trap cleanup EXIT

# shellcheck source=bench/flood_common.sh
source bench/flood_common.sh
make_veth_pair "$nsA" "$nsB" "$vethA" "$vethB" "$addrA" "$addrB"

# The SSH server on A's loopback, and a client configuration that trusts it.
if [ ! -d /run/sshd ]; then
  mkdir -m 755 /run/sshd
  madeRun=1
fi
ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/user_key"
cp "$work/user_key.pub" "$work/authorized_keys"
cat >"$work/sshd_config" <<EOF
ListenAddress 127.0.0.1:$sshPort
HostKey $work/host_key
AuthorizedKeysFile $work/authorized_keys
StrictModes no
PidFile none
UsePAM no
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
EOF
echo "[127.0.0.1]:$sshPort $(cut -d' ' -f1,2 "$work/host_key.pub")" >"$work/known_hosts"
cat >"$work/ssh_config" <<EOF
Host *
  IdentityFile $work/user_key
  IdentitiesOnly yes
  UserKnownHostsFile $work/known_hosts
  GlobalKnownHostsFile /dev/null
  StrictHostKeyChecking yes
  UpdateHostKeys no
EOF
ip netns exec "$nsA" "$sshd" -D -e -f "$work/sshd_config" 2>"$work/sshd.err" &
pids+=($!)
for _ in $(seq 1 200); do
  grep -q "Server listening on 127.0.0.1" "$work/sshd.err" && break
  sleep 0.05
done
grep -q "Server listening on 127.0.0.1" "$work/sshd.err" ||
  { echo "remote_flood.sh: sshd did not start:" >&2; cat "$work/sshd.err" >&2; exit 1; }
export TARVELIN_SSH="ssh -F $work/ssh_config"

ip netns exec "$nsA" "$flood" sink "$addrA" "$port" &
pids+=($!)

n() { awk -v n="$1" -v s="$scale" 'BEGIN { printf "%d", n * s }'; }

# The floods: name, count, payload bytes, datagrams a second (0: at once).
floods=(
  "paced-92 $(n 200000) 64 100000"
  "burst-92 $(n 200000) 64 0"
  "paced-1500 $(n 50000) 1472 20000"
  "burst-1500 $(n 50000) 1472 0"
)

# The capture's place: A's end of the pair here, or through SSH.
where() {  # local | remote
  if [ "$1" = local ]; then
    echo "-i $vethA"
  else
    echo "-i ssh://root@127.0.0.1:$sshPort/$vethA --remote-helper $helper"
  fi
}

# The helper that the remote capture runs in A.
helper_pid() {
  local p
  for p in $(ip netns pids "$nsA"); do
    [ "$(cat "/proc/$p/comm" 2>/dev/null)" = tarvelin-captur ] && echo "$p"
  done | tail -1
}

# Starts tarvelin-cli capturing in A (local or remote) with the rest of its
# arguments; `cli_pid` is its process, and `started` the seconds from its
# start to its "capturing on" line (empty: it did not start).
start_cli() {  # WAY ARGS...
  local way=$1 t0
  shift
  : >"$work/err"
  t0=$(now)
  # shellcheck disable=SC2046 # where's words are meant to split
  ip netns exec "$nsA" "$cli" $(where "$way") "$@" >/dev/null 2>"$work/err" &
  cli_pid=$!
  pids+=("$cli_pid")
  started=""
  for _ in $(seq 1 20000); do
    if grep -q "capturing on" "$work/err"; then
      started=$(awk -v a="$t0" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }')
      return
    fi
    kill -0 "$cli_pid" 2>/dev/null || break
    sleep 0.001
  done
  echo "remote_flood.sh: the $way capture did not start:" >&2
  cat "$work/err" >&2
  exit 1
}

declare -A result

for way in local remote; do
  for i in $(seq 1 "$starts"); do
    start_cli "$way"
    result["start $way $i"]=$started
    kill -INT "$cli_pid"
    wait "$cli_pid" || true
  done
done

for f in "${floods[@]}"; do
  read -r name count payload rate <<<"$f"
  for way in local remote; do
    start_cli "$way" --from "$addrB" --to "$addrA"
    t0=$(now)
    ip netns exec "$nsB" "$flood" send "$addrA" "$port" "$count" "$payload" "$rate" \
      >>"$work/sent.txt"
    sleep 0.5
    # The remote capture's work is shared by tarvelin-cli, the SSH client and
    # server and the helper: done once none of them has used the processor
    # for a second.
    if [ "$way" = local ]; then
      wait_idle "$cli_pid" 1
    else
      wait_idle "$(helper_pid)" 1
      t_helper=$idle_at
      wait_idle "$cli_pid" 1
      idle_at=$(awk -v a="$t_helper" -v b="$idle_at" 'BEGIN { print (a > b ? a : b) }')
    fi
    t1=$idle_at
    kill -INT "$cli_pid"
    wait "$cli_pid" || true
    got=$(awk '/reports shown/ { print $1 }' "$work/err")
    result["$way $name"]=$got
    result["drop $way $name"]=$(awk '/dropped by kernel/ { print $1 }' "$work/err")
    result["rate $way $name"]=$(awk -v n="$got" -v a="$t0" -v b="$t1" \
      'BEGIN { printf "%.0f", n / (b - a) }')
  done
done

echo "Senders:"
sed 's/^/  /' "$work/sent.txt"
echo
echo "Reported (share of those sent; kernel drops), and reports a second from the flood's start"
echo "until the backlog was done: tarvelin-cli -i $vethA against -i ssh://root@127.0.0.1/$vethA"
printf "%-12s %8s  %-34s %-34s %s\n" flood sent local remote "remote/local"
for f in "${floods[@]}"; do
  read -r name count _ _ <<<"$f"
  l=${result["local $name"]:-0}
  r=${result["remote $name"]:-0}
  lr=${result["rate local $name"]:-0}
  rr=${result["rate remote $name"]:-0}
  printf "%-12s %8d  %-34s %-34s %s\n" "$name" "$count" \
    "$l ($(share "$l" "$count"); ${result["drop local $name"]:--}), $lr/s" \
    "$r ($(share "$r" "$count"); ${result["drop remote $name"]:--}), $rr/s" \
    "$(ratio "$r" "$l") kept, $(ratio "$rr" "$lr") a second"
done
echo
echo "Seconds from tarvelin-cli's start to its capturing-on line ($starts starts each):"
for way in local remote; do
  times=()
  for i in $(seq 1 "$starts"); do times+=("${result["start $way $i"]}"); done
  median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  echo "  $way: ${times[*]} (median $median)"
done
