#!/usr/bin/env bash
# Plotting against converting: the picture of a ~100 MB ORG file against
# the conversion of the recording it came from, in the same run, each timed
# as the user runs it (`tessival FILE.dbt`, `tessival plot FILE_H.org`), as
# whole processes started without a shell (hyperfine -N), warm page cache,
# fresh outputs (each removed before its run), REPEAT runs (default 5). The
# ratio of the medians is the figure: plotting must keep up with converting
# (at most 1). The picture reads every line's values, for its overview of
# the whole file.
#
# The recording is a DBT file made by generators/gen_dbt: sample frames with
# up to 15 entries per list, a header frame after every 1000, about 800 MB,
# which gives a channel-H ORG file of about 100 MB (PLOT_BENCH_BYTES sets
# the DBT size). PLOT_BENCH_PL1=1 also times a pulse record file whose ORG
# file is about 100 MB (6.3 GB of records, one sample each).
# PLOT_BENCH_BASELINE=TESSIVAL times another build's `tessival plot` (an
# earlier one, for before and after) in the same run.
. "$(dirname "$0")/lib.sh"
bench_build
REPEAT=${REPEAT:-5}
tessival=$BENCH_BUILD/cli/tessival
baseline=${PLOT_BENCH_BASELINE:-}

# median NAME JSON: the median seconds of the command named NAME.
median() { jq -r --arg n "$1" '.results[] | select(.command == $n) | .median' "$2"; }

# compare NAME INPUT ORG OUTPUTS...: converting INPUT (giving OUTPUTS,
# ORG among them) against plotting ORG.
compare() {
  local name=$1 input=$2 org=$3
  shift 3
  local picture=${org%.org}.png json=$BENCH_WORK/plot_bench.json
  "$tessival" "$input" >/dev/null
  warm "$input"
  warm "$org"
  local commands=(--prepare "rm -f $*" -n convert "$tessival $input"
    --prepare "rm -f $picture" -n plot "$tessival plot $org")
  [[ -n $baseline ]] && commands+=(--prepare "rm -f $picture" -n baseline "$baseline plot $org")
  # The conversion's last run leaves the ORG files the plots read.
  hyperfine -N --style basic --warmup 1 --runs "$REPEAT" --export-json "$json" "${commands[@]}" >/dev/null
  [[ -f $org ]] || "$tessival" "$input" >/dev/null
  local conv plot
  conv=$(median convert "$json")
  plot=$(median plot "$json")
  echo "ORG file $(stat -c %s "$org") bytes, from $(stat -c %s "$input") bytes of $name"
  printf 'convert %.3f s, plot %.3f s (medians of %d)\n' "$conv" "$plot" "$REPEAT"
  echo "ratio plot / convert ($name): $(ratio "$plot" "$conv")  (target <= 1)"
  if [[ -n $baseline ]]; then
    local before
    before=$(median baseline "$json")
    printf 'baseline plot %.3f s: ratio baseline plot / convert %s; plot / baseline plot %s\n' "$before" \
      "$(ratio "$before" "$conv")" "$(ratio "$plot" "$before")"
  fi
  local rss
  rss=$(/usr/bin/time -f '%M' "$tessival" plot "$org" 2>&1 >/dev/null | tail -n 1)
  echo "tessival plot peak resident memory: $rss KiB"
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
