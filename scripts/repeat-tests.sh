#!/usr/bin/env bash
# The flake finder: runs the whole test suite of a build N times, several
# runs at once, and prints every test that failed at least once, with how
# often. Exits 1 if any did.
#
#   scripts/repeat-tests.sh N [BUILD_DIR]     (BUILD_DIR: build)
#
# REPEAT_AT_ONCE sets how many runs go at once (default 4). REPEAT_JOBS sets
# how many tests each run has going at once (ctest -j); by default the CPUs
# are shared out among the runs, nproc / REPEAT_AT_ONCE and at least 1, so
# that the runs together keep about one test per CPU on a machine others
# use too. The logs of runs that failed are kept in BUILD_DIR/repeat-logs/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sanitizer-env.sh

if [ $# -lt 1 ] || ! [[ $1 =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 N [BUILD_DIR]   (REPEAT_AT_ONCE runs at once, default 4; REPEAT_JOBS tests at once in each, default nproc / REPEAT_AT_ONCE, at least 1)" >&2
  exit 2
fi
runs=$1
build=${2:-build}
at_once=${REPEAT_AT_ONCE:-4}
if ! [[ $at_once =~ ^[1-9][0-9]*$ ]]; then
  echo "REPEAT_AT_ONCE must be a whole number from 1: $at_once" >&2
  exit 2
fi
if [ -n "${REPEAT_JOBS:-}" ]; then
  if ! [[ $REPEAT_JOBS =~ ^[1-9][0-9]*$ ]]; then
    echo "REPEAT_JOBS must be a whole number from 1: $REPEAT_JOBS" >&2
    exit 2
  fi
  jobs=$REPEAT_JOBS
else
  jobs=$(( $(nproc) / at_once ))
  [ "$jobs" -ge 1 ] || jobs=1
fi
[ -f "$build/CTestTestfile.cmake" ] || { echo "$build is not a build folder (cmake -S . -B $build)" >&2; exit 2; }

logs="$build/repeat-logs"
rm -rf "$logs"
mkdir -p "$logs"
# The tests are listed once before the runs, so that the runs do not all
# list them at the same time.
ctest --test-dir "$build" -N >/dev/null

one_run() {  # number
  local log="$logs/run-$1.log"
  if without_aslr ctest --test-dir "$build" -j "$jobs" --timeout 300 --output-on-failure >"$log" 2>&1; then
    rm -f "$log"
  else
    # The names of the tests that failed, one a line, for the summary.
    sed -n '/^The following tests FAILED:/,$p' "$log" |
      sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (.*)$/\1/p' >"$logs/failed-$1.txt"
    # A run that ended without its summary (ctest itself failed) counts too.
    [ -s "$logs/failed-$1.txt" ] || echo "(the whole run: see run-$1.log)" >"$logs/failed-$1.txt"
  fi
}

running=0
for i in $(seq 1 "$runs"); do
  one_run "$i" &
  running=$((running + 1))
  if [ "$running" -ge "$at_once" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

failed_runs=$(find "$logs" -name 'failed-*.txt' | wc -l)
if [ "$failed_runs" -eq 0 ]; then
  echo "$runs runs of the suite in $build: no test failed"
  rm -rf "$logs"
  exit 0
fi
echo "$runs runs of the suite in $build: $failed_runs failed; failures per test:"
cat "$logs"/failed-*.txt | sort | uniq -c | sort -rn | awk -v n="$runs" '{c=$1; $1=""; printf "%5d/%d %s\n", c, n, substr($0, 2)}'
echo "logs of the failed runs: $logs/"
exit 1
