# Sourced by test.sh and fuzz-long.sh: builds the fuzz targets (clang,
# libFuzzer + AddressSanitizer + UndefinedBehaviorSanitizer) in build-fuzz/
# and runs one of them.

build_fuzz() {  # jobs
  CC=clang CXX=clang++ cmake -S fuzz -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build-fuzz -j "$1"
}

# The targets built, one path a line.
fuzz_targets() {
  local target
  for target in build-fuzz/fuzz_*; do
    [ -f "$target" ] && [ -x "$target" ] && echo "$target"
  done
  return 0
}

# run_fuzz_target TARGET SECONDS CORPUS ARTIFACTS: fuzzes TARGET for SECONDS
# with its dictionary (fuzz/dict/NAME.dict), from and into the folder
# CORPUS; an input that crashes, leaks or takes more than 25 s is kept as
# ARTIFACTS<kind>-<hash>. Fails when the target found something.
run_fuzz_target() {
  local target=$1 seconds=$2 corpus=$3 artifacts=$4 name dict
  local -a args=()
  name=$(basename "$target")
  dict="$PWD/fuzz/dict/${name#fuzz_}.dict"
  [ -f "$dict" ] && args+=("-dict=$dict")
  (cd "$corpus" && "$OLDPWD/$target" -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
      "${args[@]}" -artifact_prefix="$artifacts" .)
}
