# Sourced by the test scripts: the sanitizers' options for every run, so
# that any report fails the test it happens in.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp"
export LSAN_OPTIONS="exitcode=23:suppressions=$PWD/tests/lsan.supp:print_suppressions=0"

# Runs a command without address-space randomisation where the system
# allows it: ThreadSanitizer needs a layout it knows, and newer kernels
# randomise mappings beyond it.
without_aslr() {
  if setarch "$(uname -m)" -R true 2>/dev/null; then
    setarch "$(uname -m)" -R "$@"
  else
    "$@"
  fi
}
