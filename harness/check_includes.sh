#!/usr/bin/env bash
# Checks every project include against the libraries that the including
# folder's CMakeLists.txt names, which keep to the one direction of the
# house:
#   front ends (cli, app) -> batch -> converters (pl1, dbt, cabinet) -> org
#   -> core, platform
# with the pictures of ORG files (plot) beside the converters:
#   front ends (cli, app) -> plot -> org -> core, platform
# A folder may include its own headers and those of the folders its
# CMakeLists.txt names: a module (tessival_module) those in its USES; any
# other folder (the front ends, tests, fuzz targets, generators) those of
# the tessival_NAME libraries it links (target_link_libraries) and of the
# folders it links into its include path (tessival_include_link). The build
# lets a library see what its uses use as well, through their headers: this
# holds each folder to what it names itself, and the front ends besides to
# the headers of platform/ that they leave to the batch (below). Inside a
# folder the includes run one way too: no circle, a header and the sources that give it (X.h,
# X.cc and halves such as X_posix.cc) counting as one.
# Usage: harness/check_includes.sh [ROOT]   (exit status 1 names each
# offence; 2 when a CMakeLists.txt names its libraries in a way this check
# cannot read, through a variable, say)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

# names_in FILE: what the CMakeLists.txt FILE names, one a line: "module
# NAME" for the module it makes, "uses NAME" for each name in that module's
# USES, "links NAME" for each tessival_NAME library it links and each
# folder it links into an include path, "unreadable WORD" for a name made
# of a variable. Comments are left out; no call that names libraries holds
# a parenthesis inside.
names_in() {
  awk '
    { sub(/#.*/, ""); text = text " " $0 }
    END {
      while (match(text, /(^|[^A-Za-z0-9_])(tessival_module|target_link_libraries|tessival_include_link)\([^)]*\)/)) {
        call = substr(text, RSTART, RLENGTH)
        text = substr(text, RSTART + RLENGTH)
        sub(/^[^A-Za-z0-9_]/, "", call)
        command = substr(call, 1, index(call, "(") - 1)
        args = substr(call, length(command) + 2, length(call) - length(command) - 2)
        gsub(/^[ \t]+|[ \t]+$/, "", args)
        n = split(args, word, /[ \t]+/)
        if (command == "tessival_module") {
          print "module " word[1]
          uses = 0
          for (i = 2; i <= n; i++) {
            if (word[i] ~ /^[A-Z_]+$/) { uses = word[i] == "USES"; continue }
            if (!uses) continue
            print (word[i] ~ /\$/ ? "unreadable " : "uses ") word[i]
          }
        } else if (command == "target_link_libraries") {
          for (i = 2; i <= n; i++) {
            if (word[i] ~ /^tessival_[a-z0-9_]+$/) print "links " substr(word[i], 10)
            else if (word[i] ~ /^tessival_.*\$/) print "unreadable " word[i]
          }
        } else {
          print (word[1] ~ /\$/ ? "unreadable " : "links ") word[1]
        }
      }
    }' "$1"
}

# Headers of a folder named in a CMakeLists.txt that a folder still leaves
# to the one between: the front ends write no output text file and open no
# code page themselves, but through the batch (its file error, its report
# file, its options).
declare -A withheld=(
  [cli]="platform/text_file.h platform/code_page.h"
  [app]="platform/text_file.h platform/code_page.h"
)

# What each folder may include, and which folders are modules.
declare -A allowed=() module=()
folders=()
status=0
for list in */CMakeLists.txt; do
  folder=${list%/CMakeLists.txt}
  folders+=("$folder")
  named=$(names_in "$list")
  modules=$(sed -n 's/^module //p' <<<"$named")
  if [[ -n $modules && $modules != "$folder" ]]; then
    echo "$list: makes the module(s) $(paste -sd ' ' <<<"$modules"), not one named $folder" \
      "(its headers are included as \"$folder/...\")"
    status=2
  fi
  while read -r word; do
    echo "$list: names a library through a variable ($word): name it, so that this check can read it"
    status=2
  done < <(sed -n 's/^unreadable //p' <<<"$named")
  # A module, by its USES alone: linking a module beside them is no way
  # round them.
  if [[ -n $modules ]]; then
    module[$folder]=1
    allowed[$folder]=$(sed -n 's/^uses //p' <<<"$named" | paste -sd ' ')
  else
    allowed[$folder]=$(sed -n 's/^links //p' <<<"$named" | paste -sd ' ')
  fi
done
((status == 0)) || exit "$status"

for folder in "${folders[@]}"; do
  # Of the names, the folders of the tree (a library such as json is none).
  uses=()
  for name in ${allowed[$folder]}; do
    [[ $name != "$folder" && -d $name ]] && uses+=("$name")
  done
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    header=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]+"([^"]+)".*/\1/' <<<"${rest#*:}")
    target=${header%%/*}
    [[ $target == "$folder" ]] && continue
    if [[ " ${withheld[$folder]:-} " == *" $header "* ]]; then
      echo "$file:$line: $folder/ may not include $header (it goes through batch/)"
      status=1
      continue
    fi
    if [[ " ${uses[*]} " != *" $target "* ]]; then
      what="what $folder/CMakeLists.txt links"
      [[ -n ${module[$folder]:-} ]] && what="the USES of $folder/CMakeLists.txt"
      echo "$file:$line: $folder/ may not include $target/ ($what: ${uses[*]:-nothing})"
      status=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^/"]+/' "$folder" --include='*.h' --include='*.cc' ||
    true)
done

# unit_of FOLDER FILE: the header FILE belongs to, named without ".h": its
# own, or for a source without one the header whose name starts its name
# (X_posix.cc: X), or else FILE's own name.
unit_of() {
  local folder=$1 name
  name=$(basename "$2")
  name=${name%.*}
  local prefix=$name
  while :; do
    if [[ -e $folder/$prefix.h ]]; then
      echo "$prefix"
      return
    fi
    [[ $prefix == *_* ]] || break
    prefix=${prefix%_*}
  done
  echo "$name"
}

for folder in "${folders[@]}"; do
  edges=()
  while IFS= read -r hit; do
    file=${hit%%:*}
    [[ $(dirname "$file") == "$folder" ]] || continue
    included=$(sed -E 's/^[^"]*"([^"]+)".*/\1/' <<<"${hit#*:}")
    from=$(unit_of "$folder" "$file")
    to=$(unit_of "$folder" "$included")
    [[ $from == "$to" ]] || edges+=("$from $to")
  done < <(grep -rE "^[[:space:]]*#[[:space:]]*include[[:space:]]+\"$folder/[^\"]+\"" "$folder" --include='*.h' \
             --include='*.cc' || true)
  ((${#edges[@]})) || continue
  if ! loop=$(printf '%s\n' "${edges[@]}" | tsort 2>&1 >/dev/null); then
    circle=$(grep -v 'contains a loop' <<<"$loop" | sed 's/^tsort: //' | sort -u | paste -sd ' ')
    echo "$folder/: includes go round in a circle through $circle"
    status=1
  fi
done
exit $status
