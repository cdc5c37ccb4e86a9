#!/usr/bin/env bash
# A re-run with -u over a converted archive, and a plan (-n), against the
# conversion of the same archive, in the same run.
#
# The archive: UPDATE_BENCH_PL1 (default 32) pulse record files of
# UPDATE_BENCH_BYTES (default 16 MiB) and a chain of 4 DBT files of that
# size, in one folder; warm page cache. hyperfine -N times whole processes
# with no shell in between, alternating: `tessival -j1` over the archive
# with its ORG files removed before each run (the reference), `tessival -u`
# over the converted archive (nothing to convert), and `tessival -n`. The
# medians and their ratios to the reference close, with the core count and
# the load. Needs hyperfine (Debian's package).
# Usage: bench/update.sh
. "$(dirname "$0")/lib.sh"
command -v hyperfine >/dev/null || { echo "update.sh: needs hyperfine (apt-get install hyperfine)" >&2; exit 77; }
command -v jq >/dev/null || { echo "update.sh: needs jq" >&2; exit 77; }
size=${UPDATE_BENCH_BYTES:-16777216}
pl1_count=${UPDATE_BENCH_PL1:-32}
dbt_count=4
bench_build
tessival=$BENCH_BUILD/cli/tessival
work=$BENCH_WORK/update
stamp="$size $pl1_count"
if [[ $(cat "$work/stamp" 2>/dev/null) != "$stamp" ]]; then
  echo "generating the archive under $work"
  rm -rf "$work"
  mkdir -p "$work/archive"
  for ((i = 0; i < pl1_count; i++)); do
    "$BENCH_BUILD/generators/gen_pl1" "$work/archive/p$i.pl1" "$size" $((200 + i))
  done
  for ((i = 0; i < dbt_count; i++)); do
    "$BENCH_BUILD/generators/gen_dbt" "$work/archive/d$i.dbt" "$size" >/dev/null
  done
  echo "$stamp" >"$work/stamp"
fi
inputs=()
for f in "$work/archive"/*.pl1 "$work/archive"/*.dbt; do
  inputs+=("$f")
  warm "$f"
done
"$tessival" -q -j1 "${inputs[@]}"

echo "cores: $(nproc), load: $(cut -d ' ' -f 1-3 /proc/loadavg)"
hyperfine -N -w 1 -r "${REPEAT:-5}" --export-json "$work/times.json" \
  --command-name convert --prepare "find $work/archive -name *.org -delete" "$tessival -q -j1 ${inputs[*]}" \
  --command-name update --prepare true "$tessival -q -u -j1 ${inputs[*]}" \
  --command-name plan --prepare true "$tessival -q -n -j1 ${inputs[*]}" >/dev/null
# The last run of the reference left the ORG files; the plan printed none.
reference=$(jq '.results[] | select(.command == "convert") | .median' "$work/times.json")
for name in convert update plan; do
  median=$(jq ".results[] | select(.command == \"$name\") | .median" "$work/times.json")
  printf '%-8s median %8.4f s   %s of the conversion\n' "$name" "$median" "$(ratio "$median" "$reference")"
done
