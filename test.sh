#!/usr/bin/env bash
# Runs every test: installs what the build needs, builds, runs the suite,
# then builds and runs it again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and finally runs the fuzz targets for a fixed
# number of inputs with a fixed seed (fuzz/run.sh -r), so that a result
# repeats.
set -euo pipefail
cd "$(dirname "$0")"
. tools/deps.sh
install_deps test

# Inputs per fuzz target: the fuzz step takes about a minute on two cores.
fuzz_runs=3000

jobs=$(nproc)
for variant in plain sanitize; do
  dir=build-test-$variant
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSIVAL_TESTS=ON -DTESSIVAL_BENCH=OFF)
  [[ $variant == sanitize ]] && flags+=(-DTESSIVAL_SANITIZE=ON)
  echo "== $variant build"
  cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== $variant tests"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs"
done
echo "== fuzz build and runs"
fuzz/run.sh -b build-test-fuzz -r "$fuzz_runs"
