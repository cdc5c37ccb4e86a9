#!/usr/bin/env bash
# check_includes_test.sh CHECK
#
# The include check (harness/check_includes.sh, the script CHECK) reads what
# each folder may include from its CMakeLists.txt as CMake reads it: a
# module's USES over several lines, comments left out, a program's links and
# include links. Each case is a small tree: the modules b and c (c uses b)
# and a folder a with the CMakeLists.txt and the include of the case; the
# check's status and a piece of what it prints must be the case's.
set -euo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# label | a/CMakeLists.txt (\n between lines) | a/x.cc's include | status | what the check prints
# (${...} is CMake's, left to it.)
# shellcheck disable=SC2016
cases=(
  'UsesOverLines | tessival_module(a\n  SOURCES x.cc\n  USES c\n       b) | b/b.h | 0 | '
  'OwnHeader | tessival_module(a SOURCES x.cc) | a/x.h | 0 | '
  'PastTheUses | tessival_module(a SOURCES x.cc USES c) | b/b.h | 1 | x.cc:1: a/ may not include b/ (the USES of a/CMakeLists.txt: c)'
  'LinkedBesideTheUses | tessival_module(a SOURCES x.cc USES c)\ntarget_link_libraries(tessival_a PRIVATE tessival_b) | b/b.h | 1 | a/ may not include b/'
  'UsesInAComment | tessival_module(a SOURCES x.cc\n  # USES b as well\n  USES c) | b/b.h | 1 | a/ may not include b/'
  'ProgramLinks | add_executable(a x.cc)\ntarget_link_libraries(a PRIVATE tessival_c\n  tessival_b tessival_json) | b/b.h | 0 | '
  'ProgramLinksAnother | add_executable(a x.cc)\ntarget_link_libraries(a PRIVATE tessival_c) | b/b.h | 1 | (what a/CMakeLists.txt links: c)'
  'ProgramIncludeLink | add_executable(a x.cc)\ntessival_include_link(b b ${PROJECT_SOURCE_DIR}/b) | b/b.h | 0 | '
  'ProgramLinksNothing | add_executable(a x.cc) | b/b.h | 1 | (what a/CMakeLists.txt links: nothing)'
  'UsesThroughAVariable | tessival_module(a SOURCES x.cc USES ${wanted}) | c/c.h | 2 | through a variable (${wanted})'
  'ModuleNamedApart | tessival_module(z SOURCES x.cc USES b) | b/b.h | 2 | makes the module(s) z, not one named a'
)

for entry in "${cases[@]}"; do
  IFS='|' read -r label cmake include expected says <<<"$entry"
  label=$(xargs <<<"$label")
  cmake=${cmake# }
  cmake=${cmake% }
  include=$(xargs <<<"$include")
  expected=$(xargs <<<"$expected")
  says=${says# }
  tree=$work/$label
  mkdir -p "$tree/a" "$tree/b" "$tree/c"
  echo 'tessival_module(b SOURCES b.cc)' >"$tree/b/CMakeLists.txt"
  echo 'tessival_module(c SOURCES c.cc USES b)' >"$tree/c/CMakeLists.txt"
  printf '#include "b/b.h"\n' >"$tree/c/c.cc"
  touch "$tree/b/b.h" "$tree/c/c.h" "$tree/a/x.h"
  printf '%b\n' "$cmake" >"$tree/a/CMakeLists.txt"
  printf '#include "%s"\n' "$include" >"$tree/a/x.cc"
  status=0
  output=$("$check" "$tree" 2>&1) || status=$?
  [[ $status == "$expected" ]] || fail "$label: status $status, not $expected: $output"
  if [[ -n $says && $output != *"$says"* ]]; then
    fail "$label: the check said '$output', without '$says'"
  elif [[ -z $says && -n $output ]]; then
    fail "$label: the check said '$output'"
  fi
done
((failures == 0)) && echo "${#cases[@]} trees read as CMake reads them"
((failures == 0))
