# The Debian packages the project needs (sourced by test.sh, tessival.sh and
# fuzz/run.sh).
#   build: compile and run tessival
#   test:  also the test frameworks, the tools the tests compare with, and
#          what the fuzz step needs
#   fuzz:  also clang with the libFuzzer and sanitizer runtimes (a separate
#          package, only recommended by clang, so named here)
#   bench: also what the benchmark scripts time and measure with
DEPS_BUILD=(g++ cmake ninja-build libboost-regex1.81-dev libmspack-dev nlohmann-json3-dev pkg-config)
DEPS_TEST=(libgtest-dev gcab cabextract)
DEPS_FUZZ=(clang libclang-rt-14-dev)
DEPS_BENCH=(bc time gcab cabextract)

install_deps() {
  local wanted=("${DEPS_BUILD[@]}")
  [[ $1 == test ]] && wanted+=("${DEPS_TEST[@]}" "${DEPS_FUZZ[@]}")
  [[ $1 == fuzz ]] && wanted+=("${DEPS_FUZZ[@]}")
  [[ $1 == bench ]] && wanted+=("${DEPS_BENCH[@]}")
  local missing=()
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  ((${#missing[@]} == 0)) && return 0
  local sudo=
  [[ $(id -u) -ne 0 ]] && sudo=sudo
  echo "Installing: ${missing[*]}" >&2
  $sudo apt-get update >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}" >&2
}
