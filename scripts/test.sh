#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite three
# times, each in its own build folder: a normal build (build/), one with
# AddressSanitizer + UndefinedBehaviorSanitizer + LeakSanitizer
# (build-asan/) and one with ThreadSanitizer (build-tsan/). Then the fuzz
# targets run for FUZZ_SECONDS each (default 30). Any failing test or
# sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
install_deps
install_web_test_deps

# The layer's floors run one way (docs/architecture.md).
scripts/check-floors
# Every C and C++ file has the tree's look (.clang-format).
scripts/check-format

jobs=$(nproc)
source scripts/sanitizer-env.sh

run_suite() {  # folder sanitize
  local dir=$1 sanitize=$2
  echo "==== ${dir} (SANITIZE=${sanitize:-none}) ===="
  cmake -S . -B "$dir" -DSANITIZE="$sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPM_WARNINGS_AS_ERRORS=ON >/dev/null
  cmake --build "$dir" -j "$jobs"
  without_aslr ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300
}

run_suite build ""
run_suite build-asan address
run_suite build-tsan thread

if [ -f fuzz/CMakeLists.txt ]; then
  echo "==== build-fuzz (clang, libFuzzer + ASan + UBSan) ===="
  source scripts/fuzz.sh
  build_fuzz "$jobs"
  for target in $(fuzz_targets); do
    name=$(basename "$target")
    corpus=$(mktemp -d)
    cp -r "fuzz/corpus/${name#fuzz_}/." "$corpus/" 2>/dev/null || true
    echo "---- $name for ${FUZZ_SECONDS:-30} s"
    # A crashing input is kept in build-fuzz/, not in the temporary corpus.
    run_fuzz_target "$target" "${FUZZ_SECONDS:-30}" "$corpus" "$PWD/build-fuzz/$name-"
    rm -rf "$corpus"
  done
fi
echo "==== all suites passed ===="
