#!/usr/bin/env bash
# Sets up, builds and runs every test: the tests in an optimised build, lint
# (clang-format, clang-tidy), the tests again with AddressSanitizer and
# UndefinedBehaviorSanitizer, and the rendering-on-several-threads tests under
# ThreadSanitizer. Warnings are errors in every build. When iterating locally,
# MAVELO_LINT=0 skips lint and MAVELO_SANITIZERS=0 the sanitizer runs.
# Lint runs beside the sanitizer build, which on a second clone is mostly ccache hits; the
# sanitizer trees build only what their ctest runs need (no benchmarks; the thread tree, the
# concurrency tests alone). The two tests that hold our answers to an outside oracle (the zone
# database against Python's zoneinfo, the push rules against their model) run whole in the
# optimised build and smaller under the sanitizers, which look for memory faults, not answers.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh test
jobs="$(nproc)"
# A clone in another folder reuses the objects ccache keeps for this one.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DMAVELO_WERROR=ON -DMAVELO_TESTS=ON -DMAVELO_BENCH=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

lint=""
if [[ "${MAVELO_LINT:-1}" != 0 ]]; then
  tools/lint.sh build >build/lint.out 2>&1 &
  lint=$!
fi
# Lint's verdict, once it has finished: its output, and its status as this script's.
finish_lint() {
  if [[ -n "$lint" ]]; then
    local status=0
    wait "$lint" || status=$?
    lint=""
    cat build/lint.out
    return "$status"
  fi
}
trap 'if [[ -n "$lint" ]]; then kill "$lint" 2>/dev/null; fi' EXIT

if [[ "${MAVELO_SANITIZERS:-1}" != 0 ]]; then
  echo "== the same tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMAVELO_SANITIZE=ON -DMAVELO_TESTS=ON \
    -DMAVELO_BENCH=OFF -DMAVELO_WERROR=ON >/dev/null
  cmake --build build-asan -j"$jobs"
  finish_lint
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  # tools/lsan.supp names the font libraries' functions that keep what they cache, so an
  # allocation's stack must reach past the system libraries, which are built without frame
  # pointers: the slower unwinder that reads their unwind tables records it whole.
  export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0:fast_unwind_on_malloc=0"
  # GLib's objects and slices from malloc: from the slice allocator's slabs, which stay
  # reachable from its magazines, an object never released is no leak to LeakSanitizer.
  export G_SLICE=always-malloc
  # What ships (the installed tree, the package, the pages) is the optimised build's, checked above.
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE shipping

  echo "== rendering on several threads at once under ThreadSanitizer"
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMAVELO_SANITIZE=thread -DMAVELO_TESTS=ON \
    -DMAVELO_BENCH=OFF -DMAVELO_WERROR=ON >/dev/null
  cmake --build build-tsan -j"$jobs" --target tests_concurrency race_in_cairo_callback
  # glib's slice allocator hands freed blocks from one thread's cache to another's
  # under its own futex lock, which ThreadSanitizer cannot see: a pango attribute our
  # code fills in then looks raced with the link glib wrote into the block when
  # another thread freed it. With G_SLICE=always-malloc the blocks come from malloc,
  # whose hand-overs it does see.
  G_SLICE=always-malloc TSAN_OPTIONS="suppressions=$PWD/tools/tsan.supp:halt_on_error=1:second_deadlock_stack=1" \
    ctest --test-dir build-tsan -R 'Concurrent|Sanitizer' --output-on-failure
fi
finish_lint
