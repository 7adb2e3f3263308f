#!/usr/bin/env bash
# Records every golden anew: the render layouts and pictures (tests/render/goldens)
# and the tree dumps (tests/workout/golden, tests/plan_download/golden,
# tests/home_widget/golden). Review what changed (git diff, and look at the
# pictures) before committing. BUILD_DIR picks the build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"
# Every test area with a test that compares through a Goldens.hpp.
mapfile -t areas < <(grep -l 'Goldens\.hpp"' tests/*/*.cpp | cut -d/ -f2 | sort -u)
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${areas[@]/#/tests_}"
for area in "${areas[@]}"; do
  MAVELO_RECORD_GOLDENS=1 "$build/tests/tests_$area" --gtest_brief=1
done
git status --short tests/*/golden tests/*/goldens
