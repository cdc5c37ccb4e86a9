#!/usr/bin/env bash
# wine_run.sh DIR PROGRAM ARG...: runs the Windows program under Wine in the
# Wine set-up of the build folder DIR (harness/wine_env.sh), making it the
# first time; the Windows build's tests run through it (ctest's emulator).
# Faster when a persistent wineserver runs for DIR (harness/windows_tests.sh
# starts one).
#
# On a loaded machine Wine now and then fails to start a program at all: it
# ends at once with a failing status, having written nothing. Every test
# program writes its first line as it starts, so such a run never ran: it
# is started again, up to `starts` times in all, and said so on stderr. A
# program that wrote anything, or ended well, is never run again.
set -euo pipefail
. "$(dirname "$0")/wine_env.sh"
wine_env_vars "$1"
shift
wine_env_prefix
starts=3
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
for ((i = 1; ; i++)); do
  status=0
  "$WINE_ENV_WINE" "$@" >"$out" 2>"$err" || status=$?
  if ((status == 0)) || [[ -s $out || -s $err ]] || ((i == starts)); then
    break
  fi
  echo "wine_run.sh: ${1##*/} did not start (status $status, no output); starting it again" >&2
done
cat "$out"
cat "$err" >&2
exit "$status"
