#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Makes the README's pictures of the windows, on the offscreen platform, in
# English (LANGUAGE):
#   scripts/screenshot.sh [CAPTURE_FILE]
#     docs/window.png, the window capturing: its reports those of a short name
#     lookup and web page, or of the first frames of CAPTURE_FILE;
#   scripts/screenshot.sh --statistics CAPTURE_FILE
#     docs/statistics.png, the statistics window after the window has read
#     CAPTURE_FILE.
# Uses the tests' build in build/ (BUILD_DIR), configured and built for this
# one program when it is not there yet.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
picture=docs/window.png
if [ "${1:-}" = "--statistics" ]; then
  [ $# -eq 2 ] || { echo "usage: scripts/screenshot.sh --statistics CAPTURE_FILE" >&2; exit 2; }
  picture=docs/statistics.png
fi
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} -DTARVELIN_BUILD_TESTS=ON
fi
cmake --build "$build_dir" -j "$(nproc)" --target window_screenshot
mkdir -p docs
if [ "$picture" = docs/statistics.png ]; then
  set -- --statistics "$picture" "$2"
else
  set -- "$picture" "$@"
fi
QT_QPA_PLATFORM=offscreen LANGUAGE=${LANGUAGE:-en} "$build_dir/tests/gui/window_screenshot" "$@"
echo "$picture: $(stat -c %s "$picture") bytes"
