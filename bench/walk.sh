#!/usr/bin/env bash
# What -r costs to walk a tree, and what names that are not waveform files
# cost in a list, against find walking the same tree, in the same run.
#
# The tree: WALK_BENCH_FILES (default 200000) files in WALK_BENCH_FOLDERS
# (default 200) folders two levels deep, none of them a waveform file, so
# that each run is the walk (or the reading of the list) alone and ends in
# "nothing to convert". Timed by hyperfine, whole processes without a
# shell: `find TREE -type f -name '*.pl1'` (the reference: the same walk),
# `tessival -q -r TREE`, and `tessival -q -0 --files-from=LIST` on the
# tree's names (each name that is not a waveform file is looked at once,
# to tell a folder). Prints each one's median as a ratio of find's.
# WALK_BENCH_BASELINE names another build's command, timed in the same run.
# Usage: bench/walk.sh
. "$(dirname "$0")/lib.sh"
files=${WALK_BENCH_FILES:-200000}
folders=${WALK_BENCH_FOLDERS:-200}
runs=${REPEAT:-9}
bench_build
tessival=$BENCH_BUILD/cli/tessival
work=$BENCH_WORK/walk
stamp="$files $folders"
if [[ $(cat "$work/stamp" 2>/dev/null) != "$stamp" ]]; then
  echo "generating the tree under $work"
  rm -rf "$work"
  mkdir -p "$work/tree"
  (cd "$work/tree" && awk -v n="$files" -v f="$folders" 'BEGIN {
      for (i = 0; i < f; i++) printf "g%d/d%d%c", i % 10, i, 0
    }' | xargs -0 mkdir -p &&
    awk -v n="$files" -v f="$folders" 'BEGIN {
      for (i = 0; i < n; i++) printf "g%d/d%d/r%07d.txt%c", (i % f) % 10, i % f, i, 0
    }' | xargs -0 touch)
  (cd "$work" && find tree -type f -print0 | LC_ALL=C sort -z) >"$work/names"
  echo "$stamp" >"$work/stamp"
fi
cd "$work"
commands=("find tree -type f -name *.pl1" "$tessival -q -r tree" "$tessival -q -0 --files-from=names")
baseline=${WALK_BENCH_BASELINE:-}
[[ -n $baseline ]] && commands+=("$baseline -q -0 --files-from=names")
hyperfine -N -i --warmup 1 --runs "$runs" --export-json "$work/times.json" "${commands[@]}" >/dev/null
median() { jq ".results[$1].median" "$work/times.json"; }
reference=$(median 0)
printf 'find: %.3f s (median of %d runs, %d files in %d folders)\n' "$reference" "$runs" "$files" "$folders"
printf 'tessival -r: %.3f s, %s x find\n' "$(median 1)" "$(ratio "$(median 1)" "$reference")"
printf 'tessival --files-from: %.3f s, %s x find\n' "$(median 2)" "$(ratio "$(median 2)" "$reference")"
[[ -n $baseline ]] &&
  printf 'baseline --files-from: %.3f s, %s x find\n' "$(median 3)" "$(ratio "$(median 3)" "$reference")"
echo "on $(nproc) cores"
