#!/usr/bin/env bash
# Installs what is missing, builds vesprina and starts it in examples/ on
# the user's X display (DISPLAY) where it works, else in a browser (the
# line the program prints says where); PM_DISPLAY chooses otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
install_deps
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target vesprina
cd examples
exec ../build/src/vesprina
