#!/usr/bin/env bash
# Runs every fuzz target (or the NAMEs given) for MINUTES (default 10),
# FUZZ_AT_ONCE of them at once (default 1), each from its corpus in fuzz/corpus/NAME/. Then prints
# per target the inputs run, inputs per second, the coverage reached
# (libFuzzer's edges and features) and the findings, which are kept in
# build-fuzz/ as fuzz_NAME-crash-..., -leak-..., -timeout-..., -oom-....
# The inputs that found new coverage are merged into fuzz/corpus/NAME/,
# minimised by libFuzzer's -merge=1 (only those that add coverage to what
# is there). Fails when any target found something.
#
#     scripts/fuzz-long.sh 10
#     FUZZ_AT_ONCE=5 scripts/fuzz-long.sh 10
#     scripts/fuzz-long.sh 10 request json
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-10}
shift || true
only=" $* "
at_once=${FUZZ_AT_ONCE:-1}
source scripts/deps.sh
install_deps
source scripts/sanitizer-env.sh
source scripts/fuzz.sh

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
build_fuzz "$jobs"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

names=()
for target in $(fuzz_targets); do
  name=$(basename "$target")
  name=${name#fuzz_}
  [ "$only" = "  " ] || [[ "$only" == *" $name "* ]] || continue
  names+=("$name")
  mkdir -p "$work/$name/corpus" "$work/$name/found"
  cp -r "fuzz/corpus/$name/." "$work/$name/corpus/" 2>/dev/null || true
done

echo "==== ${#names[@]} targets for $minutes min each, $at_once at once"
running=0
for name in "${names[@]}"; do
  if [ "$running" -ge "$at_once" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  echo "---- fuzz_$name"
  (run_fuzz_target "build-fuzz/fuzz_$name" $((minutes * 60)) "$work/$name/corpus" "$work/$name/found/" \
      >"$work/$name/log" 2>&1 || true) &
  running=$((running + 1))
done
wait

# The last status line's field, e.g. "cov" of "#123 DONE cov: 456 ft: ...".
status_field() {  # log field
  grep -E "^#[0-9]+" "$1" | tail -1 | sed -nE "s/.* $2: ([0-9]+).*/\1/p"
}
stat_value() {  # log name
  sed -nE "s/^stat::$2: *([0-9]+)/\1/p" "$1" | tail -1
}

failed=0
printf '\n%-10s %12s %10s %8s %8s %10s %10s  %s\n' target inputs inputs/s edges features corpus merged findings
for name in "${names[@]}"; do
  log=$work/$name/log
  before=$(find "fuzz/corpus/$name" -type f 2>/dev/null | wc -l)
  "build-fuzz/fuzz_$name" -merge=1 "fuzz/corpus/$name" "$work/$name/corpus" >"$work/$name/merge.log" 2>&1 || true
  after=$(find "fuzz/corpus/$name" -type f | wc -l)
  findings=()
  for f in "$work/$name/found/"*; do
    [ -f "$f" ] || continue
    cp "$f" "build-fuzz/fuzz_$name-$(basename "$f")"
    findings+=("build-fuzz/fuzz_$name-$(basename "$f")")
  done
  printf '%-10s %12s %10s %8s %8s %10s %10s  %s\n' "$name" "$(stat_value "$log" number_of_executed_units)" \
    "$(stat_value "$log" average_exec_per_sec)" "$(status_field "$log" cov)" "$(status_field "$log" ft)" \
    "$(find "$work/$name/corpus" -type f | wc -l)" "+$((after - before))" "${findings[*]:-none}"
  if [ ${#findings[@]} -gt 0 ]; then
    failed=1
    grep -E "^(==[0-9]+==ERROR|SUMMARY|fuzz_$name:)" "$log" | head -5 | sed 's/^/    /'
  fi
done
exit "$failed"
