#!/usr/bin/env bash
# Regenerates the example inputs under examples/ with our own generators,
# and the picture of one of them that the README shows.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target gen_pl1 gen_dbt tessival >/dev/null
# A few minutes of a survey line: a sentence every 20 records.
"$build/generators/gen_pl1" "$root/examples/survey_a.pl1" 40960 20
# Longer than one 256 KiB block, a sentence every 200 records.
"$build/generators/gen_pl1" "$root/examples/survey_b.pl1" 409600 200
# DBT streams: a short one with damaged frames between good ones, and one
# longer than a 512 KiB window.
"$build/generators/gen_dbt" "$root/examples/survey_line.dbt" 6000 20 --damage
"$build/generators/gen_dbt" "$root/examples/long_line.dbt" 600000 1000 --entries=15
# A cabinet (MSZIP) holding its own pulse record file and a note beside it.
if command -v gcab >/dev/null; then
  tmp=$(mktemp -d)
  "$build/generators/gen_pl1" "$tmp/survey_c.pl1" 102400 50
  printf 'Survey line C, recorded with the field rig.\r\n' > "$tmp/readme.txt"
  touch -d "2026-12-01 08:00:00" "$tmp/survey_c.pl1" "$tmp/readme.txt"  # the same cabinet every time
  (cd "$tmp" && gcab -c -z "$root/examples/survey_c.cab" survey_c.pl1 readme.txt)
  rm -rf "$tmp"
fi
# What `tessival --plot` draws of the short DBT stream's channel H.
tmp=$(mktemp -d)
cp "$root/examples/survey_line.dbt" "$tmp/"
"$build/cli/tessival" -q --plot "$tmp/survey_line.dbt"
cp "$tmp/survey_line_H.png" "$root/examples/survey_line_H.png"
rm -rf "$tmp"
