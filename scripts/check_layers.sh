#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Fails when a library includes from a library above it. The libraries, from
# the bottom up: core, platform, capture, engine, then gui and cli side by side.
#   core      the C++ standard library and other core headers only
#   platform  core, and the system's headers (sockets, /proc ...), no libpcap
#   capture   core, platform, libpcap and libwiretap
#   engine    core, platform and capture
#   gui       core, platform, capture, engine and Qt
#   cli       core, platform, capture and engine
#   capture_helper  core, platform and capture (the program tarvelin-capture)
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
fail() {
  echo "layer check: $1" >&2
  status=1
}

# Project headers a library may include, by the folder they come from.
declare -A allowed=(
  [core]="core"
  [platform]="core platform"
  [capture]="core platform capture"
  [engine]="core platform capture engine"
  [gui]="core platform capture engine gui"
  [cli]="core platform capture engine cli"
  [capture_helper]="core platform capture"
)

for layer in "${!allowed[@]}"; do
  while IFS=: read -r file line text; do
    header=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/' <<<"$text")
    folder=${header%%/*}
    if [[ "$header" != */* ]] || [[ " ${allowed[$layer]} " != *" $folder "* ]]; then
      fail "$file:$line includes \"$header\", which src/$layer may not use"
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "src/$layer" || true)
done

# The core uses the C++ standard library only: no C or system headers, no Qt,
# no libpcap. A header written with <...> there must be a C++ standard one.
while IFS=: read -r file line text; do
  header=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*<([^>]+)>.*/\1/' <<<"$text")
  if [[ "$header" == */* || "$header" == *.h ]]; then
    fail "$file:$line includes <$header>: src/core uses the C++ standard library only"
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<' src/core || true)

# Capturing belongs to src/capture (and the helper that opens the capture):
# no libpcap or libwiretap below it.
while IFS=: read -r file line text; do
  fail "$file:$line includes libpcap or libwiretap outside src/capture"
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(pcap|wiretap|wsutil)' src/core src/platform || true)

# Qt belongs to the windows alone.
while IFS=: read -r file line text; do
  fail "$file:$line includes Qt outside src/gui"
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' src/core src/platform src/capture \
  src/engine src/cli src/capture_helper || true)

# The libraries link one way too.
for layer in core platform capture engine; do
  for above in capture engine gui cli; do
    [[ " ${allowed[$layer]} " == *" $above "* ]] && continue
    if grep -qE "target_link_libraries\(tarvelin_$layer\b.*tarvelin_$above\b" "src/$layer/CMakeLists.txt"; then
      fail "src/$layer/CMakeLists.txt links tarvelin_$above"
    fi
  done
done

[ "$status" -eq 0 ] && echo "layer check: every library includes only from those below it"
exit "$status"
