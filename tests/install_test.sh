#!/usr/bin/env bash
# What a user gets from `cmake --install` and from the Debian package.
#
#   install_test.sh install BUILD SOURCE   installs into a staging folder and
#       checks the files, the installed command, the manual page (rendered by
#       man without warnings, every option of --help in it), the bash
#       completion (it loads, and offers what the command takes) and the
#       tools tessival-split-batch and tessival-combine-reports (a batch cut
#       into tasks and run by the installed command gives one report)
#   install_test.sh package BUILD VERSION SOURCE  makes the .deb with CPack,
#       checks its files and control fields with dpkg-deb (it recommends jq,
#       which tessival-combine-reports runs), its copyright file and
#       changelog, that lintian finds no error in it (its output kept in
#       BUILD/lintian.log), and runs the command and the tools it holds
#
# Exits 77 (skipped) for the package in a sanitizer build, whose command
# links the sanitizer runtimes that no package ships.
set -euo pipefail
mode=$1
build=$2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

check_install() {
  local source=$1
  cmake --install "$build" --prefix "$stage/usr" >"$stage/install.log" 2>&1 || {
    cat "$stage/install.log" >&2
    fail "cmake --install failed"
    return
  }
  local bin=$stage/usr/bin/tessival
  local page=$stage/usr/share/man/man1/tessival.1.gz
  local completion=$stage/usr/share/bash-completion/completions/tessival
  local file
  for file in "$bin" "$page" "$completion" "$stage/usr/share/doc/tessival/README.md" \
    "$stage/usr/bin/tessival-split-batch" "$stage/usr/bin/tessival-combine-reports"; do
    [[ -f $file ]] || fail "not installed: ${file#"$stage"/}"
  done
  [[ -x $bin ]] || fail "usr/bin/tessival is not executable"
  gzip -t "$page" 2>/dev/null || fail "the manual page is not gzip data"

  # The installed command runs on its own, away from the build folder.
  local version
  version=$("$bin" --version) || fail "the installed tessival --version failed"
  [[ $version == *$'\nLicense: MIT '* ]] || fail "the installed tessival --version names no licence: $version"
  version=${version%%$'\n'*}
  mkdir "$stage/work"
  cp "$source/examples/survey_a.pl1" "$stage/work/"
  local row
  row=$(cd "$stage/work" && "$bin" survey_a.pl1) || fail "the installed tessival did not convert survey_a.pl1"
  [[ $row == "成功转换：survey_a.pl1" && -s $stage/work/survey_a.org ]] ||
    fail "the installed tessival printed '$row' for survey_a.pl1"
  check_drawing "$bin" "$stage/usr" "$stage/work"
  check_tools "$stage/usr/bin" "$stage/tools" "$source"

  # The page renders without a warning from man or groff, and carries the
  # command's version.
  local rendered warnings
  rendered=$(MANWIDTH=80 man --warnings=all -l "$page" 2>"$stage/man.err") || fail "man -l failed"
  warnings=$(zcat "$page" | groff -k -man -ww -z -Tutf8 2>&1) || fail "groff failed"
  [[ ! -s $stage/man.err && -z $warnings ]] || fail "the manual page renders with warnings: $(cat "$stage/man.err") $warnings"
  [[ $rendered == *"${version#tessival }"* ]] || fail "the manual page does not carry the version ($version)"
  # Every option the help lists is described in the page.
  local option
  while read -r option; do
    grep -qE -- "(^|[^-[:alnum:]])$option([^-[:alnum:]]|\$)" <<<"$rendered" ||
      fail "the manual page does not describe $option"
  done < <("$bin" --help | grep -E '^ +-' | grep -oE -- '(^|[ ,])--?[[:alnum:]][-[:alnum:]]*' | tr -d ' ,')

  check_completion "$completion"
}

# The drawing module is installed where the command finds it, and the
# command draws with it: a picture of the ORG file in WORK.
check_drawing() {  # COMMAND ROOT WORK
  local bin=$1 root=$2 work=$3 modules
  modules=$(find "$root" -name tessival-drawing.so)
  [[ $modules == */tessival/tessival-drawing.so && $modules != *$'\n'* ]] ||
    fail "the drawing module is not installed once in a folder tessival: '$modules'"
  rm -f "$work/survey_a.png"
  (cd "$work" && "$bin" plot survey_a.org) || fail "$bin plot survey_a.org failed"
  [[ $(head -c 4 "$work/survey_a.png" | od -An -c | tr -d ' ') == "211PNG" ]] ||
    fail "$bin plot wrote no picture"
}

# The tools in BIN cut a batch (copies of the examples, two cabinets, a
# name that is no waveform file) into two tasks, the command in BIN
# converts each, and the tools join the tasks' reports into the report of
# one run; in WORK. Each tool, wrongly called, names itself in its usage.
check_tools() {  # BIN WORK SOURCE
  local bin=$1 work=$2 source=$3 tool usage
  for tool in tessival-split-batch tessival-combine-reports; do
    [[ -x $bin/$tool ]] || {
      fail "$tool is not installed as a program beside tessival"
      return
    }
    usage=$("$bin/$tool" 2>&1) && fail "$tool without arguments succeeded"
    [[ $usage == "usage: $tool "* ]] || fail "$tool without arguments says '$usage'"
  done
  command -v jq >/dev/null || {
    fail "jq, which tessival-combine-reports runs, is not installed"
    return
  }
  mkdir -p "$work/batch/p" "$work/batch/c" "$work/batch/d"
  cp "$source/examples/survey_a.pl1" "$work/batch/p/a.pl1"
  cp "$source/examples/survey_b.pl1" "$work/batch/p/b.pl1"
  cp "$source/examples/survey_c.cab" "$work/batch/c/survey_c.cab"
  cp "$source/examples/survey_line.dbt" "$source/examples/long_line.dbt" "$work/batch/d/"
  printf 'notes\n' >"$work/batch/notes.txt"
  (cd "$work/batch" && find . -type f -print0 | LC_ALL=C sort -z) >"$work/names"
  "$bin/tessival-split-batch" 2 "$work/tasks" "$work/names" >"$work/task-files" || {
    fail "tessival-split-batch failed"
    return
  }
  [[ $(wc -l <"$work/task-files") == 2 ]] || fail "tessival-split-batch made these tasks: $(cat "$work/task-files")"
  local task status=0
  while read -r task; do
    (cd "$work/batch" && "$bin/tessival" -q -0 --files-from="$task" --report="${task%.list}.json") \
      2>>"$work/tasks.err" || status=1
  done <"$work/task-files"
  "$bin/tessival-combine-reports" "$work"/tasks/*.json >"$work/combined.json" || {
    fail "tessival-combine-reports failed"
    return
  }
  # All five waveform files converted, the notes named first, status 0 as
  # one run gives it: the notes change no status.
  local got
  got=$(jq -r '[.totals.entries, .totals.converted, .entries[0].outcome, .exit_status] | @tsv' "$work/combined.json")
  [[ $got == $'6\t5\tnot_a_waveform_file\t0' && $status == 0 ]] ||
    fail "the tools' combined report gives entries, converted, first outcome, status '$got' (tasks' status $status)"
}

# Runs the completion on WORDS (the last one is completed) in DIR and prints
# the offers, one a line, sorted.
complete_words() {  # COMPLETION DIR WORD...
  local completion=$1 dir=$2
  shift 2
  (cd "$dir" && bash -c '. "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=()
    _tessival
    printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@") | LC_ALL=C sort
}

check_completion() {
  local completion=$1
  [[ $(bash -c '. "$1" && complete -p tessival' _ "$completion") == "complete -F _tessival tessival" ]] ||
    fail "the completion does not load into bash as the completion of tessival"

  local dir=$stage/completion
  mkdir -p "$dir/sub"
  touch "$dir/a.pl1" "$dir/B.DBT" "$dir/c.Cab" "$dir/notes.txt" "$dir/a.org" "$dir/report.json"
  # words (| between them, the last one completed; a trailing | completes an
  # empty word) => the offers (| between them)
  local cases=(
    "tessival| => B.DBT|a.pl1|c.Cab|sub"
    "tessival|-f| => B.DBT|a.pl1|c.Cab|sub"
    "tessival|--|-q| => B.DBT|a.pl1|c.Cab|sub"
    "tessival|--rep => --report="
    "tessival|--output => --output-dir="
    "tessival|--output-dir= => --output-dir=sub"
    "tessival|--rec => --recursive"
    "tessival|-d| => sub"
    "tessival|--output-dir|=| => sub"
    "tessival|--report|=|re => report.json"
    "tessival|--report=re => --report=report.json"
    "tessival|--files-from|=| => -|B.DBT|a.org|a.pl1|c.Cab|notes.txt|report.json|sub"
    "tessival|p => plot"
    "tessival|--pl => --plot"
    "tessival|plot| => a.org|sub"
    "tessival|plot|--form => --format="
    "tessival|plot|--format|=| => png|svg"
    "tessival|plot|--format=s => --format=svg"
    "tessival|plot|--pl => "
  )
  local entry words expected got argv
  for entry in "${cases[@]}"; do
    words=${entry%% => *}
    expected=${entry#* => }
    IFS='|' read -r -a argv <<<"$words"
    [[ $words == *"|" ]] && argv+=("")
    got=$(complete_words "$completion" "$dir" "${argv[@]}" | paste -sd '|')
    [[ $got == "$expected" ]] || fail "completing '$words' offers '$got', not '$expected'"
  done
  # Options are offered as they are, not quoted as file names: bash would
  # write "--output-dir=" as "--output-dir\=".
  got=$(cd "$dir" && bash -c '. "$1"; compopt() { printf "%s\n" "$*"; }
    COMP_WORDS=(tessival --output); COMP_CWORD=1; COMPREPLY=(); _tessival' _ "$completion" | tail -n 2 | paste -sd '|')
  [[ $got == "+o filenames|-o nospace" ]] ||
    fail "completing '--output' sets the completion's options '$got', not '+o filenames|-o nospace'"
}

check_package() {
  local version=$1
  if grep -q '^TESSIVAL_SANITIZE:BOOL=ON$' "$build/CMakeCache.txt"; then
    echo "skipped: a sanitizer build links the sanitizer runtimes, which no package ships; the plain build checks the package"
    exit 77
  fi
  (cd "$build" && cpack -G DEB -B "$stage/package") >"$stage/cpack.log" 2>&1 || {
    cat "$stage/cpack.log" >&2
    fail "cpack failed"
    return
  }
  local arch deb
  arch=$(dpkg --print-architecture)
  deb=$stage/package/tessival_${version}_$arch.deb
  [[ -f $deb ]] || {
    fail "no package $(basename "$deb"): $(ls "$stage/package")"
    return
  }
  local field expected got
  for field in "Package=tessival" "Version=$version" "Architecture=$arch" \
    "Recommends=jq, fonts-dejavu-core, fonts-wqy-microhei"; do
    expected=${field#*=}
    got=$(dpkg-deb -f "$deb" "${field%%=*}")
    [[ $got == "$expected" ]] || fail "${field%%=*} is '$got', not '$expected'"
  done
  # The command's libraries are declared, each a package that exists here
  # (the command was linked against them).
  local depends name
  depends=$(dpkg-deb -f "$deb" Depends)
  for name in libmspack0 libc6 libstdc++6 libcairo2 libpango-1.0-0 libpangocairo-1.0-0 libpng16-16; do
    [[ ", $depends" == *", $name "* || ", $depends," == *", $name,"* ]] || fail "Depends ($depends) lacks $name"
  done
  for name in $(tr ',' '\n' <<<"$depends" | sed -E 's/[ (].*//; s/^ +//' | sed -E 's/^([^ (]+).*/\1/'); do
    dpkg-query -W "$name" >/dev/null 2>&1 || fail "Depends names $name, which is no package here"
  done
  local contents path
  contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
  for path in ./usr/bin/tessival ./usr/bin/tessival-split-batch ./usr/bin/tessival-combine-reports \
    ./usr/share/man/man1/tessival.1.gz ./usr/share/bash-completion/completions/tessival \
    ./usr/share/doc/tessival/README.md ./usr/share/doc/tessival/copyright ./usr/share/doc/tessival/changelog.gz; do
    grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
  done
  check_licence_files "$deb" "$version" "$2"
  # The packaged command, stripped, converts and draws with its module.
  local source=$2 unpacked=$stage/unpacked
  dpkg-deb -x "$deb" "$unpacked" || fail "dpkg-deb -x failed"
  mkdir "$stage/package-work"
  cp "$source/examples/survey_a.pl1" "$stage/package-work/"
  (cd "$stage/package-work" && "$unpacked/usr/bin/tessival" -q survey_a.pl1) ||
    fail "the packaged tessival did not convert survey_a.pl1"
  check_drawing "$unpacked/usr/bin/tessival" "$unpacked/usr" "$stage/package-work"
  check_tools "$unpacked/usr/bin" "$stage/package-tools" "$source"
  # Nothing outside /usr: a package that wrote elsewhere (a build path, /bin)
  # would clash with the system.
  grep -vE '^\./(usr(/.*)?)?$' <<<"$contents" | grep -q . && fail "the package installs outside /usr: $contents"
  return 0
}

# The package's copyright file holds the licence (LICENSE, as the format
# indents it) and names the licences of the libraries the command links or
# holds parts of; its changelog is of this version; lintian finds no error
# in it (its whole output is shown, and kept in the build folder).
check_licence_files() {  # DEB VERSION SOURCE
  local deb=$1 version=$2 source=$3 docs=$stage/docs
  mkdir -p "$docs"
  dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$docs" ./usr/share/doc/tessival/copyright \
    ./usr/share/doc/tessival/changelog.gz || {
    fail "the copyright file and changelog cannot be read from the package"
    return
  }
  local copyright=$docs/usr/share/doc/tessival/copyright line
  while IFS= read -r line; do
    [[ -z $line ]] && line=.
    grep -qxF " $line" "$copyright" || fail "the copyright file lacks the licence's line '$line'"
  done <"$source/LICENSE"
  grep -qx 'License: Expat' "$copyright" || fail "the copyright file does not give the MIT (Expat) licence"
  local named
  for named in 'libmspack (reads cabinets): LGPL-2.1' 'cairo and Pango' 'Boost' 'nlohmann-json (writes the report): MIT'; do
    grep -qF "$named" "$copyright" || fail "the copyright file does not name '$named'"
  done
  local logged
  logged=$(zcat "$docs/usr/share/doc/tessival/changelog.gz" >"$docs/changelog" &&
    dpkg-parsechangelog -l "$docs/changelog" -S Version) || fail "the changelog cannot be read"
  [[ $logged == "$version" ]] || fail "the changelog's latest version is '$logged', not $version"
  command -v lintian >/dev/null || {
    fail "lintian is not installed (harness/deps.sh lists it among the test's packages)"
    return
  }
  local status=0
  lintian --fail-on error "$deb" >"$build/lintian.log" 2>&1 || status=$?
  echo "lintian $(basename "$deb"):"
  cat "$build/lintian.log"
  ((status == 0)) || fail "lintian found errors in the package (status $status, its output above)"
}

case $mode in
  install) check_install "$3" ;;
  package) check_package "$3" "$4" ;;
  *)
    echo "usage: install_test.sh install BUILD SOURCE | package BUILD VERSION SOURCE" >&2
    exit 2
    ;;
esac
((failures == 0))
