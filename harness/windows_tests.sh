#!/usr/bin/env bash
# windows_tests.sh [-b DIR] [-L LINUX_BUILD] [-j JOBS]: builds the Windows
# programs and their tests with mingw-w64 (GoogleTest too, from Debian's
# sources, as it has no mingw package), runs every test program under Wine,
# converts the same inputs with the Linux command and the Windows console
# command (tessival-cli.exe) and compares their ORG files byte for byte,
# drives the dialog program (harness/dialog_test.sh), and makes the zip a
# Windows user gets and checks what it holds.
#   -b DIR          the build folder (build-test-windows); its Wine set-up
#                   (prefix, locale) is made there once and kept
#   -L LINUX_BUILD  a Linux build with the tests (test.sh passes its plain
#                   one): its command is compared with, and its cabinet
#                   tests make the cabinets that gcab, which Windows lacks,
#                   makes for the same tests there; without it one is built
#                   in DIR/linux
#   -j JOBS         builds and test programs at once (the number of cores)
# Called by test.sh, whose step keeps this output in a log.
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD
dir=build-test-windows
linux=
jobs=$(nproc)
while getopts b:L:j: option; do
  case $option in
    b) dir=$OPTARG ;;
    L) linux=$(realpath "$OPTARG") ;;
    j) jobs=$OPTARG ;;
    *) exit 2 ;;
  esac
done
. harness/deps.sh
install_deps windows
. harness/wine_env.sh

mkdir -p "$dir"
dir=$(realpath "$dir")
toolchain=$source/cmake/mingw-w64-x86_64.cmake

say() { printf 'windows_tests.sh: %s\n' "$*"; }
started=$SECONDS
elapsed() { say "$1 ($((SECONDS - started)) s in all)"; }

# GoogleTest for the cross compiler, into DIR/googletest (once).
gtest=$dir/googletest
if [[ ! -e $gtest/lib/cmake/GTest/GTestConfig.cmake ]]; then
  # Windows has threads of its own, which GoogleTest uses there.
  cmake -S /usr/src/googletest -B "$dir/googletest-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$gtest" -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=ON
  cmake --build "$dir/googletest-build" -j "$jobs"
  cmake --install "$dir/googletest-build"
  elapsed "GoogleTest built"
fi

cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSIVAL_TESTS=ON -DGTest_DIR="$gtest/lib/cmake/GTest"
cmake --build "$dir" -j "$jobs"
elapsed "Windows build done"
# The Linux programs: the command, and the tests that make gcab cabinets.
gcab_tests=(cli_cab_test cabinet_extract_test)
# Of them, the cases whose cabinets Windows takes (the large ones send
# signals, and skip there).
gcab_cases='CliCab.*:CabinetExtract.*'
if [[ -z $linux ]]; then
  linux=$dir/linux
  cmake -S . -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSIVAL_TESTS=ON
  cmake --build "$linux" -j "$jobs" --target tessival "${gcab_tests[@]}"
  elapsed "Linux command and cabinet tests built"
fi
linux_command=$linux/cli/tessival
windows_command=$(find "$dir/cli" -maxdepth 1 -name tessival-cli.exe | head -n 1)

# The cabinets gcab makes for the tests, made on this side by the Linux run
# of the same tests, each kept by what went into it (tests/test_support.h).
cabinets=$dir/gcab-cabinets
rm -rf "$cabinets"
for t in "${gcab_tests[@]}"; do
  TESSIVAL_GCAB_CABINETS=$cabinets "$linux/tests/$t" --gtest_filter="$gcab_cases" >"$dir/$t.linux.log" 2>&1 || {
    cat "$dir/$t.linux.log"
    echo "windows_tests.sh: $linux/tests/$t failed on Linux" >&2
    exit 1
  }
done
elapsed "$(find "$cabinets" -name '*.cab' | wc -l) gcab cabinets made for the Windows tests"

wine_env_start "$dir"
wine_env_check_code_page
say "Wine set up in $WINEPREFIX, code page $WINE_ENV_CODE_PAGE"

# Wine's drive Z: is this machine's root.
# A failure is told at the end: the commands are compared all the same.
tests_failed=0
TESSIVAL_GCAB_CABINETS=Z:$cabinets ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" ||
  tests_failed=1
elapsed "tests under Wine done"

# The console command end to end: the examples, and copies whose names the
# ANSI code page of a western Windows could not spell, converted by both
# commands; every ORG file must be the same bytes, Chinese names included.
if [[ -z $windows_command ]]; then
  echo "windows_tests.sh: $dir/cli/tessival-cli.exe was not built" >&2
  exit 1
fi
compare=$dir/compare
rm -rf "$compare"
mkdir -p "$compare/inputs"
cp examples/*.pl1 examples/*.dbt examples/*.cab "$compare/inputs/"
cp examples/survey_a.pl1 "$compare/inputs/线路甲.pl1"
cp examples/survey_line.dbt "$compare/inputs/测线.dbt"
# A cabinet of a Chinese name, holding the pulse record file of that name.
mkdir -p "$compare/member"
cp examples/survey_b.pl1 "$compare/member/线路乙.pl1"
(cd "$compare/member" && gcab -c -z ../inputs/线路乙.cab 线路乙.pl1)
cp -r "$compare/inputs" "$compare/linux"
cp -r "$compare/inputs" "$compare/windows"
inputs=()
for f in "$compare/inputs"/*; do inputs+=("${f##*/}"); done
# Both see the names in the same order, and convert each in its own folder.
(cd "$compare/linux" && "$linux_command" "${inputs[@]}") >"$compare/linux.out" 2>"$compare/linux.err" || {
  cat "$compare/linux.out" "$compare/linux.err"
  echo "windows_tests.sh: the Linux command failed on the inputs" >&2
  exit 1
}
(cd "$compare/windows" && wine_env_run "$windows_command" "${inputs[@]}") >"$compare/windows.out" \
  2>"$compare/windows.err" || {
  cat "$compare/windows.out" "$compare/windows.err"
  echo "windows_tests.sh: tessival-cli.exe failed on the inputs" >&2
  exit 1
}
linux_orgs=$(cd "$compare/linux" && find . -name '*.org' | LC_ALL=C sort)
windows_orgs=$(cd "$compare/windows" && find . -name '*.org' | LC_ALL=C sort)
if [[ -z $linux_orgs || $linux_orgs != "$windows_orgs" ]]; then
  diff <(echo "$linux_orgs") <(echo "$windows_orgs") || true
  echo "windows_tests.sh: the two commands made different ORG files (above: Linux <, Windows >)" >&2
  exit 1
fi
different=0
while read -r org; do
  cmp "$compare/linux/$org" "$compare/windows/$org" || different=1
done <<<"$linux_orgs"
if ((different)); then
  echo "windows_tests.sh: ORG files differ between the Linux command and tessival-cli.exe" >&2
  exit 1
fi
say "the same $(wc -l <<<"$linux_orgs") ORG files from the Linux command and tessival-cli.exe:" $linux_orgs
elapsed "console command compared"

# Pictures: tessival-cli.exe draws with GDI+ what the Linux command draws
# with cairo, of the same size and with the same strips, and writes SVG that
# xmllint reads as an SVG document. The strips are counted down the last
# column of their waveforms (plot/picture_layout.h: kTraceLeft +
# kTraceWidth - 1), white between them, from the row above the first strip
# (StripTop(0) - 1): the overview of the whole file above is no strip.
strip_column=1123
strip_rows_from=139
strips_in() {  # PNG: how many strips it holds
  convert "$1" -crop "1x$(($(identify -format %h "$1") - strip_rows_from))+$strip_column+$strip_rows_from" +repage \
    -depth 8 txt:- |
    awk 'NR == 1 { was = 1; next } { white = ($3 == "#FFFFFF"); if (!white && was) n++; was = white } END { print n + 0 }'
}
# The ORG file is that of the example alone, as the README's picture is.
pictures=$dir/pictures
rm -rf "$pictures"
mkdir -p "$pictures/made" "$pictures/linux" "$pictures/windows"
cp examples/survey_line.dbt "$pictures/made/"
"$linux_command" -q "$pictures/made/survey_line.dbt" || {
  echo "windows_tests.sh: the Linux command could not convert examples/survey_line.dbt" >&2
  exit 1
}
for side in linux windows; do cp "$pictures/made/survey_line_H.org" "$pictures/$side/"; done
(cd "$pictures/linux" && "$linux_command" plot survey_line_H.org && "$linux_command" plot --format=svg survey_line_H.org) \
  >"$pictures/linux.out" 2>&1
(cd "$pictures/windows" && wine_env_run "$windows_command" plot survey_line_H.org &&
  wine_env_run "$windows_command" plot --format=svg survey_line_H.org) >"$pictures/windows.out" 2>&1 || {
  cat "$pictures/windows.out"
  echo "windows_tests.sh: tessival-cli.exe plot failed" >&2
  exit 1
}
if [[ -s $pictures/windows.out ]] || ! cmp -s "$pictures/made/survey_line_H.org" "$pictures/windows/survey_line_H.org"; then
  cat "$pictures/windows.out"
  echo "windows_tests.sh: tessival-cli.exe plot printed something, or changed its input" >&2
  exit 1
fi
linux_size=$(identify -format %wx%h "$pictures/linux/survey_line_H.png")
windows_size=$(identify -format %wx%h "$pictures/windows/survey_line_H.png")
linux_strips=$(strips_in "$pictures/linux/survey_line_H.png")
windows_strips=$(strips_in "$pictures/windows/survey_line_H.png")
if [[ $linux_size != "$windows_size" || $linux_strips != "$windows_strips" || $linux_strips -ne 6 ]]; then
  echo "windows_tests.sh: the pictures differ: Linux $linux_size with $linux_strips strips," \
    "Windows $windows_size with $windows_strips (6 expected)" >&2
  exit 1
fi
if ! xmllint --noout "$pictures/windows/survey_line_H.svg" ||
  [[ $(xmllint --xpath 'namespace-uri(/*)' "$pictures/windows/survey_line_H.svg") != http://www.w3.org/2000/svg ]]; then
  echo "windows_tests.sh: $pictures/windows/survey_line_H.svg is not an SVG document" >&2
  exit 1
fi
elapsed "pictures compared: $windows_size, $windows_strips strips, in $pictures"

# The dialog driven as a person would, on a screen of its own, in this
# build's Wine set-up (made once, not again for the dialog): the server the
# tests ran with has no screen, so it goes first. A failure is told at the
# end.
for program in app/Tessival.exe app/dialog_driver.exe; do
  if [[ ! -x $dir/$program ]]; then
    echo "windows_tests.sh: $dir/$program was not built" >&2
    exit 1
  fi
done
wine_env_stop
dialog_failed=0
harness/dialog_test.sh "$dir" "$linux_command" "$dir" || dialog_failed=1
elapsed "dialog test done"

# The zip: one folder holding both programs and the readme.
cmake --build "$dir" --target windows_zip
zip=$(find "$dir" -maxdepth 1 -name 'Tessival-*-win64.zip' | head -n 1)
if [[ -z $zip ]]; then
  echo "windows_tests.sh: the windows_zip target made no zip in $dir" >&2
  exit 1
fi
unzip -l "$zip"
folder=$(basename "$zip" -win64.zip)
expected_files="$folder/LICENSE.txt
$folder/README.txt
$folder/Tessival.exe
$folder/tessival-cli.exe"
zip_files=$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)
if [[ $zip_files != "$(LC_ALL=C sort <<<"$expected_files")" ]]; then
  diff <(LC_ALL=C sort <<<"$expected_files") <(echo "$zip_files") || true
  echo "windows_tests.sh: $zip holds other files than expected (above: - expected, + found)" >&2
  exit 1
fi
# The readme is read with Notepad or `type`: every line ends in CR LF, none
# in a bare LF, the last too.
readme=$dir/zip-README.txt
unzip -p "$zip" "$folder/README.txt" >"$readme"
lines=$(wc -l <"$readme")
if ((lines == 0)) || [[ $(grep -c $'\r$' "$readme") != "$lines" || $(tail -c 1 "$readme" | od -An -tx1) != " 0a" ]]; then
  echo "windows_tests.sh: $zip: README.txt has lines that do not end in CR LF" >&2
  exit 1
fi
# The readme names the licence beside it, and those of what the programs
# hold; LICENSE.txt is the tree's LICENSE.
readme=$(unzip -p "$zip" "$folder/README.txt")
for named in "MIT licence: LICENSE.txt" "mingw-w64 runtime" "Boost" "nlohmann-json" "libmspack (LGPL-2.1)" \
  "cairo and"; do
  if [[ $readme != *"$named"* ]]; then
    echo "windows_tests.sh: the zip's README.txt does not name '$named'" >&2
    exit 1
  fi
done
if ! cmp -s <(unzip -p "$zip" "$folder/LICENSE.txt") LICENSE; then
  echo "windows_tests.sh: the zip's LICENSE.txt is not LICENSE" >&2
  exit 1
fi
elapsed "zip checked: ${zip##*/}"

elapsed "done"
if ((tests_failed)); then
  echo "windows_tests.sh: tests failed under Wine (ctest's summary above)" >&2
fi
if ((dialog_failed)); then
  echo "windows_tests.sh: the dialog test failed (its output above)" >&2
fi
if ((tests_failed || dialog_failed)); then
  exit 1
fi
