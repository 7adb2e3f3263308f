#!/usr/bin/env bash
# Sets up what building and running need (no test packages), builds the program alone and
# renders the preview gallery of every widget.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DMAVELO_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target mavelo-widgets
./build/mavelo-widgets list
./build/mavelo-widgets preview "$@"
