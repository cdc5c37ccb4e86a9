#!/usr/bin/env bash
# split_batch_test.sh TESSIVAL SOURCE [slurm FOLDER]
#
# A batch cut into tasks by tools/split_batch.sh and run by GNU parallel
# gives what one run gives: the same files (ORG files, cabinets' files, the
# inputs untouched) and, once tools/combine_reports.sh has joined the tasks'
# reports, the same report (the timing fields aside) and exit status, also
# for a re-run with -u; a report of another version, or of a run made with
# another --carry-over, is not joined with them. The
# batch holds what must not be split: a DBT chain over two folders,
# duplicates, cabinets whose files meet other inputs in their folder.
#
# With "slurm FOLDER" the tasks run instead as the job array of the README's
# recipe on a one-node Slurm cluster that the test starts and ends
# (tests/slurm_cluster.sh), its configuration, state and logs in FOLDER,
# which keeps them afterwards.
#
# Exits 77 (skipped) without GNU parallel, jq or gcab, or for Slurm without
# its programs or when its daemons cannot start here (the reason is said).
set -euo pipefail
tessival=$1
source=$2
runner=${3:-parallel}
tools=(jq gcab)
[[ $runner == parallel ]] && tools+=(parallel)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 77; }
done
work=$(mktemp -d)
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
export LC_ALL=C

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if [[ $runner == slurm ]]; then
  . "$source/tests/slurm_cluster.sh"
  cluster=$4
  trap 'slurm_cluster_stop; cleanup' EXIT
  slurm_cluster_start "$cluster" || { echo "skipped: $slurm_why" >&2; exit 77; }
fi

examples=$source/examples
make_batch() {  # FOLDER
  local b=$1
  mkdir -p "$b/p" "$b/c/sub" "$b/d1" "$b/d2" "$b/q"
  local i
  for i in 0 1 2 3 4 5 6 7; do cp "$examples/survey_a.pl1" "$b/p/a$i.pl1"; done
  for i in 0 1 2 3; do cp "$examples/survey_b.pl1" "$b/q/b$i.pl1"; done
  cp "$examples/survey_a.pl1" "$b/p/dup.pl1"
  cp "$examples/survey_c.cab" "$b/p/dup.cab"          # dropped for dup.pl1
  cp "$examples/survey_b.pl1" "$b/q/m.pl1"
  cp "$examples/survey_a.pl1" "$b/q/m.plain.pl1"      # m.pl1 gives way to it
  cp "$examples/survey_c.cab" "$b/c/survey_c.cab"
  printf 'not what the cabinet holds\n' >"$b/c/readme.txt"  # its member: refused
  cp "$work/k.cab" "$b/c/k.cab"
  cp "$examples/survey_b.pl1" "$b/c/x.pl1"            # k.cab's x.org first, then this one's
  cp "$examples/survey_b.pl1" "$b/c/sub/s.pl1"
  cp "$examples/survey_line.dbt" "$b/d1/1.dbt"
  cp "$examples/long_line.dbt" "$b/d2/2.dbt"
  head -c 100 "$examples/survey_line.dbt" >"$b/d2/3.dbt"
  : >"$b/q/empty.pl1"
  printf 'notes\n' >"$b/q/notes.txt"
}

# A cabinet whose second file is the ORG file of another input in its
# folder, after a large first one: a run that converts that input first
# meets it as an earlier output, and the cabinet is refused.
mkdir "$work/cab"
for i in $(seq 400); do cat "$examples/survey_a.pl1"; done >"$work/cab/k.pl1"
printf 'a cabinet'"'"'s x.org\n' >"$work/cab/x.org"
(cd "$work/cab" && gcab -c ../k.cab k.pl1 x.org)

make_batch "$work/single"
make_batch "$work/split"
# Sorted: the tasks name what is not a waveform file in sorted order.
(cd "$work/single" && find . -type f -print0 | sort -z) >"$work/names"

single_status=0
(cd "$work/single" && "$tessival" -q -0 --files-from="$work/names" --report="$work/single.json") ||
  single_status=$?

"$source/tools/split_batch.sh" 4 "$work/tasks" "$work/names" >"$work/task-files"
nonempty=0
for t in $(cat "$work/task-files"); do [[ -s $t ]] && nonempty=$((nonempty + 1)); done
((nonempty >= 3)) || fail "the batch went into $nonempty tasks, not 3 or more"
if [[ $runner == slurm ]]; then
  # The README's recipe: one task per array index, in the batch's folder.
  last=$(($(wc -l <"$work/task-files") - 1))
  task='$(printf %03d $SLURM_ARRAY_TASK_ID)'
  submitted=$(sbatch --wait --array=0-$last --chdir="$work/split" --output="$cluster/task-%a.log" \
    --wrap "'$tessival' -q -0 --files-from=\"$work/tasks/task-$task.list\" --report=\"$work/tasks/task-$task.json\"" \
    2>&1) || true
  echo "$submitted"
  [[ $submitted == "Submitted batch job "* ]] || fail "the job array was not submitted: $submitted"
  for t in $(seq 0 $last); do
    report=$work/tasks/task-$(printf %03d "$t").json
    [[ -s $report ]] || fail "array task $t wrote no report (its log: $cluster/task-$t.log)"
  done
else
  (cd "$work/split" &&
    parallel --halt never "'$tessival' -q -0 --files-from={} --report={.}.json" :::: "$work/task-files") || true
fi
"$source/tools/combine_reports.sh" "$work"/tasks/*.json >"$work/combined.json"

diff -r "$work/single" "$work/split" || fail "the split run's files differ from the single run's"
untimed='del(.entries[].seconds, .totals.seconds)'
diff <(jq "$untimed" "$work/single.json") <(jq "$untimed" "$work/combined.json") ||
  fail "the combined report differs from the single run's"
[[ $(jq .exit_status "$work/combined.json") == "$single_status" ]] ||
  fail "combined exit status $(jq .exit_status "$work/combined.json"), the single run's $single_status"
# Not a batch that proves nothing: some of it converted, some not.
(($(jq .totals.converted "$work/single.json") > 10)) || fail "too little was converted"
(($(jq .totals.not_converted "$work/single.json") > 0)) || fail "everything was converted"
(($(jq .totals.dropped "$work/single.json") == 2)) || fail "the duplicates were not dropped"
[[ $(jq .version "$work/combined.json") == 2 ]] || fail "the combined report is not of version 2"
# The codes and a cabinet's member and extracted files come through as the
# tasks wrote them.
[[ $(jq -r '.entries[] | select(.input.path == "./q/empty.pl1") | .warnings[0].code' "$work/combined.json") == \
  no_org_line ]] || fail "the empty pulse record file's warning has not its code"
[[ $(jq -c '.entries[] | select(.input.path == "./p/dup.cab") | .reasons | map(.code)' "$work/combined.json") == \
  '["same_base_name"]' ]] || fail "the dropped cabinet's reason has not its code"
[[ $(jq -c '.entries[] | select(.input.path == "./c/survey_c.cab") | [.reasons[].code, .member]' \
  "$work/combined.json") == '["differs",null]' ]] || fail "the refused cabinet is not told by its code"
# A report of another shape is not joined with the others.
jq '.version = 1' "$work/single.json" >"$work/old.json"
status=0
"$source/tools/combine_reports.sh" "$work"/tasks/*.json "$work/old.json" >"$work/mixed.json" 2>"$work/mixed.err" ||
  status=$?
((status == 2)) || fail "a report of version 1 was combined (status $status)"
[[ $(cat "$work/mixed.err") == "combine_reports.sh: $work/old.json: not a tessival report of version 2" ]] ||
  fail "a report of version 1 was refused with: $(cat "$work/mixed.err")"
# Nor one of a run made otherwise.
jq '.carry_over = "none"' "$work/single.json" >"$work/other.json"
status=0
"$source/tools/combine_reports.sh" "$work"/tasks/*.json "$work/other.json" >"$work/mixed.json" 2>"$work/mixed.err" ||
  status=$?
((status == 2)) || fail "a report of another carry-over was combined (status $status)"
grep -q "other.json: not made as" "$work/mixed.err" || fail "another carry-over was refused with: $(cat "$work/mixed.err")"

# A re-run of both with -u leaves the same entries alone, and the same
# report comes of it.
rm -f "$work"/tasks/*.json
single_status=0
(cd "$work/single" && "$tessival" -u -q -0 --files-from="$work/names" --report="$work/single.json") ||
  single_status=$?
(cd "$work/split" &&
  parallel --halt never "'$tessival' -u -q -0 --files-from={} --report={.}.json" :::: "$work/task-files") || true
"$source/tools/combine_reports.sh" "$work"/tasks/*.json >"$work/combined.json"
diff -r "$work/single" "$work/split" || fail "the split re-run's files differ from the single re-run's"
diff <(jq "$untimed" "$work/single.json") <(jq "$untimed" "$work/combined.json") ||
  fail "the combined report of the re-run differs from the single re-run's"
(($(jq .totals.up_to_date "$work/single.json") > 10)) || fail "the re-run left too little alone"
# A task given only names that are not waveform files has nothing to
# convert (status 1); the run it is part of has, and converted everything.
mkdir "$work/others"
cp "$examples/survey_a.pl1" "$work/others/a.pl1"
printf 'notes\n' >"$work/others/notes.txt"
others_status=0
(cd "$work/others" && "$tessival" -q notes.txt --report=notes.json) || others_status=$?
(cd "$work/others" && "$tessival" -q a.pl1 --report=a.json) || fail "a.pl1 alone was not converted"
((others_status == 1)) || fail "a task of notes.txt alone exits $others_status, not 1 (nothing to convert)"
[[ $("$source/tools/combine_reports.sh" "$work/others/notes.json" "$work/others/a.json" | jq .exit_status) == 0 ]] ||
  fail "a task with nothing to convert beside one that converted all gives a status other than 0"
[[ $("$source/tools/combine_reports.sh" "$work/others/notes.json" | jq .exit_status) == 1 ]] ||
  fail "the task with nothing to convert alone gives a status other than 1"
# Nor one of version 2 whose reasons are texts alone, as they were before
# they had codes.
jq '.entries[].reasons |= map(.text)' "$work/single.json" >"$work/uncoded.json"
status=0
"$source/tools/combine_reports.sh" "$work"/tasks/*.json "$work/uncoded.json" >/dev/null 2>"$work/uncoded.err" ||
  status=$?
((status == 2)) || fail "a report without codes was combined (status $status)"
[[ $(cat "$work/uncoded.err") == "combine_reports.sh: $work/uncoded.json: a report of version 2 whose reasons have no codes" ]] ||
  fail "a report without codes was refused with: $(cat "$work/uncoded.err")"
echo "split into $nonempty tasks run by ${runner/slurm/a Slurm job array}: the same files, report and exit status as one run"
