#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Makes docs/window.png, the README's picture of the window capturing: the
# window on the offscreen platform, in English (LANGUAGE), its reports those
# of a short name lookup and web page, or of the first frames of CAPTURE_FILE.
#   scripts/screenshot.sh [CAPTURE_FILE]
# Uses the tests' build in build/ (BUILD_DIR), configured and built for this
# one program when it is not there yet.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} -DTARVELIN_BUILD_TESTS=ON
fi
cmake --build "$build_dir" -j "$(nproc)" --target window_screenshot
mkdir -p docs
QT_QPA_PLATFORM=offscreen LANGUAGE=${LANGUAGE:-en} \
  "$build_dir/tests/gui/window_screenshot" docs/window.png "$@"
echo "docs/window.png: $(stat -c %s docs/window.png) bytes"
