#!/usr/bin/env bash
# Plotting against converting: the picture of a ~100 MB ORG file against
# the conversion of the recording it came from, in the same run, each timed
# as the user runs it (`tessival FILE.dbt`, `tessival plot FILE_H.org`),
# warm page cache, best of REPEAT runs (default 5). The ratio is the figure:
# plotting must keep up with converting (at most 1).
#
# The recording is a DBT file made by generators/gen_dbt: sample frames with
# up to 15 entries per list, a header frame after every 1000, about 800 MB,
# which gives a channel-H ORG file of about 100 MB (PLOT_BENCH_BYTES sets
# the DBT size). PLOT_BENCH_PL1=1 also times a pulse record file whose ORG
# file is about 100 MB (6.3 GB of records, one sample each).
. "$(dirname "$0")/lib.sh"
bench_build
REPEAT=${REPEAT:-5}

# compare NAME INPUT ORG OUTPUTS...: converting INPUT (giving OUTPUTS,
# ORG among them) against plotting ORG.
compare() {
  local name=$1 input=$2 org=$3
  shift 3
  warm "$input"
  measure_fresh "tessival $name" "'$BENCH_BUILD/cli/tessival' '$input'" "$@"
  local conv=$MEASURED_SECONDS
  "$BENCH_BUILD/cli/tessival" "$input" >/dev/null
  warm "$org"
  local picture=${org%.org}.png
  measure_fresh "tessival plot $(basename "$org")" "'$BENCH_BUILD/cli/tessival' plot '$org'" "$picture"
  local plot=$MEASURED_SECONDS
  echo "ORG file $(stat -c %s "$org") bytes, from $(stat -c %s "$input") bytes of $name"
  echo "ratio plot / convert ($name): $(ratio "$plot" "$conv")  (target <= 1)"
}

echo "cores: $(nproc) (shared machine: load average $(cut -d' ' -f1-3 /proc/loadavg))"
size=${PLOT_BENCH_BYTES:-800000000}
dbt=$BENCH_WORK/plot_bench.dbt
if [[ ! -f $dbt || $(stat -c %s "$dbt") -gt $size || $(stat -c %s "$dbt") -lt $((size - 65536)) ]]; then
  echo "generating $dbt ($size bytes)"
  "$BENCH_BUILD/generators/gen_dbt" "$dbt" "$size" 1000 --entries=15
fi
base=${dbt%.dbt}
compare DBT "$dbt" "${base}_H.org" "${base}_H.org" "${base}_L.org"
rm -f "${base}_H.org" "${base}_L.org" "${base}_H.png"

if [[ -n ${PLOT_BENCH_PL1:-} ]]; then
  pl1=$BENCH_WORK/plot_bench.pl1
  pl1_size=6500000000
  [[ -f $pl1 && $(stat -c %s "$pl1") -ge $((pl1_size - 512)) ]] || "$BENCH_BUILD/generators/gen_pl1" "$pl1" "$pl1_size" 200
  compare PL1 "$pl1" "${pl1%.pl1}.org" "${pl1%.pl1}.org"
  rm -f "${pl1%.pl1}.org" "${pl1%.pl1}.png"
fi
