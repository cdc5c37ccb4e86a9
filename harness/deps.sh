# The Debian packages the project needs, in one group per kind of run
# (sourced by test.sh, which installs each step's own, tessival.sh,
# fuzz/run.sh, bench/lib.sh and harness/windows_tests.sh). Every kind takes
# the build group and its own:
#   build: compile and run tessival (cairo and Pango draw the pictures of
#          ORG files, in DejaVu Sans)
#   test:  the Linux test steps (plain, sanitize): the test framework, the
#          tools the tests compare with (and GNU parallel, Slurm and munge,
#          and jq, which run a batch split into tasks and join its
#          reports), what the install test renders the
#          manual page and builds the Debian package with, lintian, which
#          checks that package, a font with Chinese characters for the
#          pictures' labels, xmllint, which reads their SVG back, and
#          Chromium, in which the page of a run's pictures (plot --index)
#          is loaded headless
#   windows: the Windows build and its tests under Wine: the mingw-w64
#          cross compiler, GoogleTest's sources, Wine, the locale sources a
#          Chinese locale is generated from, Xvfb with a Chinese font and
#          the tools that drive and capture the dialog, what its icon and
#          zip are made and listed with, and gcab, which makes the
#          cabinets the Windows tests read; also what the Linux command
#          and cabinet tests it compares with are built and run with
#          (GoogleTest, cabextract), and xmllint, which reads the SVG
#          the Windows command writes. The Windows build draws its
#          pictures with GDI+, the system's own, so it needs no drawing
#          libraries; the Chinese font stands in there for Microsoft YaHei
#   fuzz:  clang with the libFuzzer and sanitizer runtimes (a separate
#          package, only recommended by clang, so named here)
#   bench: what the benchmark scripts time and measure with
DEPS_BUILD=(g++ cmake ninja-build libboost-regex1.81-dev libmspack-dev nlohmann-json3-dev pkg-config
  libcairo2-dev libpango1.0-dev libpng-dev fonts-dejavu-core)
DEPS_TEST=(libgtest-dev gcab cabextract man-db groff-base dpkg-dev lintian parallel jq slurm-wlm munge
  fonts-wqy-microhei libxml2-utils chromium)
DEPS_WINDOWS=(g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64 googletest wine64 locales
  xvfb xdotool imagemagick fonts-wqy-microhei icoutils zip unzip gcab libgtest-dev cabextract libxml2-utils)
DEPS_FUZZ=(clang libclang-rt-14-dev)
DEPS_BENCH=(bc time gcab cabextract hyperfine jq)

# install_deps KIND: installs what KIND (build, test, windows, fuzz or bench)
# needs and is missing. Prints one line when it installs; the package
# manager's own output goes to a log that is shown only when the
# installation fails (the status is then 1).
install_deps() {
  local wanted=("${DEPS_BUILD[@]}")
  case $1 in
    build) ;;
    test) wanted+=("${DEPS_TEST[@]}") ;;
    windows) wanted+=("${DEPS_WINDOWS[@]}") ;;
    fuzz) wanted+=("${DEPS_FUZZ[@]}") ;;
    bench) wanted+=("${DEPS_BENCH[@]}") ;;
    *) echo "${0##*/}: no package group '$1'" >&2; return 1 ;;
  esac
  local missing=()
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  ((${#missing[@]} == 0)) && return 0
  local sudo=
  [[ $(id -u) -ne 0 ]] && sudo=sudo
  local log
  log=$(mktemp "${TMPDIR:-/tmp}/tessival-packages.XXXXXX")
  printf '%s: installing Debian packages: %s ... ' "${0##*/}" "${missing[*]}" >&2
  if { $sudo apt-get update && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"; } >"$log" 2>&1; then
    echo ok >&2
    rm -f "$log"
    return 0
  fi
  echo failed >&2
  cat "$log" >&2
  echo "${0##*/}: the packages could not be installed (the output above is kept in $log)" >&2
  return 1
}
