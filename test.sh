#!/usr/bin/env bash
# Runs the tests, in steps:
#   plain     builds and runs the suite
#   sanitize  builds and runs it again under AddressSanitizer and
#             UndefinedBehaviorSanitizer
#   fuzz      runs the fuzz targets for a fixed number of inputs with a fixed
#             seed (fuzz/run.sh -r), so that a result repeats
#   windows   cross-builds the Windows programs and runs the suite under
#             Wine, comparing the Windows console command's ORG files with
#             the Linux command's (harness/windows_tests.sh)
# Usage: ./test.sh [STEP...]   (no STEP: every step, in the order above, as
# CI runs it)
#
# Each step installs the Debian packages it needs (harness/deps.sh: the Linux
# steps no Wine and no cross compiler) and prints one line; its own output
# (the build's, ctest's, the fuzz targets') is kept in a log in its build
# folder and shown only when the step fails. The status is then 1.
set -euo pipefail
cd "$(dirname "$0")"
. harness/deps.sh

all_steps=(plain sanitize fuzz windows)
usage() {
  echo "usage: ./test.sh [STEP...]   (steps: ${all_steps[*]}; none: all of them)"
}
steps=("$@")
((${#steps[@]} > 0)) || steps=("${all_steps[@]}")
for s in "${steps[@]}"; do
  case $s in
    -h | --help) usage; exit 0 ;;
    plain | sanitize | fuzz | windows) ;;
    *) echo "test.sh: no step '$s'" >&2; usage >&2; exit 2 ;;
  esac
done

# Inputs per fuzz target: the fuzz step takes about a minute on two cores.
fuzz_runs=3000

jobs=$(nproc)

# step TITLE LOG COMMAND...: runs COMMAND with its output in LOG; prints
# TITLE and "ok", or for a test run ctest's summary and the tests it skipped.
step() {
  local title=$1 log=$2
  shift 2
  mkdir -p "$(dirname "$log")"
  printf 'test.sh: %s ... ' "$title"
  if ! "$@" >"$log" 2>&1; then
    echo failed
    cat "$log"
    echo "test.sh: $title failed (the output above is kept in $log)" >&2
    exit 1
  fi
  local summary skipped
  summary=$(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1 || true)
  skipped=$(grep -E '\(Skipped\)$' "$log" | sed -E 's/^[[:space:]]*[0-9]+ - ([^ ]+).*/\1/' | paste -sd ' ' || true)
  echo "${summary:-ok}${skipped:+; skipped: $skipped (see $log)}"
}

build() {  # DIR FLAG...
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" && cmake --build "$dir" -j "$jobs"
}

run_tests() {  # DIR
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$1" --output-on-failure --no-tests=error -j "$jobs"
}

# The Windows step compares with the plain build when this run made it, and
# otherwise builds a Linux command of its own: one left from an earlier run
# may be of other sources.
plain_built=
for s in "${steps[@]}"; do
  case $s in
    plain | sanitize)
      install_deps test
      dir=build-test-$s
      flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSIVAL_TESTS=ON)
      [[ $s == sanitize ]] && flags+=(-DTESSIVAL_SANITIZE=ON)
      step "$s build" "$dir/build.log" build "$dir" "${flags[@]}"
      step "$s tests" "$dir/tests.log" run_tests "$dir"
      # An if, not `[[ ]] &&`: as the loop's last command, a false test
      # would be the script's status after every step passed.
      if [[ $s == plain ]]; then plain_built=build-test-plain; fi
      ;;
    fuzz)
      install_deps fuzz
      step "fuzz targets, $fuzz_runs inputs each" build-test-fuzz/test.log fuzz/run.sh -b build-test-fuzz -r "$fuzz_runs"
      ;;
    windows)
      install_deps windows
      step "Windows build and tests under Wine" build-test-windows/tests.log \
        harness/windows_tests.sh -b build-test-windows ${plain_built:+-L "$plain_built"}
      ;;
  esac
done
