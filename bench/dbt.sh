#!/usr/bin/env bash
# DBT conversion against a plain copy of the same input, in the same run.
#
# Generates a 1 GiB DBT file under $BENCH_WORK: sample frames, a header
# frame after every 1000 of them. Each sample frame carries 0 to
# DBT_BENCH_ENTRIES (default 15) three-byte entries per list, 72 bytes per
# frame on average; the output grows with the number of frames, so smaller
# frames (DBT_BENCH_ENTRIES=3: 36 bytes) are the harder case. Warms the
# page cache, then times `cat FILE > OUT` (OUT on the same file system) and
# `tessival FILE`, and prints both times, their ratio and tessival's peak
# resident set. DBT_BENCH_BYTES overrides the input size.
. "$(dirname "$0")/lib.sh"

bench_build

size=${DBT_BENCH_BYTES:-1073741824}
entries=${DBT_BENCH_ENTRIES:-15}
input=$BENCH_WORK/bench_dbt_e$entries.dbt
if [[ ! -f $input || $(stat -c %s "$input") -gt $size || $(stat -c %s "$input") -lt $((size - 65536)) ]]; then
  echo "generating $input ($size bytes, up to $entries entries per list)"
  "$BENCH_BUILD/tools/gen_dbt" "$input" "$size" 1000 --entries="$entries"
fi
copy=$BENCH_WORK/bench_dbt.copy

warm "$input"
measure "cat FILE > OUT" "cat '$input' > '$copy'"
copy_s=$MEASURED_SECONDS
measure "tessival FILE.dbt" "'$BENCH_BUILD/cli/tessival' '$input'"
conv_s=$MEASURED_SECONDS
conv_rss=$MEASURED_RSS_KB
base=${input%.dbt}
echo "input $(stat -c %s "$input") bytes; outputs $(stat -c %s "${base}_H.org") + $(stat -c %s "${base}_L.org") bytes"
echo "ratio tessival / cat: $(ratio "$conv_s" "$copy_s")   (target <= 1.5)"
echo "tessival peak RSS: $conv_rss KiB"
rm -f "$copy"
