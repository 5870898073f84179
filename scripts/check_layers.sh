#!/usr/bin/env bash
# Fails when a library includes from a library above it. The libraries, from
# the bottom up: core, platform, engine, then gui and cli side by side.
#   core      the C++ standard library and other core headers only
#   platform  core, and the system's headers (libpcap, sockets, /proc ...)
#   engine    core and platform
#   gui       core, platform, engine and Qt
#   cli       core, platform and engine
#   capture_helper  core and platform (the program tarvelin-capture)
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
  [engine]="core platform engine"
  [gui]="core platform engine gui"
  [cli]="core platform engine cli"
  [capture_helper]="core platform"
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

# Qt belongs to the windows alone.
while IFS=: read -r file line text; do
  fail "$file:$line includes Qt outside src/gui"
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' src/core src/platform src/engine src/cli \
  src/capture_helper || true)

# The libraries link one way too.
for layer in core platform engine; do
  for above in engine gui cli; do
    [[ " ${allowed[$layer]} " == *" $above "* ]] && continue
    if grep -qE "target_link_libraries\(tarvelin_$layer\b.*tarvelin_$above\b" "src/$layer/CMakeLists.txt"; then
      fail "src/$layer/CMakeLists.txt links tarvelin_$above"
    fi
  done
done

[ "$status" -eq 0 ] && echo "layer check: every library includes only from those below it"
exit "$status"
