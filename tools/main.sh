#!/usr/bin/env bash
# Sets up, builds and renders the preview gallery of every widget.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target mavelo-widgets
./build/mavelo-widgets list
./build/mavelo-widgets preview "$@"
