#!/usr/bin/env bash
# picture_index_test.sh TESSIVAL SOURCE OUTDIR
#
# The page `tessival plot --index` writes, loaded as a user loads it: in
# headless Chromium, from the file system. Its pictures sit in folders of
# their own, one with a name that must be escaped in text and
# percent-encoded in a link; the page must load with no console message,
# and every picture it links must load ("?count-images" makes the page put
# their count into its title, which --dump-dom shows). A screenshot of the
# page is kept in OUTDIR, which is made afresh each run.
set -euo pipefail
tessival=$(realpath "$1")
source=$2
out=$3
export LC_ALL=C.UTF-8

if ! command -v chromium >/dev/null; then
  echo "SKIP: no chromium (harness/deps.sh installs it for the test steps)"
  exit 77
fi
rm -rf "$out"
mkdir -p "$out/work"
out=$(realpath "$out")
work=$out/work
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Chromium refuses to run as root inside its sandbox.
browser=(chromium --headless --disable-gpu --hide-scrollbars --enable-logging=stderr --v=0
  --user-data-dir="$out/profile")
[[ $(id -u) -eq 0 ]] && browser+=(--no-sandbox)

odd='odd <&> "名字" #?%'
mkdir -p "$work/line" "$work/$odd" "$work/site"
cp "$source/examples/survey_line.dbt" "$work/line/"
(cd "$work/line" && "$tessival" -q survey_line.dbt)
mv "$work/line/survey_line_L.org" "$work/$odd/a b's.org"
# A malformed line: the page tells its warning.
printf '1,2\r\n' >>"$work/line/survey_line_H.org"
(cd "$work" && find line "$odd" -type f -exec sha256sum {} + | sort) >"$out/inputs.sha256"

status=0
(cd "$work" && "$tessival" plot --index=site/index.html line/survey_line_H.org "$odd/a b's.org" \
  >"$out/stdout" 2>"$out/stderr") || status=$?
[[ $status -eq 0 ]] || fail "plot --index: status $status"
[[ ! -s $out/stdout ]] || fail "plot --index: stdout: $(cat "$out/stdout")"
expected="tessival: line/survey_line_H.org: warning: line 7: 2 fields, not 36; skipped"
[[ $(cat "$out/stderr") == "$expected" ]] || fail "plot --index: stderr: $(cat "$out/stderr")"
(cd "$work" && find line "$odd" -type f ! -name '*.png' -exec sha256sum {} + | sort) | cmp -s - "$out/inputs.sha256" ||
  fail "the ORG files or the recording changed"
[[ -f "$work/$odd/a b's.png" && -f $work/line/survey_line_H.png ]] || fail "pictures missing"
ls "$work/site" | cmp -s - <(echo index.html) || fail "the page's folder holds more than the page: $(ls "$work/site")"

page=$work/site/index.html
grep -qF "<h2>odd &lt;&amp;&gt; &quot;名字&quot; #?%/a b&#39;s.org</h2>" "$page" || fail "the odd name is not escaped in text"
grep -qF 'src="../odd%20%3C%26%3E%20%22%E5%90%8D%E5%AD%97%22%20%23%3F%25/a%20b%27s.png"' "$page" ||
  fail "the odd name's link is not percent-encoded relative to the page"
grep -qF 'warning: line 7: 2 fields, not 36; skipped' "$page" || fail "the page does not tell the warning"
grep -qF '6 lines drawn (lines 1 to 6) of 7 lines, 0 left out, 1 malformed line skipped' "$page" ||
  fail "the page does not tell the lines drawn"

"${browser[@]}" --virtual-time-budget=10000 --dump-dom "file://$page?count-images" >"$out/dom.html" 2>"$out/browser.log" ||
  fail "chromium --dump-dom: status $?"
grep -qF '<title>images loaded: 2 of 2</title>' "$out/dom.html" ||
  fail "not every picture loaded: $(grep -o '<title>.*</title>' "$out/dom.html" || echo 'no title')"
if grep -F 'CONSOLE' "$out/browser.log" >&2; then fail "the page wrote to the console (above)"; fi

"${browser[@]}" --window-size=1280,1500 --screenshot="$out/index_page.png" "file://$page" >/dev/null 2>>"$out/browser.log" ||
  fail "chromium --screenshot: status $?"
[[ $(head -c 8 "$out/index_page.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] || fail "no screenshot"
rm -rf "$out/profile"

((failures == 0)) || exit 1
echo "ok; the page's screenshot: $out/index_page.png"
