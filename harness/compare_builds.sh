#!/usr/bin/env bash
# compare_builds.sh OLD NEW [GEN_DIR]: runs two tessival binaries (an earlier
# build and this one, say) on the same inputs, each in a fresh copy of them,
# and compares what a user sees: exit status, stdout, stderr (the copies'
# folder names made alike), and every file left in the folder, byte for
# byte. The inputs are the examples, copies with names that meet, an input
# that is refused, and large generated files (1 GiB of pulse records, 512 MiB
# of DBT frames, a cabinet of 256 MiB), each at -j1 and -j0, with and without
# -f over ORG files of an earlier run. GEN_DIR holds gen_pl1 and gen_dbt
# (default: build-dev/generators). Prints one line per case; status 1 when any
# case differs.
set -euo pipefail
old=$(realpath "$1")
new=$(realpath "$2")
source=$(cd "$(dirname "$0")/.." && pwd)
gen=$(realpath "${3:-$source/build-dev/generators}")
work=$(mktemp -d "${TMPDIR:-/tmp}/compare_builds.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The large inputs, made once.
mkdir -p "$work/large/src"
"$gen/gen_pl1" "$work/large/big.pl1" $((1 << 30)) 200
"$gen/gen_dbt" "$work/large/big.dbt" $((512 << 20)) 50 --damage
"$gen/gen_pl1" "$work/large/src/inner.pl1" $((256 << 20)) 200
(cd "$work/large/src" && gcab -c -z "$work/large/inner.cab" inner.pl1)

# prepare CASE DIR: the inputs of CASE in DIR.
prepare() {
  local dir=$2
  mkdir -p "$dir"
  case $1 in
    examples) cp "$source"/examples/*.{pl1,dbt,cab} "$dir/" ;;
    earlier) cp "$source"/examples/*.{pl1,dbt,cab} "$dir/"
      for f in survey_a.org survey_line_H.org survey_line_L.org survey_c.org; do printf 'earlier\r\n' >"$dir/$f"; done ;;
    meeting) cp "$source/examples/survey_line.dbt" "$dir/e.dbt"; cp "$source/examples/survey_a.pl1" "$dir/e_H.pl1"
      cp "$source/examples/survey_b.pl1" "$dir/a.pl1"; cp "$source/examples/survey_c.cab" "$dir/a.cab"
      printf 'notes\n' >"$dir/notes.txt"; mkdir "$dir/folder.pl1"; : >"$dir/empty.pl1" ;;
    large) ln "$work/large/big.pl1" "$work/large/big.dbt" "$work/large/inner.cab" "$dir/" ;;
  esac
}

status=0
for c in examples earlier meeting large; do
  for opts in "-j1" "-j0" "-f -j1" "-f -j0"; do
    for side in old new; do
      dir=$work/$side/run
      rm -rf "$work/$side"
      prepare "$c" "$dir"
      bin=$old; [[ $side == new ]] && bin=$new
      set +e
      # shellcheck disable=SC2086
      (cd "$dir" && "$bin" $opts -- * >"$work/$side.out" 2>"$work/$side.err")
      echo $? >"$work/$side.status"
      set -e
      (cd "$dir" && find . -type f -print0 | sort -z | xargs -0 sha256sum) >"$work/$side.files"
    done
    if cmp -s "$work/old.status" "$work/new.status" && cmp -s "$work/old.out" "$work/new.out" &&
      cmp -s "$work/old.err" "$work/new.err" && cmp -s "$work/old.files" "$work/new.files"; then
      echo "same: $c $opts (status $(cat "$work/new.status"), $(wc -l <"$work/new.files") files)"
    else
      echo "DIFFERENT: $c $opts"
      diff "$work/old.status" "$work/new.status" || true
      diff "$work/old.out" "$work/new.out" | head -20 || true
      diff "$work/old.err" "$work/new.err" | head -20 || true
      diff "$work/old.files" "$work/new.files" | head -20 || true
      status=1
    fi
  done
done
exit $status
