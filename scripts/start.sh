#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs what the programs need (when missing), builds the window, the
# capture helper and tarvelin-cli in build/ (BUILD_DIR), gives the helper the
# right to capture, and starts the window.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing "${run_packages[@]}"

build_dir=${BUILD_DIR:-build}
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  # A first build: the programs alone (scripts/test.sh adds the tests).
  cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} \
    -DTARVELIN_BUILD_TESTS=OFF -DTARVELIN_BUILD_BENCH=OFF ${CMAKE_EXTRA_ARGS:-}
fi
cmake --build "$build_dir" -j "$(nproc)" --target tarvelin tarvelin-cli tarvelin-capture

# Only the capture helper holds the right to capture, cap_net_raw; the build
# leaves it to its owner alone (mode 0700), so that no other user of this
# computer captures with it. A rebuild of the helper takes the right away, so
# it is given again when missing.
helper="$build_dir/src/capture_helper/tarvelin-capture"
getcap=$(command -v getcap || echo /usr/sbin/getcap)  # not on a user's PATH on Debian
if [ "$(id -u)" -ne 0 ] && ! "$getcap" "$helper" | grep -q cap_net_raw; then
  chmod 0700 "$helper"
  echo "Giving $helper (yours alone) the right to capture: sudo setcap cap_net_raw=ep"
  sudo setcap cap_net_raw=ep "$helper"
fi
exec "$build_dir/src/gui/tarvelin" "$@"
