#!/usr/bin/env bash
# Installs what is missing, builds vesprina and starts it in examples/ on
# the user's X display (DISPLAY), or headless when PM_DISPLAY=headless.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
install_deps
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target vesprina
cd examples
exec ../build/src/vesprina
