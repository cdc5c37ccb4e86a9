# The Debian packages the project needs (sourced by test.sh and tessival.sh).
#   build: compile and run tessival
#   test:  also the test frameworks and the tools the tests compare with
#   bench: also what the benchmark scripts time and measure with
DEPS_BUILD=(g++ cmake ninja-build libboost-regex1.81-dev libmspack-dev pkg-config)
DEPS_TEST=(libgtest-dev gcab cabextract)
DEPS_BENCH=(bc time gcab cabextract)

install_deps() {
  local wanted=("${DEPS_BUILD[@]}")
  [[ $1 == test ]] && wanted+=("${DEPS_TEST[@]}")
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
