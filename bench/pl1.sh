#!/usr/bin/env bash
# PL1 conversion of a 1 GiB pulse record file (a sentence every 200 records),
# warm page cache, timed against `cat FILE > /dev/null` in the same run, on
# one thread and with -j0 (one thread per core; its ORG file is compared
# with the one-thread ORG file byte for byte).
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
mv "$org" "$BENCH_WORK/one_thread.org"
measure "tessival -j0 FILE" "'$BENCH_BUILD/cli/tessival' -j0 '$input'"
conv_j=$MEASURED_SECONDS
rss_j=$MEASURED_RSS_KB
if cmp -s "$org" "$BENCH_WORK/one_thread.org"; then
  echo "-j0 output identical to the one-thread output"
else
  echo "-j0 OUTPUT DIFFERS FROM THE ONE-THREAD OUTPUT"
fi
mv "$BENCH_WORK/one_thread.org" "$org"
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
echo "ratio tessival / cat: $(ratio "$conv" "$ref")  (target <= 1.2)"
echo "tessival peak RSS: $((rss / 1024)) MiB  (limit 64 MiB)"
echo "ratio tessival -j0 / cat: $(ratio "$conv_j" "$ref") on $(nproc) cores  (target <= 0.35 on 15)"
echo "tessival -j0 peak RSS: $((rss_j / 1024)) MiB"
