#!/usr/bin/env bash
# Cabinet input: a cabinet holding a 256 MiB pulse record file (MSZIP), warm
# page cache. `tessival DIR/bench.cab` (extract, convert, delete) is timed
# against the pair it replaces, run in the same invocation: `cabextract` on
# the same cabinet, then `tessival` on the extracted .pl1 (and its removal).
# Usage: bench/cab.sh [SIZE_BYTES]   (default 256 MiB)
. "$(dirname "$0")/lib.sh"
size=${1:-268435456}
bench_build
work=$BENCH_WORK/cab
mkdir -p "$work/src" "$work/ref" "$work/ours"
pl1=$work/src/bench.pl1
cab=$work/bench.cab
if [[ ! -f $pl1 ]] || [[ $(stat -c %s "$pl1") != "$size" ]] || [[ ! -f $cab ]]; then
  "$BENCH_BUILD/generators/gen_pl1" "$pl1" "$size" 200
  rm -f "$cab"
  (cd "$work/src" && gcab -c -z "$cab" bench.pl1)
fi
cp "$cab" "$work/ours/bench.cab"
warm "$cab"
warm "$work/ours/bench.cab"
echo "input: $cab ($(stat -c %s "$cab") bytes, holding $size bytes)"
tessival=$BENCH_BUILD/cli/tessival
measure "cabextract + tessival .pl1" \
  "cabextract -q -d '$work/ref' '$cab' && '$tessival' '$work/ref/bench.pl1' && rm -f '$work/ref/bench.pl1'"
ref=$MEASURED_SECONDS
refrss=$MEASURED_RSS_KB
measure "tessival .cab" "'$tessival' '$work/ours/bench.cab'"
ours=$MEASURED_SECONDS
rss=$MEASURED_RSS_KB
cmp -s "$work/ref/bench.org" "$work/ours/bench.org" || { echo "ORG files differ" >&2; exit 1; }
[[ ! -e $work/ours/bench.pl1 ]] || { echo "extracted .pl1 left behind" >&2; exit 1; }
echo "ratio tessival .cab / (cabextract + tessival): $(ratio "$ours" "$ref")  (target <= 1.05)"
echo "peak RSS: tessival .cab $((rss / 1024)) MiB, pair's largest $((refrss / 1024)) MiB"
