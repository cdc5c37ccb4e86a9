#!/usr/bin/env bash
# options_text_test.sh TESSIVAL SOURCE
#
# The options are told in four texts besides the table the command parses
# them with: its --help (cli/), the manual page (doc/tessival.1.in, the
# OPTIONS section, and PICTURES for `tessival plot`), the README (the table
# under "Options", and the one under "Pictures of ORG files") and the bash
# completion (package/). For the command and for `tessival plot` alike,
# every text must name the options the help names, no more and no fewer,
# each with the same short name and the same value (DIR, FILE, N...), and
# the help must name those the command takes: the long names it offers for
# `--=` (ambiguous: every one begins with nothing) and the short letters it
# does not call invalid, each taking a value or none as the help says.
set -euo pipefail
tessival=$(realpath "$1")
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# normalized: each line of standard input that begins with an option, as
# "SHORT LONG VALUE" ("-" where there is none); "--" alone is no option.
normalized() {
  awk '
    {
      s = $0
      sub(/^[ \t]+/, "", s)
      short = "-"
      value = "-"
      if (match(s, /^-[A-Za-z0-9]([ ,]|$)/)) short = substr(s, 1, 2)
      if (!match(s, /--[a-z][-a-z0-9]*(=[A-Z]+)?/)) next
      long = substr(s, RSTART, RLENGTH)
      if (index(long, "=")) {
        value = substr(long, index(long, "=") + 1)
        long = substr(long, 1, index(long, "=") - 1)
      }
      print short, long, value
    }' | LC_ALL=C sort
}

# help [plot]: the option lines of the help, as written.
help() {
  "$tessival" "$@" --help | grep -E '^ {2,6}-'
}

# manual SECTION: the tags of the page's paragraphs in SECTION that begin
# with an option, as the page shows them (fonts and escapes left out).
manual() {
  awk -v wanted="$1" '
    # The text of a line of the page: a font macro joins its arguments
    # (the alternating ones without spaces).
    function text(line,   macro, out, arg, n, separator) {
      if (line ~ /^\./) {
        macro = line
        sub(/[ \t].*/, "", macro)
        sub(/^\.[A-Za-z]+[ \t]*/, "", line)
        separator = macro == ".B" || macro == ".I" ? " " : ""
        out = ""
        n = 0
        while (line != "") {
          if (substr(line, 1, 1) == "\"") {
            arg = substr(line, 2)
            arg = substr(arg, 1, index(arg, "\"") - 1)
            line = substr(line, length(arg) + 3)
          } else {
            arg = line
            sub(/[ \t].*/, "", arg)
            line = substr(line, length(arg) + 1)
          }
          sub(/^[ \t]+/, "", line)
          out = out (n++ ? separator : "") arg
        }
        line = out
      }
      gsub(/\\f[BIRP]/, "", line)
      gsub(/\\-/, "-", line)
      return line
    }
    /^\.SH / { section = $2; next }
    /^\.TP/ { tag = 1; next }
    tag { tag = 0; if (section == wanted && text($0) ~ /^-/) print text($0) }' "$source/doc/tessival.1.in"
}

# readme HEADING: the first cells of the table rows that begin with an
# option under HEADING (up to the next heading of its level or above).
readme() {
  awk -v wanted="$1" '
    /^#+ / {
      level = index($0, " ") - 1
      if ($0 == wanted) { inside = 1; depth = level; next }
      if (inside && level <= depth) inside = 0
    }
    inside && /^\| `-/ {
      cell = $0
      sub(/^\| /, "", cell)
      sub(/ \|.*/, "", cell)
      gsub(/`/, "", cell)
      print cell
    }' "$source/README.md"
}

# completion WORD...: what the completion offers for an option begun after
# WORDs ("-"), one a line, without "--".
completion() {
  bash -c '. "$1"; shift
    COMP_WORDS=("$@" -); COMP_CWORD=$#; COMPREPLY=()
    _tessival
    printf "%s\n" "${COMPREPLY[@]}"' _ "$source/package/tessival.bash-completion" tessival "$@" |
    grep -vx -- -- | LC_ALL=C sort
}

# offered: the option words of "SHORT LONG VALUE" lines, as the completion
# offers them: -x, and --long= for one that takes a value, else --long.
offered() {
  awk '{ if ($1 != "-") print $1; print $2 ($3 != "-" ? "=" : "") }' | LC_ALL=C sort
}

# parsed [plot]: the options the command's parser takes, as "-x" or "--long",
# with "=" after one that requires a value; what the command answered
# otherwise, in parentheses. Run in a folder of their own: none of them is
# given a file to convert.
parsed() {
  local message status name letter
  {
    message=$(cd "$work" && "$tessival" "$@" --= 2>&1 >/dev/null) || true
    if [[ $message == "tessival: "*"is ambiguous; possibilities:"* ]]; then
      for name in $(grep -oE "'--[a-z][-a-z0-9]*'" <<<"${message#*possibilities:}" | tr -d "'"); do
        message=$(cd "$work" && "$tessival" "$@" "$name=nothing-here" 2>&1 >/dev/null) || true
        case $message in
          *"'$name' doesn't allow an argument"*) echo "$name" ;;
          "tessival: "*) echo "$name=" ;;
          *) echo "($name=nothing-here: $message)" ;;
        esac
      done
    else
      echo "(--= listed no long options: $message)"
    fi
    for letter in {a..z} {A..Z} {0..9}; do
      status=0
      message=$(cd "$work" && "$tessival" "$@" "-$letter" 2>&1 >/dev/null) || status=$?
      case $message in
        *"invalid option -- '$letter'"*) ;;
        # printf, not echo: echo would take "-n" and "-e" as its own options.
        *"option requires an argument -- '$letter'"*) printf '%s\n' "-$letter=" ;;
        "tessival: "*) printf '%s\n' "-$letter" ;;
        # The help, answered on standard output.
        "") ((status == 0)) && printf '%s\n' "-$letter" || echo "(-$letter: status $status)" ;;
        *) echo "(-$letter: $message)" ;;
      esac
    done
  } | LC_ALL=C sort
}

# compare WHAT EXPECTED GOT: EXPECTED (the help's) and GOT must be the same
# lines.
compare() {
  local what=$1 expected=$2 got=$3
  [[ $got == "$expected" ]] && return 0
  fail "$what: other options than the help's (- the help, + $what):"$'\n'"$(diff <(echo "$expected") <(echo "$got") |
    grep '^[<>]' | sed 's/^</-/; s/^>/+/')"
}

for command in main plot; do
  words=()
  manual_section=OPTIONS
  readme_heading='### Options'
  if [[ $command == plot ]]; then
    words=(plot)
    manual_section=PICTURES
    readme_heading='## Pictures of ORG files'
  fi
  name="tessival${words[*]:+ ${words[*]}}"
  expected=$(help "${words[@]}" | normalized)
  [[ -n $expected ]] || fail "'$name --help' lists no options"
  compare "the manual page's $manual_section of $name" "$expected" "$(manual "$manual_section" | normalized)"
  compare "the README's table under '$readme_heading'" "$expected" "$(readme "$readme_heading" | normalized)"
  compare "the completion's offers for $name" "$(offered <<<"$expected")" "$(completion "${words[@]}")"
  compare "the options $name takes" \
    "$(awk '{ v = $3 != "-" ? "=" : ""; if ($1 != "-") print $1 v; print $2 v }' <<<"$expected" | LC_ALL=C sort)" \
    "$(parsed "${words[@]}")"
done

# The number of jobs by default, told alike in every text: one per core,
# and 1 the one-thread path.
flat() { tr -s ' \n' '  ' | tr -d '`'; }
jobs_default='0 ?, the default[,:] (uses )?one per core; 1:? (converts )?one file after another on one thread'
for text in \
  "help:$("$tessival" --help | awk '/--jobs=N/ { on = 1; print; next } on && /^ {2,6}-/ { exit } on' | flat)" \
  "manual page:$(awk '/^\.BR \\-j /{ on = 1; next } on && /^\.TP/ { exit } on { sub(/^\.BR? /, ""); print }' \
    "$source/doc/tessival.1.in" | flat)" \
  "README:$(grep -E '^\| `-j N`' "$source/README.md" | flat)" \
  "completion:$(grep -A2 -E '^ +-j \| --jobs\)' "$source/package/tessival.bash-completion" | flat)"; do
  grep -qE "$jobs_default" <<<"${text#*:}" || fail "${text%%:*} does not tell the default of --jobs: ${text#*:}"
done

((failures == 0)) && echo "the help, the manual page, the README and the completion name the same options"
((failures == 0))
