#!/usr/bin/env bash
# A whole batch on every core against one core, in the same run.
#
# The batch: BATCH_BENCH_PL1 (default 48) pulse record files of
# BATCH_BENCH_BYTES (default 64 MiB) in one folder, 4 cabinets (MSZIP), each
# holding a pulse record file of that size, in folders of their own, and a
# chain of 4 DBT files of that size in a folder of their own. Warm page
# cache, fresh outputs for every run. Each round times `tessival -j1` and
# `tessival -j0` on two copies of the batch (hard links to the same inputs),
# alternating which goes first, compares every output of the two byte for
# byte, and prints the pair's ratio; the median and best of REPEAT rounds
# (default 3) close, with the machine's core count.
#
# -j0 cannot take less than the longest lane: one cabinet's extraction runs
# on one thread (libmspack inflates one MSZIP stream; about as long as
# `cabextract`). It is timed alone first, and the bound it gives (-j1 /
# longest) is printed beside the ratio. Then, as whole processes with no
# shell in between (hyperfine -N, RUNS runs, medians), the batch with -j0
# against that bound (target: within 15 %), and the batch less its
# cabinets (the pulse record and DBT files) with -j0 against fifteen
# concurrent `cat FILE` of the same inputs into /dev/null (target <= 2.0).
# BATCH_BENCH_CAB_BYTES sets the size of the cabinets' pulse record files
# (default: that of the others).
#
# Then a DBT-only batch: sixteen DBT files of that size in one folder, and
# the same files (hard links) in four folders, each timed with -j1 and -j0
# as a whole process with no shell in between (hyperfine -N, RUNS runs,
# default 5, medians; the outputs removed before each run), against
# fifteen copies of the same files made at once (xargs -P 15 running dd,
# fresh outputs) in the same run. BATCH_BENCH_ONLY_DBT=1 runs this part
# alone.
# Usage: bench/batch.sh
. "$(dirname "$0")/lib.sh"
size=${BATCH_BENCH_BYTES:-67108864}
cab_size=${BATCH_BENCH_CAB_BYTES:-$size}
pl1_count=${BATCH_BENCH_PL1:-48}
cab_count=4
dbt_count=4
bench_build
tessival=$BENCH_BUILD/cli/tessival
work=$BENCH_WORK/batch
bench_machine

# dbt_only: the DBT-only batches.
dbt_only() {
  local at=$work/dbt-only i layout list
  if [[ $(cat "$at/stamp" 2>/dev/null) != "$size" ]]; then
    echo "generating the DBT-only batch under $at"
    rm -rf "$at"
    mkdir -p "$at/one" "$at/four/f0" "$at/four/f1" "$at/four/f2" "$at/four/f3" "$at/copies"
    for ((i = 0; i < 16; i++)); do
      "$BENCH_BUILD/generators/gen_dbt" "$at/one/d$i.dbt" "$size" $((1000 + 37 * i)) --entries=15
      ln "$at/one/d$i.dbt" "$at/four/f$((i % 4))/d$i.dbt"
    done
    echo "$size" >"$at/stamp"
  fi
  : >"$at/pairs"
  for ((i = 0; i < 16; i++)); do
    warm "$at/one/d$i.dbt"
    echo "if=$at/one/d$i.dbt of=$at/copies/d$i.dbt" >>"$at/pairs"
  done
  echo "DBT-only batch: 16 files of $size bytes"
  timed_process "15 concurrent dd IN of=OUT" null "find $at/copies -type f -delete" \
    "xargs -a $at/pairs -P 15 -L 1 dd bs=128K status=none"
  local ref=$MEASURED_SECONDS
  for layout in one four; do
    list=$at/$layout.list
    find "$at/$layout" -name '*.dbt' -print0 | sort -z >"$list"
    timed_process "-j1, $layout folder(s)" null "find $at/$layout -name *.org -delete" \
      "$tessival -q -j1 -0 --files-from=$list"
    local one_s=$MEASURED_SECONDS
    timed_process "-j0, $layout folder(s)" null "find $at/$layout -name *.org -delete" \
      "$tessival -q -j0 -0 --files-from=$list"
    echo "$layout folder(s): -j1 / copies $(ratio "$one_s" "$ref"), -j0 / copies $(ratio "$MEASURED_SECONDS" "$ref")" \
      "(target -j0 <= 1.5, stretch 1.0)"
  done
  find "$at/copies" -type f -delete
  echo "load after: $(cut -d ' ' -f 1-3 /proc/loadavg)"
}
if [[ ${BATCH_BENCH_ONLY_DBT:-0} == 1 ]]; then
  dbt_only
  exit 0
fi
src=$work/src
stamp="$size $pl1_count $cab_size"
if [[ $(cat "$src/stamp" 2>/dev/null) != "$stamp" ]]; then
  echo "generating the batch under $src"
  rm -rf "$src"
  mkdir -p "$src/pl1" "$src/dbt" "$work/tmp"
  for ((i = 0; i < pl1_count; i++)); do
    # A sentence every 200 to 247 records: files that are not all alike.
    "$BENCH_BUILD/generators/gen_pl1" "$src/pl1/p$i.pl1" "$size" $((200 + i))
  done
  for ((i = 0; i < cab_count; i++)); do
    mkdir -p "$src/cab$i"
    "$BENCH_BUILD/generators/gen_pl1" "$work/tmp/c$i.pl1" "$cab_size" $((300 + i))
    (cd "$work/tmp" && gcab -c -z "$src/cab$i/c$i.cab" "c$i.pl1")
    rm -f "$work/tmp/c$i.pl1"
  done
  for ((i = 0; i < dbt_count; i++)); do
    "$BENCH_BUILD/generators/gen_dbt" "$src/dbt/d$i.dbt" "$size" $((1000 + 100 * i)) --entries=15
  done
  echo "$stamp" >"$src/stamp"
fi

# Two copies of the batch's folders, their inputs linked to the same files.
for run in one all; do
  rm -rf "${work:?}/$run"
  cp -al "$src" "$work/$run"
  rm -f "$work/$run/stamp"
done
inputs=()
while IFS= read -r -d '' f; do inputs+=("${f#"$src"/}"); done < <(find "$src" -type f \( -name '*.pl1' -o -name '*.cab' -o -name '*.dbt' \) -print0)
for f in "${inputs[@]}"; do warm "$src/$f"; done
total=$(du -cbL "${inputs[@]/#/$src/}" | tail -n 1 | cut -f 1)
echo "batch: ${#inputs[@]} inputs ($pl1_count .pl1, $cab_count .cab, $dbt_count .dbt), $total bytes; cores: $(nproc)"
printf '%s\0' "${inputs[@]}" >"$work/list"

# run NAME JOBS: one timed batch in $work/NAME, its outputs removed first;
# sets MEASURED_SECONDS.
run() {
  find "$work/$1" -name '*.org' -delete
  sync
  REPEAT=1 measure "tessival -j$2" "cd '$work/$1' && '$tessival' -q -0 --files-from='$work/list' -j$2" >/dev/null
}

# The longest lane's time (best of REPEAT), from a third copy: one cabinet
# (the DBT chain, converted at once, is no lane of its own).
rm -rf "${work:?}/lane"
cp -al "$src" "$work/lane"
measure "one cabinet alone" "cd '$work/lane' && rm -f cab0/*.org && '$tessival' -q cab0/c0.cab" >/dev/null
cab_s=$MEASURED_SECONDS
measure "the DBT chain alone" "cd '$work/lane' && rm -f dbt/*.org && '$tessival' -q dbt/*.dbt" >/dev/null
dbt_s=$MEASURED_SECONDS
longest=$cab_s
printf 'longest lane: one cabinet %.3f s (the DBT chain alone, at once: %.3f s)\n' "$cab_s" "$dbt_s"

ratios=()
for ((r = 0; r < ${REPEAT:-3}; r++)); do
  if ((r % 2 == 0)); then
    run one 1; one_s=$MEASURED_SECONDS
    run all 0; all_s=$MEASURED_SECONDS
  else
    run all 0; all_s=$MEASURED_SECONDS
    run one 1; one_s=$MEASURED_SECONDS
  fi
  diff -r "$work/one" "$work/all" >/dev/null || { echo "OUTPUTS OF -j0 AND -j1 DIFFER" >&2; exit 1; }
  speedup=$(ratio "$one_s" "$all_s")
  ratios+=("$speedup")
  printf 'round %d: -j1 %8.3f s   -j0 %8.3f s   -j1 / -j0 %s   (bound -j1 / longest lane %s)\n' $((r + 1)) \
    "$one_s" "$all_s" "$speedup" "$(ratio "$one_s" "$longest")"
done
outputs=$(find "$work/all" -name '*.org' | wc -l)
echo "outputs identical ($outputs ORG files)"
sorted=$(printf '%s\n' "${ratios[@]}" | sort -g)
median=$(echo "$sorted" | sed -n "$(((${#ratios[@]} + 1) / 2))p")
best=$(echo "$sorted" | tail -n 1)
echo "speed-up -j0 over -j1 on $(nproc) cores: median $median, best $best  (target >= 8 on 15 cores)"
echo "load after: $(cut -d ' ' -f 1-3 /proc/loadavg)"

# The same as whole processes: the batch against its longest lane, and the
# batch less its cabinets against reading its inputs.
: >"$work/abs.list"
: >"$work/mixed.list"
for f in "${inputs[@]}"; do
  printf '%s\0' "$work/all/$f" >>"$work/abs.list"
  [[ $f == *.cab ]] || printf '%s\0' "$work/all/$f" >>"$work/mixed.list"
done
timed_process "one cabinet alone" null "rm -f $work/lane/cab0/c0.org" "$tessival -q -j0 $work/lane/cab0/c0.cab"
lane_s=$MEASURED_SECONDS
timed_process "-j0, the whole batch" null "find $work/all -name *.org -delete" \
  "$tessival -q -j0 -0 --files-from=$work/abs.list"
echo "whole batch: -j0 / longest lane $(ratio "$MEASURED_SECONDS" "$lane_s") (target <= 1.15)"
timed_process "15 concurrent cat FILE" null "true" "xargs -0 -a $work/mixed.list -P 15 -n 1 cat"
reads_s=$MEASURED_SECONDS
timed_process "-j0, the batch less its cabinets" null "find $work/all -name *.org -delete" \
  "$tessival -q -j0 -0 --files-from=$work/mixed.list"
echo "batch less its cabinets: -j0 / reads $(ratio "$MEASURED_SECONDS" "$reads_s") (target <= 2.0, stretch 1.5)"
rm -rf "${work:?}/lane"
echo "load after: $(cut -d ' ' -f 1-3 /proc/loadavg)"
dbt_only
