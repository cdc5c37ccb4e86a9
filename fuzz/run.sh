#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and fuzzes the four inputs seeded from the
# examples: the cabinets as they are, the pulse record and DBT files behind
# layout bytes (fuzz/fuzz_layout.h) that take them plainly and across the
# end of a view or window, and the ORG files the command converts them to
# (read as pictures read them), with a few hostile ORG files besides.
# fuzz_options then takes the command's option parser and name lists
# (--files-from, -0), seeded with command lines.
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

. "$root/harness/deps.sh"
install_deps fuzz
CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSIVAL_SANITIZE=ON \
  -DTESSIVAL_FUZZ=ON -DTESSIVAL_TESTS=OFF >/dev/null
cmake --build "$build" --target fuzz_pl1 fuzz_dbt fuzz_cab fuzz_org tessival

# The layout bytes (mode + 3 * step) each example is seeded behind: plain;
# both paddings with the example starting at the view end and 10 records
# before it (PL1), 5 and 2304 bytes before the window end (DBT).
declare -A layouts=([pl1]="0 1 2 31 32" [dbt]="0 16 17 121 122")
# Inputs no longer than this: a window layout needs only the bytes around
# the window end, since the padding is generated.
max_len=65536

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# ORG lines of 36 fields (printf's escapes), empty but for fields 1 to 3,
# 8 to 10 and 21 and 22 as given: FIELD1,2,3|8,9,10|21|22.
org_line() {
  local IFS='|'
  local -a part
  read -r -a part <<<"$1"
  printf "%b,,,,,%b,,,,,,,,,,,%b#0,%b,,,,,,,,,,,,,,\r\n" "${part[0]}" "${part[1]}" "${part[2]}" "${part[3]}"
}

# ORG files that once drew or read wrongly, or nearly could: values too
# far apart for their difference, too great or too small for a double,
# labels that turn their direction or leave their row, code page 936
# bytes, a first line whose samples are a sentence token, lines of the
# wrong field count and line ends of every kind.
org_hostile() {  # FOLDER
  local f=2026-12-01,08:30:05
  { org_line "1,$f|st1,ch1,ok|1e308*-1e308*1e308*0|2.2"
    org_line "2,$f|st1,ch1,ok|1.7976931348623157e308*-4.9e-324*1e-310|2.2"
    org_line "3,$f|st1,ch1,ok|1e308*1e308|2.2"; } >"$1/extreme.org"
  # After a line drawn, so that in a picture of one line they are only
  # checked.
  { org_line "1,$f|st1,ch1,ok|1*2|2.2"
    org_line "2,$f|st1,ch1,ok|1e400*2|2.2"
    org_line "3,$f|st1,ch1,ok|1*1e-400|2.2"
    org_line "4,$f|st1,ch1,ok|1$(printf '0%.0s' {1..400})|2.2"
    org_line "5,$f|st1,ch1,ok|1.0e|2.2"; } >"$1/out_of_range.org"
  { org_line "1\u202e,$f|ab\u202ecd,\u2067ch1,\u2069ok|1*2|2.2"
    org_line "2,$f\u2029|\u05e9\u05dc\u05d5\u05dd,123,\xc2\x85ok|1*2|2.2"
    org_line "3,$f|\xb2\xe2\xca\xd4,\xb2,ok\t|1*2|2.2"; } >"$1/labels.org"
  { org_line "1,$f|st1,ch1,ok|12.5|12.5"
    org_line "2,$f|st1,ch1,ok|12.5|12.5"
    printf '1,2,3\r\n\r\n\n\r,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,\r\nlast, no line end'; } >"$1/lines.org"
}

seed_corpus() {  # KIND FOLDER
  local example name layout
  if [[ $1 == org ]]; then
    # The ORG files the command writes of the examples, converted as a
    # user would (-q: no row for each).
    mkdir -p "$tmp/org-examples"
    cp "$root"/examples/*.pl1 "$root"/examples/*.dbt "$root"/examples/*.cab "$tmp/org-examples/"
    (cd "$tmp/org-examples" && "$build/cli/tessival" -q ./*.pl1 ./*.dbt ./*.cab)
    cp "$tmp"/org-examples/*.org "$2/"
    org_hostile "$2"
    return
  fi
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
for kind in pl1 dbt cab org; do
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
