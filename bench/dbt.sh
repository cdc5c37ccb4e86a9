#!/usr/bin/env bash
# DBT conversion against a plain copy of the same input, in the same run.
#
# Generates a 1 GiB DBT file (sample frames, a header frame after every 1000
# of them) under $BENCH_WORK, warms the page cache, then times
# `cat FILE > OUT` (OUT on the same file system) and `tessival FILE`, and
# prints both times, their ratio and tessival's peak resident set.
# DBT_BENCH_BYTES overrides the input size.
. "$(dirname "$0")/lib.sh"

bench_build

size=${DBT_BENCH_BYTES:-1073741824}
input=$BENCH_WORK/bench_dbt.dbt
if [[ ! -f $input || $(stat -c %s "$input") -gt $size || $(stat -c %s "$input") -lt $((size - 65536)) ]]; then
  echo "generating $input ($size bytes)"
  "$BENCH_BUILD/tools/gen_dbt" "$input" "$size" 1000
fi
copy=$BENCH_WORK/bench_dbt.copy

warm "$input"
measure "cat FILE > OUT" "cat '$input' > '$copy'"
copy_s=$MEASURED_SECONDS
measure "tessival FILE.dbt" "'$BENCH_BUILD/cli/tessival' '$input'"
conv_s=$MEASURED_SECONDS
conv_rss=$MEASURED_RSS_KB
echo "input $(stat -c %s "$input") bytes; outputs $(stat -c %s "$BENCH_WORK/bench_dbt_H.org") + $(stat -c %s "$BENCH_WORK/bench_dbt_L.org") bytes"
echo "ratio tessival / cat: $(ratio "$conv_s" "$copy_s")   (target <= 1.5)"
echo "tessival peak RSS: $conv_rss KiB"
rm -f "$copy"
