#!/usr/bin/env bash
# Checks every project include against the one direction of the house:
#   front ends (cli, app) -> batch -> converters (pl1, dbt, cabinet) -> org
#   -> core, platform
# with the pictures of ORG files (plot) beside the converters:
#   front ends -> plot -> org -> core, platform
# A folder may include its own headers and those listed for it below; tests
# and fuzz targets may include any product header (tests also the fuzz
# targets' layout); tools none.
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
  [tests]="batch cabinet dbt pl1 plot org core platform fuzz"
  [fuzz]="batch cabinet dbt pl1 plot org core platform"
  [tools]=""
)

status=0
for folder in "${!allowed[@]}"; do
  [[ -d $folder ]] || continue
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]+"([^/"]+)\/.*/\1/' <<<"${rest#*:}")
    [[ $target == "$folder" ]] && continue
    if [[ " ${allowed[$folder]} " != *" $target "* ]]; then
      echo "$file:$line: $folder/ may not include $target/ (allowed: ${allowed[$folder]:-nothing else})"
      status=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^/"]+/' "$folder" --include='*.h' --include='*.cc' || true)
done
exit $status
