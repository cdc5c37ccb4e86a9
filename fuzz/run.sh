#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and fuzzes the three inputs seeded from the
# examples: the cabinets as they are, the pulse record and DBT files behind
# layout bytes (fuzz/fuzz_layout.h) that take them plainly and across the
# end of a view or window. fuzz_options then takes the command's option
# parser and name lists (--files-from, -0), seeded with command lines.
#
#   fuzz/run.sh [-b BUILD] [SECONDS]  each target for SECONDS (60 by default);
#                                     the corpora grow in BUILD/corpus-KIND
#   fuzz/run.sh [-b BUILD] -r RUNS    each target for RUNS inputs with seed 1
#                                     from a fresh corpus, so that a result
#                                     repeats (what test.sh runs)
#
# BUILD is build-fuzz by default. A crashing input is left as
# BUILD/KIND-crash-*, the target's whole output in BUILD/fuzz_KIND.log; keep
# the input as a named fixture under tests/fixtures/. Exits 1 when a target
# failed (the others still run).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
runs=
while getopts b:r: opt; do
  case $opt in
    b) [[ $OPTARG == /* ]] && build=$OPTARG || build=$PWD/$OPTARG ;;
    r) runs=$OPTARG ;;
    *) echo "usage: fuzz/run.sh [-b BUILD] [-r RUNS | SECONDS]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
seconds=${1:-60}

. "$root/tools/deps.sh"
install_deps fuzz
CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSIVAL_SANITIZE=ON \
  -DTESSIVAL_FUZZ=ON -DTESSIVAL_TESTS=OFF >/dev/null
cmake --build "$build" --target fuzz_pl1 fuzz_dbt fuzz_cab

# The layout bytes (mode + 3 * step) each example is seeded behind: plain;
# both paddings with the example starting at the view end and 10 records
# before it (PL1), 5 and 2304 bytes before the window end (DBT).
declare -A layouts=([pl1]="0 1 2 31 32" [dbt]="0 16 17 121 122")
# Inputs no longer than this: a window layout needs only the bytes around
# the window end, since the padding is generated.
max_len=65536

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

seed_corpus() {  # KIND FOLDER
  local example name layout
  for example in "$root"/examples/*."$1"; do
    [[ -e $example ]] || continue
    name=$(basename "$example")
    if [[ $1 == cab ]]; then
      cp "$example" "$2/"
      continue
    fi
    for layout in ${layouts[$1]}; do
      { printf "\\$(printf %03o "$layout")"; cat "$example"; } >"$2/$layout-$name"
    done
  done
}

# For a run that repeats: the corpus is not reread meanwhile (that goes by
# the clock), and addresses are not randomized where the system lets us turn
# that off (compared pointers reach the fuzzer's table of compared values).
fixed=()
if [[ -n $runs ]] && setarch -R true 2>/dev/null; then
  fixed=(setarch -R)
fi

export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
failed=0
for kind in pl1 dbt cab; do
  if [[ -n $runs ]]; then
    corpus=$tmp/corpus-$kind
    limit=(-runs="$runs" -seed=1 -reload=0)
    echo "== fuzz_$kind: $runs runs, seed 1"
  else
    corpus=$build/corpus-$kind
    limit=(-max_total_time="$seconds")
    echo "== fuzz_$kind for $seconds s"
  fi
  mkdir -p "$corpus"
  seed_corpus "$kind" "$corpus"
  log=$build/fuzz_$kind.log
  # The targets' own folders go under $tmp too, so that nothing is left
  # behind by a crash.
  if TMPDIR=$tmp "${fixed[@]}" "$build/fuzz/fuzz_$kind" "${limit[@]}" -max_len="$max_len" \
    -artifact_prefix="$build/$kind-" "$corpus" >"$log" 2>&1; then
    grep -E '^Done ' "$log" || tail -n 1 "$log"
  else
    cat "$log"
    echo "fuzz_$kind failed; its input is kept as $build/$kind-*" >&2
    failed=1
  fi
done
# The command's option parser and name lists (fuzz_options.cc says how its
# input is laid out), seeded with command lines and lists as users give
# them.
cmake --build "$build" --target fuzz_options
seed_options() {  # FOLDER
  printf '\0-qf\0-j\0004\0--out=d\0a.pl1\377a.pl1\nb.cab\n\nc.dbt\n' >"$1/lines"
  printf '\001-0\0--files-from\0-\0--\0-x.pl1\377a.pl1\0line\nend.pl1\0' >"$1/nul"
  printf '\0--report=r.json\0--fo\0--name-enc\000936\0-dDIR\377a\0b\n' >"$1/bad"
}
if [[ -n $runs ]]; then
  corpus=$tmp/corpus-options
  limit=(-runs="$runs" -seed=1 -reload=0)
  echo "== fuzz_options: $runs runs, seed 1"
else
  corpus=$build/corpus-options
  limit=(-max_total_time="$seconds")
  echo "== fuzz_options for $seconds s"
fi
mkdir -p "$corpus"
seed_options "$corpus"
log=$build/fuzz_options.log
if "${fixed[@]}" "$build/fuzz/fuzz_options" "${limit[@]}" -max_len=4096 -artifact_prefix="$build/options-" \
  "$corpus" >"$log" 2>&1; then
  grep -E '^Done ' "$log" || tail -n 1 "$log"
else
  cat "$log"
  echo "fuzz_options failed; its input is kept as $build/options-*" >&2
  failed=1
fi
exit "$failed"
