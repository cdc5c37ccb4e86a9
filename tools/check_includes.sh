#!/usr/bin/env bash
# Checks every project include against the one direction of the house:
#   front ends (cli, app) -> batch -> converters (pl1, dbt, cabinet) -> org
#   -> core, platform
# with the pictures of ORG files (plot) beside the converters:
#   front ends -> plot -> org -> core, platform
# A folder may include its own headers and those listed for it below; tests
# and fuzz targets may include any product header (tests also the fuzz
# targets' layout and the dialog's texts); tools none. Inside a folder the
# includes run one way too: no circle, a header and the sources that give it
# (X.h, X.cc and halves such as X_posix.cc) counting as one.
# Usage: tools/check_includes.sh [ROOT]   (exit status 1 names each offence)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

declare -A allowed=(
  [cli]="batch plot core platform"
  [app]="batch core platform"  # the Windows dialog, when it comes
  [batch]="pl1 dbt cabinet core platform"
  [cabinet]="pl1 core platform"
  [pl1]="org core platform"
  [dbt]="org core platform"
  [plot]="org core platform"
  [org]="core platform"
  [core]=""
  [platform]=""
  [tests]="app batch cabinet dbt pl1 plot org core platform fuzz"
  [fuzz]="batch cabinet dbt pl1 org core platform"
  [tools]=""
)
# The fuzz target of the command's options and name lists takes them from
# the command's own folder.
allowed[fuzz]+=" cli"

# Headers of an allowed folder that a folder still leaves to the one between:
# the front ends write no output text file and open no code page themselves,
# but through the batch (its file error, its report file, its options).
declare -A withheld=(
  [cli]="platform/text_file.h platform/code_page.h"
  [app]="platform/text_file.h platform/code_page.h"
)

status=0
for folder in "${!allowed[@]}"; do
  [[ -d $folder ]] || continue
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
    if [[ " ${allowed[$folder]} " != *" $target "* ]]; then
      echo "$file:$line: $folder/ may not include $target/ (allowed: ${allowed[$folder]:-nothing else})"
      status=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^/"]+/' "$folder" --include='*.h' --include='*.cc' || true)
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

for folder in "${!allowed[@]}"; do
  [[ -d $folder ]] || continue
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
