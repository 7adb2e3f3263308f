#!/usr/bin/env bash
# -DMAVELO_TESTS=OFF configures the program with neither GoogleTest nor Google Benchmark to be
# found (as after tools/setup.sh without `test`), and the build then has the program, its
# module and its pages, and no test.
# Usage: lean_configure_test.sh SOURCE_DIR
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake -S "$1" -B "$tmp" -DMAVELO_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$tmp/configure.log" 2>&1 || {
  cat "$tmp/configure.log" >&2
  exit 1
}
targets=$(cmake --build "$tmp" --target help)
for wanted in mavelo-widgets mavelo-widgets-http manual; do
  grep -qw -- "$wanted" <<<"$targets" || { echo "no target $wanted" >&2; exit 1; }
done
if grep -Eq 'tests_|bench_' <<<"$targets"; then
  echo "test or benchmark targets without MAVELO_TESTS:" >&2
  grep -E 'tests_|bench_' <<<"$targets" >&2
  exit 1
fi
echo "lean: the program configures without the test packages"
