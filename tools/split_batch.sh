#!/usr/bin/env bash
# tessival-split-batch TASKS OUTDIR [LIST]   (tools/split_batch.sh in the tree)
#
# Splits a batch's names (LIST, default standard input; NUL-separated, as
# `find -print0` writes them) into TASKS name lists OUTDIR/task-NNN.list
# (NUL-separated) for `tessival -0 --files-from=...`, run as separate
# processes or on separate machines, so that together they do what one run
# on the whole batch does. Names that meet in one run stay in one task:
#   - every name of a kind that is one chain (.dbt: in sorted order, samples
#     carry over);
#   - names that the duplicate rule compares: in the byte-wise sorted list,
#     a name and the next one when the next begins with the name less its
#     last three characters;
#   - a name of a kind that writes into its folder (a cabinet, which
#     extracts there, and with -f replaces what it finds) and every name in
#     that folder or below it.
# Folders are compared as the names spell them: give every name in one
# spelling (as one `find` prints them). Names that are not waveform files
# go to the first task (sorted; one run names them in the order given).
# Groups are dealt
# out largest first, each to the task with the fewest names so far; a task
# may be empty. Prints the tasks' file names, one a line.
set -euo pipefail
if (($# < 2)); then
  echo "usage: ${0##*/} TASKS OUTDIR [LIST]" >&2
  exit 2
fi
tasks=$1
outdir=$2
list=${3:--}
# The input kinds, as the command's table has them (batch/input_kinds.cc;
# tests/input_kinds_test.cc holds the two alike): each extension, letters in
# any case, with how its names meet the others: alone (by its kind, none),
# chain or folder, as above. Every extension is a dot and three more.
kinds='.pl1 alone .cab folder .dbt chain'

mkdir -p "$outdir"
# The tool's own order is byte-wise (LC_ALL=C).
export LC_ALL=C
sort -z "$list" | awk -v RS='\0' -v ORS='\0' -v tasks="$tasks" -v outdir="$outdir" -v kinds="$kinds" '
  BEGIN { words = split(kinds, word, " "); for (w = 1; w < words; w += 2) rule[word[w]] = word[w + 1] }
  function find(i) { while (parent[i] != i) i = parent[i] = parent[parent[i]]; return i }
  function join(a, b) { a = find(a); b = find(b); if (a != b) parent[a > b ? a : b] = a < b ? a : b }
  function folder(path,   n) {
    n = match(path, /\/[^\/]*$/)
    return n == 1 ? "/" : n ? substr(path, 1, n - 1) : "."
  }
  function kind(path) { return tolower(substr(path, length(path) - 3)) }
  $0 == "" { next }
  {
    if (!(kind($0) in rule)) { other[++others] = $0; next }
    name[++n] = $0
    parent[n] = n
  }
  END {
    for (i = 1; i <= n; i++) {
      if (i < n) {
        base = substr(name[i], 1, length(name[i]) - 3)
        if (substr(name[i + 1], 1, length(base)) == base) join(i, i + 1)
      }
      k = kind(name[i])
      if (rule[k] == "chain") { if (k in chain) join(chain[k], i); else chain[k] = i }
      if (rule[k] == "folder") {
        f = folder(name[i])
        if (f in writer) join(writer[f], i); else writer[f] = i
      }
    }
    for (i = 1; i <= n; i++) {
      for (f = folder(name[i]); ; f = folder(f)) {
        if (f in writer) join(writer[f], i)
        if (f == "." || f == "/") break
      }
    }
    for (i = 1; i <= n; i++) size[find(i)]++
    # Largest group first, ties in list order.
    groups = 0
    for (i = 1; i <= n; i++) if (find(i) == i) order[++groups] = i
    for (a = 2; a <= groups; a++) {
      g = order[a]
      for (b = a - 1; b >= 1 && size[order[b]] < size[g]; b--) order[b + 1] = order[b]
      order[b + 1] = g
    }
    for (t = 0; t < tasks; t++) load[t] = 0
    for (a = 1; a <= groups; a++) {
      best = 0
      for (t = 1; t < tasks; t++) if (load[t] < load[best]) best = t
      task[order[a]] = best
      load[best] += size[order[a]]
    }
    for (t = 0; t < tasks; t++) {
      file[t] = sprintf("%s/task-%03d.list", outdir, t)
      printf "" > file[t]
    }
    for (i = 1; i <= others; i++) print other[i] > file[0]
    for (i = 1; i <= n; i++) print name[i] > file[task[find(i)]]
    for (t = 0; t < tasks; t++) { close(file[t]); printf "%s\n", file[t] > "/dev/stdout" }
  }'
