#!/usr/bin/env bash
# PL1 conversion of a 1 GiB pulse record file (a sentence every 200 records),
# warm page cache, timed against `cat FILE > /dev/null` in the same run.
# Usage: bench/pl1.sh [SIZE_BYTES]   (default 1 GiB)
. "$(dirname "$0")/lib.sh"
size=${1:-1073741824}
bench_build
input=$BENCH_WORK/bench.pl1
if [[ ! -f $input ]] || [[ $(stat -c %s "$input") != "$size" ]]; then
  "$BENCH_BUILD/tools/gen_pl1" "$input" "$size" 200
fi
warm "$input"
echo "input: $input ($size bytes)"
measure "cat FILE > /dev/null" "cat '$input' > /dev/null"
ref=$MEASURED_SECONDS
measure "tessival FILE" "'$BENCH_BUILD/cli/tessival' '$input'"
conv=$MEASURED_SECONDS
rss=$MEASURED_RSS_KB
echo "ratio tessival / cat: $(ratio "$conv" "$ref")  (target <= 1.6)"
echo "tessival peak RSS: $((rss / 1024)) MiB  (limit 64 MiB)"
