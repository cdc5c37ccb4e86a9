#!/usr/bin/env bash
# The preparation of a long list of names with -j0 against -j1, in the same
# run.
#
# The list: LIST_BENCH_NAMES (default 1000000) names of pulse record files
# in LIST_BENCH_FOLDERS (default 100) folders that exist, the files
# themselves not there, each name ended by a NUL byte (-0, as find -print0
# writes them). Before the first entry runs, the command reads and
# sorts the list, and looks for entries whose ORG files meet; with -j it
# also works out which entries meet (their folders as the system resolves
# them, each input's identity). Standard output is /dev/full: the first row
# cannot be written, so the batch ends with the first entry and each run is
# its preparation. hyperfine times whole processes, without a shell, the
# two commands in one run; the ratio of their medians closes, with the
# machine's core count. LIST_BENCH_BASELINE names another build's command,
# timed in the same run.
# Usage: bench/list.sh
. "$(dirname "$0")/lib.sh"
names=${LIST_BENCH_NAMES:-1000000}
folders=${LIST_BENCH_FOLDERS:-100}
runs=${REPEAT:-9}
bench_build
tessival=$BENCH_BUILD/cli/tessival
work=$BENCH_WORK/list
stamp="$names $folders nul"
if [[ $(cat "$work/stamp" 2>/dev/null) != "$stamp" ]]; then
  echo "generating the list under $work"
  rm -rf "$work"
  mkdir -p "$work"
  for ((f = 0; f < folders; f++)); do mkdir -p "$work/d$f"; done
  awk -v n="$names" -v f="$folders" 'BEGIN { for (i = 0; i < n; i++) printf "d%d/r%07d.pl1%c", i % f, i, 0 }' \
    >"$work/names"
  echo "$stamp" >"$work/stamp"
fi
warm "$work/names"
cd "$work"
commands=("$tessival -j1 -0 --files-from=names" "$tessival -j0 -0 --files-from=names")
baseline=${LIST_BENCH_BASELINE:-}
[[ -n $baseline ]] && commands+=("$baseline -j1 -0 --files-from=names" "$baseline -j0 -0 --files-from=names")
hyperfine -N -i --warmup 1 --runs "$runs" --output=/dev/full --export-json "$work/times.json" "${commands[@]}" \
  >/dev/null
median() { jq ".results[$1].median" "$work/times.json"; }
report() {  # LABEL FIRST
  local one all
  one=$(median "$2")
  all=$(median $(($2 + 1)))
  printf '%s: preparation of %d names: -j1 %.3f s, -j0 %.3f s (medians of %d runs), -j0 / -j1: %s\n' \
    "$1" "$names" "$one" "$all" "$runs" "$(ratio "$all" "$one")"
}
report "this build" 0
[[ -n $baseline ]] && report "baseline" 2
echo "on $(nproc) cores"
