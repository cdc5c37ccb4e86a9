#!/usr/bin/env bash
# Runs every test: installs what the build needs, builds, runs the suite,
# then builds and runs it again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then runs the fuzz targets for a fixed number
# of inputs with a fixed seed (fuzz/run.sh -r), so that a result repeats,
# and finally cross-builds the Windows programs and runs the suite under
# Wine, comparing the Windows console command's ORG files with the Linux
# command's (harness/windows_tests.sh).
#
# Each step prints one line; its own output (the build's, ctest's, the fuzz
# targets') is kept in a log in its build folder and shown only when the step
# fails. The status is then 1.
set -euo pipefail
cd "$(dirname "$0")"
. harness/deps.sh
install_deps test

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

for variant in plain sanitize; do
  dir=build-test-$variant
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSIVAL_TESTS=ON)
  [[ $variant == sanitize ]] && flags+=(-DTESSIVAL_SANITIZE=ON)
  step "$variant build" "$dir/build.log" build "$dir" "${flags[@]}"
  step "$variant tests" "$dir/tests.log" run_tests "$dir"
done
step "fuzz targets, $fuzz_runs inputs each" build-test-fuzz/test.log fuzz/run.sh -b build-test-fuzz -r "$fuzz_runs"
step "Windows build and tests under Wine" build-test-windows/tests.log \
  harness/windows_tests.sh -b build-test-windows -L build-test-plain
