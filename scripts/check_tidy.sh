#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Fails when clang-tidy warns about a source file under src/ or a project
# header it includes (.clang-tidy, and those of src/gui/ and
# src/gui/mainwindow/ for the windows), printing every warning once. Reads
# the compile commands of a configured and built tree, build/ (BUILD_DIR):
# the generated headers must be there, so build first (scripts/setup.sh).
# Moc's, rcc's and other files generated in the build tree are left out.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build_dir=${BUILD_DIR:-build}
database=$build_dir/compile_commands.json

if ! command -v clang-tidy >/dev/null; then
  echo "tidy check: clang-tidy is missing (apt-get install clang-tidy)" >&2
  exit 1
fi
if [ ! -f "$database" ]; then
  echo "tidy check: $database is missing: configure and build first (scripts/setup.sh)" >&2
  exit 1
fi

# Every source file under src/ must be in the build, or it would go unchecked.
mapfile -t files < <(git ls-files 'src/*.cpp')
status=0
for file in "${files[@]}"; do
  if ! grep -qF "\"file\": \"$root/$file\"" "$database"; then
    echo "tidy check: $file is not in $database (a target left out of the build?)" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] || exit 1

# Warnings in the project's headers, not in the build tree's or the system's.
header_filter="^$(printf '%s' "$root/src/" | sed 's/[][\\.*^$+?(){}|]/\\&/g')"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
started=$SECONDS
# One clang-tidy per file, as many at once as there are processors; each
# file's output apart, and the files that clang-tidy could not process listed.
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -I{} sh -c '
  log="$4/$(printf "%s" "$3" | tr / _).log"
  clang-tidy -p "$1" --quiet --header-filter="$2" "$3" >"$log" 2>&1 || echo "$3" >>"$4/failed"
' sh "$build_dir" "$header_filter" {} "$out"
seconds=$((SECONDS - started))

# A header's warning comes once from every file that includes it: each
# warning with its notes and source lines is printed the first time.
count=$(awk -v report="$out/report" '
  FNR == 1 { keep = 1 }
  /^[0-9]+ (warning|error)s? (and [0-9]+ errors? )?generated\.$/ { next }
  /^[^ ]+:[0-9]+:[0-9]+: (warning|error): / { keep = !($0 in seen); seen[$0] = 1; if (keep) n++ }
  keep { print > report }
  END { print n + 0 }' "$out"/*.log)
if [ -s "$out/report" ]; then cat "$out/report" >&2; fi
if [ -s "$out/failed" ]; then
  echo "tidy check: clang-tidy failed on:" >&2
  sort "$out/failed" | sed 's/^/  /' >&2
  status=1
fi
if [ "$count" -ne 0 ]; then
  echo "tidy check: $count warnings in ${#files[@]} files (${seconds}s)" >&2
  status=1
fi
[ "$status" -eq 0 ] && echo "tidy check: ${#files[@]} files, no warnings (${seconds}s)"
exit "$status"
