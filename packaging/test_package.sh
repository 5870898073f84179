#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Debian package from the build in BUILD_DIR (default build/),
# checks it with lintian and its AppStream metadata with appstreamcli,
# installs it with dpkg and checks that the capture helper is
# root:GROUP 0750 with cap_net_raw alone; that a member of the group captures
# with tarvelin-cli exactly the one datagram sent after the readiness line;
# that a user outside the group is refused, told why; and that a purge leaves
# no file and no override behind but keeps the system group with its members.
# Root only. The group may exist before (a run before this one leaves it): the
# package then keeps it, with the member added to it before the install. The
# two users and the network namespace it makes are removed at the end, as is
# the package; the group stays, as a purge leaves it.
set -euo pipefail
cd "$(dirname "$0")/.."
fail() {
  echo "package test: $*" >&2
  exit 1
}
[ "$(id -u)" -eq 0 ] || fail "needs root (it installs the package)"
build_dir=$(realpath "${BUILD_DIR:-build}")
group=$(sed -n 's/^TARVELIN_CAPTURE_GROUP:STRING=//p' "$build_dir/CMakeCache.txt")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
helper=/usr/libexec/tarvelin/tarvelin-capture
dpkg-query -W tarvelin >/dev/null 2>&1 && fail "a package tarvelin is installed already"
group_existed=0
getent group "$group" >/dev/null && group_existed=1

work=$(mktemp -d /tmp/tarvelin-package-XXXXXX)
chmod 0755 "$work"
member=tvlm$$
outsider=tvlo$$
ns=tvlpkg$$
installed=0
cleanup() {
  set +e
  ip netns del "$ns" 2>/dev/null
  for user in "$member" "$outsider"; do
    getent passwd "$user" >/dev/null && userdel "$user"
  done
  [ "$installed" -eq 1 ] && dpkg --purge tarvelin >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

echo "== package: build"
cmake --build "$build_dir" -j "$(nproc)" >/dev/null
cpack --config "$build_dir/CPackConfig.cmake" -B "$work" >/dev/null
deb="$work/tarvelin_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$work")"
dpkg-deb --field "$deb" Depends | grep -q "libpcap" || fail "the dependencies lack libpcap"

echo "== package: lintian and appstreamcli"
lintian --fail-on error --allow-root "$deb"
appstreamcli validate --no-net "$build_dir"/packaging/*.metainfo.xml

echo "== package: install"
useradd --no-create-home --user-group --shell /usr/sbin/nologin "$member"
useradd --no-create-home --user-group --shell /usr/sbin/nologin "$outsider"
# In a group that exists already the member joins before the install, which
# keeps the group and the membership.
if [ "$group_existed" -eq 1 ]; then usermod -aG "$group" "$member"; fi
dpkg -i "$deb" >/dev/null
installed=1
getent group "$group" >/dev/null || fail "the install made no group $group"
rights=$(stat -c '%U:%G %a' "$helper")
[ "$rights" = "root:$group 750" ] || fail "the helper is $rights, not root:$group 750"
caps=$(getcap "$helper")
[ "$caps" = "$helper cap_net_raw=ep" ] || fail "the helper holds '$caps', not cap_net_raw=ep"
for program in /usr/bin/tarvelin /usr/bin/tarvelin-cli; do
  [ -z "$(getcap "$program")" ] || fail "$program holds a capability"
done

is_member() {
  getent group "$group" | cut -d: -f4 | tr ',' '\n' | grep -qxF "$member"
}
if [ "$group_existed" -eq 1 ]; then
  is_member || fail "the install took $member out of the group $group"
else
  usermod -aG "$group" "$member"
fi
as() {
  local user=$1
  shift
  LC_ALL=C.UTF-8 setpriv --reuid="$user" --regid="$user" --init-groups -- "$@"
}

echo "== package: a member captures"
ip netns add "$ns"
ip -n "$ns" link set lo up
(cd "$work" && ip netns exec "$ns" timeout 60 setpriv --reuid="$member" --regid="$member" \
  --init-groups -- env LC_ALL=C.UTF-8 LANGUAGE=en tarvelin-cli -i lo -c 1 >"$work/out" 2>"$work/err") &
cli=$!
for _ in $(seq 300); do
  grep -q "^tarvelin-cli: capturing on lo" "$work/err" 2>/dev/null && break
  kill -0 "$cli" 2>/dev/null || break
  sleep 0.1
done
grep -q "^tarvelin-cli: capturing on lo" "$work/err" || fail "no readiness: $(cat "$work/err")"
ip netns exec "$ns" bash -c 'printf tarvelin > /dev/udp/127.0.0.1/7777'
wait "$cli" || fail "tarvelin-cli failed as a member: $(cat "$work/err")"
reports=$(grep -c "Packet ID: " "$work/out" || true)
[ "$reports" = 1 ] || fail "$reports reports, not 1: $(cat "$work/out" "$work/err")"

echo "== package: a user outside the group is refused"
status=0
(cd "$work" && as "$outsider" tarvelin-cli -i lo -c 1 >"$work/out" 2>"$work/err") || status=$?
[ "$status" = 1 ] || fail "exit $status as a user outside the group"
head -1 "$work/err" | grep -qxF "tarvelin-cli: $helper: Permission denied" ||
  fail "not refused by name: $(cat "$work/err")"
grep -qF "usermod -aG $group" "$work/err" || fail "no hint to join the group: $(cat "$work/err")"
[ ! -s "$work/out" ] || fail "reports printed for a user outside the group"

echo "== package: purge"
dpkg -L tarvelin >"$work/files"
dpkg --purge tarvelin >/dev/null
installed=0
while read -r path; do
  [ -d "$path" ] && [ "$path" != "${path#/usr/libexec/tarvelin}" ] && fail "left: $path"
  [ -d "$path" ] || [ ! -e "$path" ] || fail "left: $path"
done <"$work/files"
for path in /usr/libexec/tarvelin /usr/share/doc/tarvelin; do
  [ ! -e "$path" ] || fail "left: $path"
done
getent group "$group" >/dev/null || fail "the purge removed the system group $group"
is_member || fail "the purge took $member out of the group $group"
dpkg-statoverride --list "$helper" >/dev/null && fail "the override of $helper is left"
echo "package test: $(basename "$deb") installs, captures for its group alone and purges clean, keeping its group"
