#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs what Tarvelin and its tests need on Debian 12 (when missing) and
# builds everything, tests and benchmarks included, in build/ (BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing "${run_packages[@]}" "${test_packages[@]}"

build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} \
  -DTARVELIN_BUILD_TESTS=ON -DTARVELIN_BUILD_BENCH=ON ${CMAKE_EXTRA_ARGS:-}
cmake --build "$build_dir" -j "$(nproc)"
