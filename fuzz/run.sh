#!/usr/bin/env bash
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
targets=(report_fuzzer link_layer_fuzzer capture_file_fuzzer)
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

# Seeds: a few datagrams and, where the corpus is present, real capture files.
corpus_dir=$(cd .. && pwd)/shared/corpus
for target in "${targets[@]}"; do mkdir -p "$build/corpus/$target"; done
printf '\x00\x2e\x45\x00\x00\x2e\x4a\x3c\x00\x00\x80\x06\x04\x49\xc0\x00\x02\x0a\xc6\x33\x64\x07\xc0\x00\x00\x50\x12\x34\x56\x78\xb2\xd0\x5e\x00\x50\x18\xfa\xf0\x4a\xcf\x00\x00\x68\x65\x6c\x6c\x6f\x21' \
  >"$build/corpus/report_fuzzer/tcp_hello"
printf '\x01\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\x81\x00\x00\x64\x08\x00\x45\x00\x00\x18\x00\x00\x00\x00\x40\x11\x00\x00\x0a\x00\x00\x01\x0a\x00\x00\x02\x00\x35\x00\x35' \
  >"$build/corpus/link_layer_fuzzer/vlan_udp"
if [ -d "$corpus_dir" ]; then
  for f in "$corpus_dir"/*.pcap "$corpus_dir"/*.pcapng; do
    [ -f "$f" ] && cp -f "$f" "$build/corpus/capture_file_fuzzer/"
  done
fi

status=0
for target in "${targets[@]}"; do
  echo "== $target, ${seconds}s"
  mkdir -p "$build/crashes/$target"
  if ! "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=0 \
      -artifact_prefix="$build/crashes/$target/" "$build/corpus/$target" 2>"$build/$target.log"; then
    echo "$target found a fault; see $build/$target.log and $build/crashes/$target/" >&2
    tail -40 "$build/$target.log" >&2
    status=1
  else
    tail -1 "$build/$target.log"
  fi
done
exit $status
