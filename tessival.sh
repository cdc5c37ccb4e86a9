#!/usr/bin/env bash
# Converts the given files with tessival, installing and building first when
# needed. Example: ./tessival.sh examples/*.pl1
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/harness/deps.sh"
# Setting up prints one line a step; the package manager's and the build's
# own output is shown only when the step fails (the status is then 2).
install_deps build || exit 2
if [[ ! -x $here/build/cli/tessival ]] || [[ -n $(find "$here" -path "$here/build*" -prune -o \
     \( -name '*.cc' -o -name '*.h' -o -name CMakeLists.txt \) -newer "$here/build/cli/tessival" -print -quit) ]]; then
  printf 'tessival.sh: building tessival in %s ... ' "$here/build" >&2
  log=$(mktemp)
  # Every target, not the command alone: `cmake --install build` then finds
  # all it installs, the manual page too.
  if ! { cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSIVAL_TESTS=OFF \
           && cmake --build "$here/build"; } >"$log" 2>&1; then
    echo failed >&2
    cat "$log" >&2
    rm -f "$log"
    echo "tessival.sh: the build failed" >&2
    exit 2
  fi
  echo ok >&2
  rm -f "$log"
fi
exec "$here/build/cli/tessival" "$@"
