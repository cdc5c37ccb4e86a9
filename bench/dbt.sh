#!/usr/bin/env bash
# DBT conversion against a plain copy of the same input, in the same run.
#
# Generates a 1 GiB DBT file under $BENCH_WORK: sample frames, a header
# frame after every 1000 of them. Each sample frame carries 0 to
# DBT_BENCH_ENTRIES (default 15) three-byte entries per list, 72 bytes per
# frame on average; the output grows with the number of frames, so smaller
# frames (DBT_BENCH_ENTRIES=3: 36 bytes; 0: every frame 27 bytes, the
# smallest a sample frame can be) are the harder cases. Warms the page
# cache, then times `cat FILE > OUT` (OUT on the same file system) and
# `tessival FILE`, and prints both times, their ratio and tessival's peak
# resident set. DBT_BENCH_BYTES overrides the input size. DBT_BENCH_BASELINE
# names another tessival binary (an earlier build, say) to time in the same
# run; its outputs are compared with this build's byte for byte.
#
# Every timed run writes outputs that do not exist yet: rewriting an existing
# file costs the kernel much more (freeing its old pages; ext4 also writes a
# file emptied by truncation out when it is closed), and it would fall on
# some runs but not others. DBT_BENCH_OUTPUTS=existing times every command
# rewriting outputs that exist instead.
. "$(dirname "$0")/lib.sh"

outputs_mode=${DBT_BENCH_OUTPUTS:-fresh}

# Rewriting outputs that exist: each made by one untimed run first.
[[ $outputs_mode == existing ]] && MEASURE_EXISTING=1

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
echo "outputs: $outputs_mode"
measure_fresh "cat FILE > OUT" "cat '$input' > '$copy'" "$copy"
copy_s=$MEASURED_SECONDS
if [[ -n ${DBT_BENCH_BASELINE:-} ]]; then
  measure_fresh "baseline FILE.dbt" "'$DBT_BENCH_BASELINE' '$input'" "${base}_H.org" "${base}_L.org"
  base_s=$MEASURED_SECONDS
  base_rss=$MEASURED_RSS_KB
  mv "${base}_H.org" "$BENCH_WORK/baseline_H.org"
  mv "${base}_L.org" "$BENCH_WORK/baseline_L.org"
fi
measure_fresh "tessival FILE.dbt" "'$BENCH_BUILD/cli/tessival' '$input'" "${base}_H.org" "${base}_L.org"
conv_s=$MEASURED_SECONDS
conv_rss=$MEASURED_RSS_KB
echo "input $(stat -c %s "$input") bytes; outputs $(stat -c %s "${base}_H.org") + $(stat -c %s "${base}_L.org") bytes"
if [[ -n ${DBT_BENCH_BASELINE:-} ]]; then
  echo "ratio baseline / cat: $(ratio "$base_s" "$copy_s")   baseline peak RSS: $base_rss KiB"
  if cmp -s "${base}_H.org" "$BENCH_WORK/baseline_H.org" && cmp -s "${base}_L.org" "$BENCH_WORK/baseline_L.org"; then
    echo "outputs identical to the baseline's"
  else
    echo "OUTPUTS DIFFER FROM THE BASELINE'S"
  fi
  rm -f "$BENCH_WORK/baseline_H.org" "$BENCH_WORK/baseline_L.org"
fi
echo "ratio tessival / cat: $(ratio "$conv_s" "$copy_s")   (target <= 1.5)"
echo "tessival peak RSS: $conv_rss KiB"
rm -f "$copy"
