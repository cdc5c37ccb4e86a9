# Shared helpers of the benchmark scripts (sourced, not run).
#
# Figures are ratios against a reference command timed in the same run: the
# machines are shared and noisy, so absolute times mean little.
set -euo pipefail

BENCH_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BENCH_BUILD=${BENCH_BUILD:-$BENCH_ROOT/build-release}
BENCH_WORK=${BENCH_WORK:-$BENCH_ROOT/build-release/bench-work}

# Builds the release binaries once (tests and benchmarks need no sanitizers).
bench_build() {
  . "$BENCH_ROOT/harness/deps.sh"
  install_deps bench
  cmake -S "$BENCH_ROOT" -B "$BENCH_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSIVAL_TESTS=OFF >/dev/null
  cmake --build "$BENCH_BUILD" >/dev/null
  mkdir -p "$BENCH_WORK"
}

# measure NAME CMD...: runs CMD (a shell command line) REPEAT times (default
# 3), keeps the best wall time; sets MEASURED_SECONDS and MEASURED_RSS_KB
# (peak resident set of the best run) and prints a line.
measure() {
  local name=$1; shift
  local repeat=${REPEAT:-3} best= bestrss= i t0 t1 rss
  for ((i = 0; i < repeat; i++)); do
    t0=$(date +%s.%N)
    /usr/bin/time -f '%M' -o "$BENCH_WORK/time.out" bash -c "$*" >/dev/null 2>&1
    rss=$(tail -n 1 "$BENCH_WORK/time.out")
    t1=$(date +%s.%N)
    local t; t=$(echo "$t1 - $t0" | bc -l)
    if [[ -z $best ]] || (( $(echo "$t < $best" | bc -l) )); then best=$t; bestrss=$rss; fi
  done
  MEASURED_SECONDS=$best
  MEASURED_RSS_KB=$bestrss
  printf '%-34s %8.3f s   peak RSS %8d KiB\n' "$name" "$best" "$bestrss"
}

# measure_fresh NAME CMD OUTPUT...: measure, with the OUTPUTs removed
# before each run (and, when MEASURE_EXISTING is 1, made again by one
# untimed run of CMD), and nothing left to write back from the run before:
# no run pays for replacing the files of another.
measure_fresh() {
  local name=$1 cmd=$2 best= bestrss= i
  shift 2
  for ((i = 0; i < ${REPEAT:-3}; i++)); do
    rm -f "$@"
    [[ ${MEASURE_EXISTING:-0} == 1 ]] && bash -c "$cmd" >/dev/null 2>&1
    sync
    REPEAT=1 measure "$name" "$cmd" >/dev/null
    if [[ -z $best ]] || (( $(echo "$MEASURED_SECONDS < $best" | bc -l) )); then
      best=$MEASURED_SECONDS
      bestrss=$MEASURED_RSS_KB
    fi
  done
  MEASURED_SECONDS=$best
  MEASURED_RSS_KB=$bestrss
  printf '%-34s %8.3f s   peak RSS %8d KiB\n' "$name" "$best" "$bestrss"
}

# ratio A B: prints A / B with three decimals.
ratio() { echo "scale=3; $1 / $2" | bc -l; }

# warm FILE: reads FILE once so that timings see a warm page cache.
warm() { cat "$1" >/dev/null; }

# bench_machine: the machine's core count and load, printed beside the
# figures (other work on a shared machine moves them).
bench_machine() { echo "cores: $(nproc); load: $(cut -d ' ' -f 1-3 /proc/loadavg)"; }

# timed_process NAME OUTPUT PREPARE COMMAND: times COMMAND as a whole
# process, with no shell in between (hyperfine -N), RUNS times (default 5);
# PREPARE (a command, also run without a shell: removing the outputs)
# runs untimed before each run, and COMMAND's standard output goes to
# OUTPUT (a file, made afresh for each run, or null). Sets MEASURED_SECONDS
# (the median) and MEASURED_MIN, and prints a line.
timed_process() {
  local name=$1 output=$2 prepare=$3 cmd=$4
  hyperfine -N --style none --runs "${RUNS:-5}" --output "$output" --prepare "$prepare" \
    --export-json "$BENCH_WORK/timed.json" "$cmd" >/dev/null 2>&1
  MEASURED_SECONDS=$(jq '.results[0].median' "$BENCH_WORK/timed.json")
  MEASURED_MIN=$(jq '.results[0].min' "$BENCH_WORK/timed.json")
  printf '%-34s median %8.3f s   min %8.3f s\n' "$name" "$MEASURED_SECONDS" "$MEASURED_MIN"
}

# peak_rss CMD...: the peak resident set (KiB) of one untimed run of CMD.
peak_rss() {
  /usr/bin/time -f '%M' -o "$BENCH_WORK/time.out" "$@" >/dev/null 2>&1
  tail -n 1 "$BENCH_WORK/time.out"
}
