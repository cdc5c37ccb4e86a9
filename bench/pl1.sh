#!/usr/bin/env bash
# PL1 conversion of a 1 GiB pulse record file (a sentence every 200 records),
# warm page cache, timed against `cat FILE > /dev/null` in the same run.
# PL1_BENCH_BASELINE names another tessival binary (an earlier build, say) to
# time in the same run; its ORG file is compared with this build's byte for
# byte.
# Usage: bench/pl1.sh [SIZE_BYTES]   (default 1 GiB)
. "$(dirname "$0")/lib.sh"
size=${1:-1073741824}
bench_build
input=$BENCH_WORK/bench.pl1
org=$BENCH_WORK/bench.org
if [[ ! -f $input ]] || [[ $(stat -c %s "$input") != "$size" ]]; then
  "$BENCH_BUILD/tools/gen_pl1" "$input" "$size" 200
fi
warm "$input"
echo "input: $input ($size bytes)"
measure "cat FILE > /dev/null" "cat '$input' > /dev/null"
ref=$MEASURED_SECONDS
if [[ -n ${PL1_BENCH_BASELINE:-} ]]; then
  measure "baseline FILE" "'$PL1_BENCH_BASELINE' '$input'"
  base_s=$MEASURED_SECONDS
  base_rss=$MEASURED_RSS_KB
  mv "$org" "$BENCH_WORK/baseline.org"
fi
measure "tessival FILE" "'$BENCH_BUILD/cli/tessival' '$input'"
conv=$MEASURED_SECONDS
rss=$MEASURED_RSS_KB
if [[ -n ${PL1_BENCH_BASELINE:-} ]]; then
  echo "ratio baseline / cat: $(ratio "$base_s" "$ref")   baseline peak RSS: $((base_rss / 1024)) MiB"
  echo "ratio tessival / baseline: $(ratio "$conv" "$base_s")"
  if cmp -s "$org" "$BENCH_WORK/baseline.org"; then
    echo "output identical to the baseline's"
  else
    echo "OUTPUT DIFFERS FROM THE BASELINE'S"
  fi
  rm -f "$BENCH_WORK/baseline.org"
fi
echo "ratio tessival / cat: $(ratio "$conv" "$ref")  (target <= 1.6)"
echo "tessival peak RSS: $((rss / 1024)) MiB  (limit 64 MiB)"
