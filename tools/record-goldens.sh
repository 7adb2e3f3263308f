#!/usr/bin/env bash
# Records the render goldens anew: the layout dumps and pictures in
# tests/render/goldens. Review what changed (git diff, and look at the pictures)
# before committing. BUILD_DIR picks the build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target tests_render
MAVELO_RECORD_GOLDENS=1 "$build/tests/tests_render" --gtest_filter='*MatchTheirGoldens*'
git status --short tests/render/goldens
