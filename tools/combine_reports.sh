#!/usr/bin/env bash
# tessival-combine-reports REPORT...   (tools/combine_reports.sh in the tree)
#
# Prints one report for the batch that the tasks of tessival-split-batch
# were cut from, made of the tasks' --report files (needs jq): the names
# that are not waveform files first (task by task), then every other entry
# in byte-wise order of its path (the order of one run's list; a path that
# is not UTF-8 sorts by its mended text); the totals summed again; the
# errors of all tasks; interrupted when any task was; the highest exit
# status. Reports of another shape than version 2 are refused (status 2):
# their fields do not say the same; so are those of version 2 made before
# its reasons and warnings carried codes (plain strings), and reports of
# runs made otherwise than the first (another --carry-over, or plans of -n
# beside conversions), which are no one run.
set -euo pipefail
if (($# < 1)); then
  echo "usage: ${0##*/} REPORT..." >&2
  exit 2
fi
for report in "$@"; do
  jq -e '.format == "tessival report" and .version == 2' "$report" >/dev/null ||
    { echo "combine_reports.sh: $report: not a tessival report of version 2" >&2; exit 2; }
  jq -e 'all(.entries[]; all(.reasons[], .warnings[]; type == "object"))' "$report" >/dev/null ||
    { echo "combine_reports.sh: $report: a report of version 2 whose reasons have no codes" >&2; exit 2; }
done
first=$1
for report in "$@"; do
  jq -e --slurpfile first "$first" '.carry_over == $first[0].carry_over and .dry_run == $first[0].dry_run' \
    "$report" >/dev/null ||
    { echo "combine_reports.sh: $report: not made as $first was (--carry-over, -n)" >&2; exit 2; }
done
exec jq -s '
  (map(.entries[]) | map(select(.kind == null))) as $others |
  (map(.entries[]) | map(select(.kind != null)) | sort_by(.input.path)) as $listed |
  ($others + $listed) as $entries |
  def count($o): $entries | map(select(.outcome == $o)) | length;
  # A task given only names that are not waveform files has nothing to
  # convert (status 1), which the whole run has not when another task had.
  def nothing_to_convert:
    (.entries | length) > 0 and (.entries | all(.kind == null)) and .exit_status == 1 and (.errors | length) == 0;
  {
    format: .[0].format,
    version: .[0].version,
    carry_over: .[0].carry_over,
    dry_run: .[0].dry_run,
    entries: $entries,
    totals: {
      entries: ($entries | length),
      converted: count("converted"),
      not_converted: count("not_converted"),
      dropped: count("dropped"),
      not_visited: count("not_visited"),
      not_a_waveform_file: count("not_a_waveform_file"),
      up_to_date: count("up_to_date"),
      would_convert: count("would_convert"),
      outputs: ($entries | map(.outputs | length) | add // 0),
      bytes: ($entries | map(.outputs[].bytes) | add // 0),
      lines: ($entries | map(.outputs[].lines) | add // 0),
      samples: ($entries | map(.samples) | add // 0),
      seconds: ($entries | map(.seconds) | add // 0)
    },
    errors: map(.errors[]),
    interrupted: (map(.interrupted) | any),
    exit_status: ((map(if nothing_to_convert then 0 else .exit_status end) | max) as $status
      | if $status == 0 and ($listed | length) == 0 and ($others | length) > 0 then 1 else $status end)
  }' "$@"
