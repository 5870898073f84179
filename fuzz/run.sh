#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the libFuzzer targets with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/, then runs each for SECONDS
# (default 30). Exits non-zero when a target finds a crash.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
build=build-fuzz
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARVELIN_BUILD_FUZZ=ON -DTARVELIN_BUILD_GUI=OFF -DTARVELIN_BUILD_TESTS=OFF \
  -DTARVELIN_BUILD_BENCH=OFF "-DCMAKE_CXX_FLAGS=$flags" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
targets=(report_fuzzer link_layer_fuzzer capture_file_fuzzer pcap_stream_fuzzer helper_protocol_fuzzer)
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" make_seeds

# The common descriptor limit: a target that leaks descriptors fails here as
# it would for a user.
ulimit -Sn 1024

# Seeds: the named ones under fuzz/seeds/, and where the public captures are
# present (read where they lie, never copied into the repository) the captures
# themselves and the frames and datagrams cut from them.
corpus_dir=$(cd .. && pwd)/shared/corpus
seeds=("$build/corpus" fuzz/seeds)
rm -rf "$build/cut"
for target in "${targets[@]}"; do mkdir -p "$build/corpus/$target"; done
if [ -d "$corpus_dir" ]; then
  "$build/fuzz/make_seeds" "$corpus_dir" "$build/cut"
  seeds+=("$build/cut")
else
  echo "no public captures at $corpus_dir: named seeds only" >&2
fi

status=0
for target in "${targets[@]}"; do
  echo "== $target, ${seconds}s"
  mkdir -p "$build/crashes/$target"
  dirs=()
  for dir in "${seeds[@]}"; do [ -d "$dir/$target" ] && dirs+=("$dir/$target"); done
  case "$target" in
    capture_file_fuzzer) [ -d "$corpus_dir" ] && dirs+=("$corpus_dir") ;;
    # A capture file is a pcap stream written to a file.
    pcap_stream_fuzzer)
      dirs+=(fuzz/seeds/capture_file_fuzzer)
      [ -d "$corpus_dir" ] && dirs+=("$corpus_dir")
      ;;
  esac
  # New inputs go to the first folder, build-fuzz/corpus/TARGET.
  if ! "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$build/crashes/$target/" "${dirs[@]}" 2>"$build/$target.log"; then
    echo "$target found a fault; see $build/$target.log and $build/crashes/$target/" >&2
    tail -40 "$build/$target.log" >&2
    status=1
  else
    grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units)' "$build/$target.log" | tail -2
  fi
done
exit $status
