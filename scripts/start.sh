#!/usr/bin/env bash
# Sets up, builds and starts the windowed program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build_dir=${BUILD_DIR:-build}
# Only the capture helper holds the right to capture; a rebuild of it takes
# the right away, so it is given again when missing.
helper="$build_dir/src/capture_helper/tarvelin-capture"
getcap=$(command -v getcap || echo /usr/sbin/getcap)  # not on a user's PATH on Debian
if [ "$(id -u)" -ne 0 ] && ! "$getcap" "$helper" | grep -q cap_net_admin; then
  echo "Giving $helper the right to capture: sudo setcap cap_net_raw,cap_net_admin=ep"
  sudo setcap cap_net_raw,cap_net_admin=ep "$helper"
fi
exec "$build_dir/src/gui/tarvelin" "$@"
