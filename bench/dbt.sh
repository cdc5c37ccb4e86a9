#!/usr/bin/env bash
# DBT conversion against a plain copy of the same input, in the same run.
#
# Generates a 1 GiB DBT file under $BENCH_WORK: sample frames, a header
# frame after every 1000 of them. Each sample frame carries 0 to
# DBT_BENCH_ENTRIES (default 15) three-byte entries per list, 72 bytes per
# frame on average; the output grows with the number of frames, so smaller
# frames (DBT_BENCH_ENTRIES=3: 36 bytes; 0: every frame 27 bytes, the
# smallest a sample frame can be) are the harder cases. Warms the page
# cache, then times `cat FILE > OUT` (OUT on the same file system),
# `tessival -j1 FILE` and `tessival -j0 FILE` (every core: the file read in
# ranges), each as a whole process with no shell in between, RUNS times
# (default 5), and prints the core count, the load, the medians, their
# ratios to cat's and each one's peak resident set; the -j0 ORG files must
# be the -j1 ones byte for byte. DBT_BENCH_BYTES overrides the input size. DBT_BENCH_BASELINE
# names another tessival binary (an earlier build, say) to time in the same
# run; its outputs are compared with this build's byte for byte.
#
# Every timed run writes outputs that do not exist yet: rewriting an existing
# file costs the kernel much more (freeing its old pages; ext4 also writes a
# file emptied by truncation out when it is closed), and it would fall on
# some runs but not others.
. "$(dirname "$0")/lib.sh"

bench_build

size=${DBT_BENCH_BYTES:-1073741824}
entries=${DBT_BENCH_ENTRIES:-15}
input=$BENCH_WORK/bench_dbt_e$entries.dbt
if [[ ! -f $input || $(stat -c %s "$input") -gt $size || $(stat -c %s "$input") -lt $((size - 65536)) ]]; then
  echo "generating $input ($size bytes, up to $entries entries per list)"
  "$BENCH_BUILD/generators/gen_dbt" "$input" "$size" 1000 --entries="$entries"
fi
copy=$BENCH_WORK/bench_dbt.copy
base=${input%.dbt}

warm "$input"
bench_machine
echo "outputs: fresh (removed before each run); ${RUNS:-5} runs each, medians"
measure_dbt() {  # NAME COMMAND
  timed_process "$1" null "rm -f ${base}_H.org ${base}_L.org" "$2"
}
timed_process "cat FILE > OUT" "$copy" "rm -f $copy" "cat $input"
copy_s=$MEASURED_SECONDS
if [[ -n ${DBT_BENCH_BASELINE:-} ]]; then
  measure_dbt "baseline FILE.dbt" "$DBT_BENCH_BASELINE $input"
  base_s=$MEASURED_SECONDS
  base_rss=$(peak_rss "$DBT_BENCH_BASELINE" "$input")
  mv "${base}_H.org" "$BENCH_WORK/baseline_H.org"
  mv "${base}_L.org" "$BENCH_WORK/baseline_L.org"
fi
measure_dbt "tessival -j1 FILE.dbt" "$BENCH_BUILD/cli/tessival -j1 $input"
one_s=$MEASURED_SECONDS
one_rss=$(peak_rss "$BENCH_BUILD/cli/tessival" -j1 "$input")
mv "${base}_H.org" "$BENCH_WORK/one_H.org"
mv "${base}_L.org" "$BENCH_WORK/one_L.org"
measure_dbt "tessival -j0 FILE.dbt" "$BENCH_BUILD/cli/tessival -j0 $input"
all_s=$MEASURED_SECONDS
all_rss=$(peak_rss "$BENCH_BUILD/cli/tessival" -j0 "$input")
echo "input $(stat -c %s "$input") bytes; outputs $(stat -c %s "${base}_H.org") + $(stat -c %s "${base}_L.org") bytes"
differs=
cmp -s "${base}_H.org" "$BENCH_WORK/one_H.org" && cmp -s "${base}_L.org" "$BENCH_WORK/one_L.org" || differs+=" -j0"
if [[ -n ${DBT_BENCH_BASELINE:-} ]]; then
  echo "ratio baseline / cat: $(ratio "$base_s" "$copy_s")   baseline peak RSS: $base_rss KiB"
  cmp -s "$BENCH_WORK/one_H.org" "$BENCH_WORK/baseline_H.org" && cmp -s "$BENCH_WORK/one_L.org" "$BENCH_WORK/baseline_L.org" ||
    differs+=" baseline"
  rm -f "$BENCH_WORK/baseline_H.org" "$BENCH_WORK/baseline_L.org"
fi
rm -f "$BENCH_WORK/one_H.org" "$BENCH_WORK/one_L.org" "$copy"
[[ -z $differs ]] && echo "outputs identical (-j0 and -j1${DBT_BENCH_BASELINE:+, baseline})" || echo "OUTPUTS DIFFER:$differs"
echo "ratio tessival -j1 / cat: $(ratio "$one_s" "$copy_s")   (target <= 1.5)   peak RSS: $one_rss KiB"
echo "ratio tessival -j0 / cat: $(ratio "$all_s" "$copy_s") on $(nproc) cores   (target <= 0.5, stretch 0.35)   peak RSS: $all_rss KiB"
echo "load after: $(cut -d ' ' -f 1-3 /proc/loadavg)"
[[ -z $differs ]]
