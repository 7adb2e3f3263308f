#!/usr/bin/env bash
# Fails on a file that clang-format would change or on a clang-tidy finding
# (.clang-tidy lists the checks; suppressions are inline, each with its reason).
# Takes the build folder whose compile_commands.json clang-tidy reads.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"

mapfile -t sources < <(git ls-files '*.cpp' '*.hpp')
unformatted=()
for f in "${sources[@]}"; do
  clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || unformatted+=("$f")
done
if ((${#unformatted[@]})); then
  echo "lint: clang-format would change: ${unformatted[*]}" >&2
  echo "lint: run clang-format -i on them" >&2
  exit 1
fi

# The product's translation units (their headers come along through .clang-tidy's
# header filter); tests, benchmarks and fuzz targets are held to the compiler's warnings.
# Each product source is compiled through its library's layer folder in the build
# (layers/<library>/...), so the units are named as the compile database has them.
product='(platform|contracts|workout|plan_download|home_widget|extension|host)/'
# (The layer tests' fixtures are compiled through a layer folder too, but they are tests:
# what a unit's link points at decides.)
mapfile -t units < <(python3 -c '
import json, os, re, sys
for entry in json.load(open(sys.argv[1] + "/compile_commands.json")):
    source = os.path.relpath(os.path.realpath(entry["file"]), os.getcwd())
    if "/layers/" in entry["file"] and re.match(sys.argv[2], source):
        print(entry["file"])' "$build" "$product" | sort -u)
# Units found clean before, in exactly this text and with these checks, are not read again
# (tools/lint-cache.py); MAVELO_LINT_CACHE=0 reads every one.
if [[ "${MAVELO_LINT_CACHE:-}" == 0 ]]; then
  stale=("${units[@]}")
  rm -f "$build/clang-tidy.pending"
else
  mapfile -t stale < <(python3 tools/lint-cache.py stale "$build" "${units[@]}")
fi
echo "lint: clang-tidy over ${#stale[@]} of ${#units[@]} files (the others were clean as they are)"
if ((${#stale[@]})); then
  run-clang-tidy -quiet -extra-arg=-Wno-unknown-warning-option -p "$build" -j "$(nproc)" "${stale[@]}" >"$build/clang-tidy.log" 2>&1 || {
    grep -E "(warning|error):" "$build/clang-tidy.log" | sort -u >&2 || true
    echo "lint: clang-tidy found the problems above (full log: $build/clang-tidy.log)" >&2
    exit 1
  }
fi
[[ "${MAVELO_LINT_CACHE:-}" == 0 ]] || python3 tools/lint-cache.py clean "$build"
echo "lint: clean"
