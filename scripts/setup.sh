#!/usr/bin/env bash
# Installs what Tarvelin needs on Debian 12 (when missing) and builds it in build/.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake pkg-config qt6-base-dev libpcap-dev libwiretap-dev libwsutil-dev
          libglib2.0-dev libgtest-dev libgmock-dev
          libbenchmark-dev tshark tcpdump iproute2 iputils-ping netcat-openbsd fonts-liberation
          clang libclang-rt-14-dev xauth xvfb xdotool x11-utils time libcap2-bin
          qt6-tools-dev qt6-l10n-tools)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
fi

build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} ${CMAKE_EXTRA_ARGS:-}
cmake --build "$build_dir" -j "$(nproc)"
