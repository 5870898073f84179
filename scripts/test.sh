#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Sets up, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build_dir=${BUILD_DIR:-build}
root_note() {
  cat <<NOTE
Running as $(id -un), not root: the tests that capture live, run programs as
another user or make network namespaces need root and skip themselves (ctest
lists them under "The following tests did not run" at the end, as Skipped).
Run every test as root, then take the test log back:
  sudo flock /tmp/tarvelin-netns.lock ctest --test-dir $build_dir --output-on-failure
  sudo chown -R "\$USER:" $build_dir/Testing
NOTE
}
[ "$(id -u)" -eq 0 ] || root_note
status=0
(cd "$build_dir" && QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} ctest --output-on-failure -j "$(nproc)" "$@") ||
  status=$?
[ "$(id -u)" -eq 0 ] || root_note
exit "$status"
