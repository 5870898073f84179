#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Fails when a C++ file differs from what clang-format makes of it
# (.clang-format). Fix with: clang-format -i FILE
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.h.in')
status=0
for file in "${files[@]}"; do
  if ! clang-format --style=file "$file" | cmp -s - "$file"; then
    echo "format check: $file differs from clang-format (clang-format -i $file)" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "format check: ${#files[@]} files as clang-format lays them out"
exit "$status"
