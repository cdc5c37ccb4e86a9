#!/usr/bin/env bash
# Fuzzes the three inputs for SECONDS each (default 60), with AddressSanitizer
# and UndefinedBehaviorSanitizer, seeded from the examples. A crashing input
# is left as ./crash-* to be kept as a named fixture under tests/fixtures/.
# Usage: fuzz/run.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=$root/build-fuzz
CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSIVAL_SANITIZE=ON \
  -DTESSIVAL_FUZZ=ON -DTESSIVAL_TESTS=OFF -DTESSIVAL_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_pl1 fuzz_dbt fuzz_cab >/dev/null
for kind in pl1 dbt cab; do
  corpus=$build/corpus-$kind
  mkdir -p "$corpus"
  cp "$root"/examples/*."$kind" "$corpus"/ 2>/dev/null || true
  echo "== fuzz_$kind for $seconds s"
  "$build/fuzz/fuzz_$kind" -max_total_time="$seconds" -max_len=65536 "$corpus" 2>&1 | tail -n 1
done
