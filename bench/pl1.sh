#!/usr/bin/env bash
# PL1 conversion of a 1 GiB pulse record file (a sentence every 200 records),
# warm page cache, fresh outputs (the ORG file is removed before each timed
# run: replacing one costs the file system more at the rename, which is no
# part of the conversion), timed against `cat FILE > /dev/null` in the same
# run, on one thread and with -j0 (one thread per core; its ORG file is
# compared with the one-thread ORG file byte for byte). Each of REPEAT
# rounds (default 9) times the three one after another, each as a whole
# process with no shell in between (hyperfine -N, the ORG file removed
# before the run); the ratios are those of each round, their median and
# best printed, with the core count, the load and cat's times. The peak
# resident sets come from untimed runs.
# PL1_BENCH_BASELINE names another tessival binary (an earlier build, say) to
# time in the same rounds; its ORG file is compared with this build's byte for
# byte.
# Usage: bench/pl1.sh [SIZE_BYTES]   (default 1 GiB)
. "$(dirname "$0")/lib.sh"
size=${1:-1073741824}
rounds=${REPEAT:-9}
bench_build
input=$BENCH_WORK/bench.pl1
org=$BENCH_WORK/bench.org
tessival=$BENCH_BUILD/cli/tessival
if [[ ! -f $input ]] || [[ $(stat -c %s "$input") != "$size" ]]; then
  "$BENCH_BUILD/generators/gen_pl1" "$input" "$size" 200
fi
warm "$input"
echo "input: $input ($size bytes); cores: $(nproc); load: $(cut -d ' ' -f 1-3 /proc/loadavg)"

# timed NAME CMD: one run of CMD (no shell: words split as hyperfine
# splits them) after the ORG file is removed; sets MEASURED_SECONDS.
timed() {
  RUNS=1 timed_process "$1" null "rm -f $org" "$2" >/dev/null
}

# median VALUES...: the middle one (the upper of the two middle ones).
median() { printf '%s\n' "$@" | sort -g | sed -n "$(($# / 2 + 1))p"; }
best() { printf '%s\n' "$@" | sort -g | head -n 1; }

one=() all=() base=() refs=() differs=
for ((r = 0; r < rounds; r++)); do
  timed "cat FILE > /dev/null" "cat $input"
  ref=$MEASURED_SECONDS
  refs+=("$ref")
  if [[ -n ${PL1_BENCH_BASELINE:-} ]]; then
    timed "baseline FILE" "$PL1_BENCH_BASELINE $input"
    base+=("$(ratio "$MEASURED_SECONDS" "$ref")")
    mv "$org" "$BENCH_WORK/baseline.org"
  fi
  timed "tessival -j1 FILE" "$tessival -j1 $input"
  one+=("$(ratio "$MEASURED_SECONDS" "$ref")")
  mv "$org" "$BENCH_WORK/one_thread.org"
  if [[ -n ${PL1_BENCH_BASELINE:-} ]] && ! cmp -s "$BENCH_WORK/one_thread.org" "$BENCH_WORK/baseline.org"; then
    differs="$differs baseline"
  fi
  timed "tessival -j0 FILE" "$tessival -j0 $input"
  all+=("$(ratio "$MEASURED_SECONDS" "$ref")")
  cmp -s "$org" "$BENCH_WORK/one_thread.org" || differs="$differs -j0"
  printf 'round %d: cat %.3f s   tessival -j1 / cat %s   -j0 / cat %s\n' $((r + 1)) "$ref" "${one[r]}" "${all[r]}"
done
rm -f "$org"
rss=$(peak_rss "$tessival" -j1 "$input")
rm -f "$org"
rss_j=$(peak_rss "$tessival" -j0 "$input")
rm -f "$org"
[[ -n ${PL1_BENCH_BASELINE:-} ]] && base_rss=$(peak_rss "$PL1_BENCH_BASELINE" "$input")
mv "$BENCH_WORK/one_thread.org" "$org"
rm -f "$BENCH_WORK/baseline.org"
if [[ -n $differs ]]; then
  echo "OUTPUTS DIFFER:$differs" >&2
  exit 1
fi
echo "outputs identical (-j0 and one thread${PL1_BENCH_BASELINE:+, baseline})"
if [[ -n ${PL1_BENCH_BASELINE:-} ]]; then
  echo "ratio baseline / cat: median $(median "${base[@]}"), best $(best "${base[@]}")   baseline peak RSS: $((base_rss / 1024)) MiB"
fi
printf "cat FILE > /dev/null: median %.3f s, best %.3f s\n" "$(median "${refs[@]}")" "$(best "${refs[@]}")"
echo "ratio tessival -j1 / cat: median $(median "${one[@]}"), best $(best "${one[@]}") over $rounds rounds  (target <= 1.2)"
echo "tessival peak RSS: $((rss / 1024)) MiB  (limit 64 MiB)"
echo "ratio tessival -j0 / cat: median $(median "${all[@]}"), best $(best "${all[@]}") on $(nproc) cores  (target <= 0.35 on 15)"
echo "tessival -j0 peak RSS: $((rss_j / 1024)) MiB"
echo "load after: $(cut -d ' ' -f 1-3 /proc/loadavg)"
