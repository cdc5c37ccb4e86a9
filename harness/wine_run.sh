#!/usr/bin/env bash
# wine_run.sh DIR PROGRAM ARG...: runs the Windows program under Wine in the
# Wine set-up of the build folder DIR (harness/wine_env.sh), making it the
# first time; the Windows build's tests run through it (ctest's emulator).
# Faster when a persistent wineserver runs for DIR (harness/windows_tests.sh
# starts one).
set -euo pipefail
. "$(dirname "$0")/wine_env.sh"
wine_env_vars "$1"
shift
wine_env_prefix
exec "$WINE_ENV_WINE" "$@"
