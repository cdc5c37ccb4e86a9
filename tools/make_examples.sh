#!/usr/bin/env bash
# Regenerates the example inputs under examples/ with our own generators.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target gen_pl1 >/dev/null
# A few minutes of a survey line: a sentence every 20 records.
"$build/tools/gen_pl1" "$root/examples/survey_a.pl1" 40960 20
# Longer than one 256 KiB block, a sentence every 200 records.
"$build/tools/gen_pl1" "$root/examples/survey_b.pl1" 409600 200
# A cabinet (MSZIP) holding its own pulse record file and a note beside it.
if command -v gcab >/dev/null; then
  tmp=$(mktemp -d)
  "$build/tools/gen_pl1" "$tmp/survey_c.pl1" 102400 50
  printf 'Survey line C, recorded with the field rig.\r\n' > "$tmp/readme.txt"
  (cd "$tmp" && gcab -c -z "$root/examples/survey_c.cab" survey_c.pl1 readme.txt)
  rm -rf "$tmp"
fi
