#!/usr/bin/env bash
# Drives the real Tessival.exe under Wine as a person would: on an Xvfb
# screen, the mouse clicks its buttons and the file dialog's (xdotool), the
# keyboard ends it with Escape, and dialog_driver.exe (app/testing) reads
# the buttons' states and the list rows and types the file names. Checks
# that the dialog opens with export disabled and no rows; that a multiple
# selection of a .pl1, two .dbt files (one large enough to be read in
# ranges by several threads) and a cabinet with a Chinese name is shown
# sorted; that a cancelled second file dialog changes nothing; that export
# marks every row and ends disabled; that the ORG files are byte for byte
# those of the Linux command on one thread (-j1) for the same inputs; that
# a typed name of no input kind is refused with a message box naming it,
# its row left unmarked, while the batch goes on; that the resources of the
# built executable are those of the dialog's design; that a double click on
# a converted row previews its pictures; that the preview's menu "显示"
# draws one scale, H and L as a pair and back, and the lines 32 at a time to
# the file's end and back, each saved as shown; and that the right-click menu
# on a row not converted says so. Leaves screenshots of the dialog after the
# batch, of the preview and of its menu, and the pictures saved, in the Wine
# test folder.
#
# Usage: harness/dialog_test.sh [WINDOWS_BUILD [LINUX_COMMAND [WINE_SETUP]]]
#   WINDOWS_BUILD  the cross build folder, with app/Tessival.exe and
#                  app/dialog_driver.exe (default build-win)
#   LINUX_COMMAND  the Linux tessival command (default build-h/cli/tessival)
#   WINE_SETUP     the folder whose Wine set-up (harness/wine_env.sh) to run
#                  in (default WINDOWS_BUILD/dialog-test, made the first
#                  time); harness/windows_tests.sh passes the build folder's
#                  own, which its tests made, once their wineserver is gone
#                  (a program started without a screen must not share it)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
win=$(cd "${1:-$root/build-win}" && pwd)
linux_command=$(realpath "${2:-$root/build-h/cli/tessival}")
dir=$win/dialog-test
wine_setup=${3:-$dir}
app=$win/app/Tessival.exe
screenshot=$dir/dialog-after-batch.png
preview_screenshot=$dir/preview-survey_line.png

fail() {
  echo "dialog_test: FAILED: $*" >&2
  # What the screen showed then, when there was one.
  [[ -n ${DISPLAY:-} ]] && import -window root "$dir/failure.png" 2>/dev/null &&
    echo "dialog_test: the screen at the failure: $dir/failure.png" >&2
  exit 1
}
for program in "$app" "$win/app/dialog_driver.exe" "$linux_command"; do
  [[ -x $program ]] || fail "$program is not built"
done
for tool in xdotool import gcab Xvfb; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done

# shellcheck source=harness/wine_env.sh
source "$root/harness/wine_env.sh"
# Its output to a log: a server that kept the caller's pipe open would hold
# up whoever reads this test's output.
mkdir -p "$dir"
wine_env_start "$wine_setup" --display >"$dir/wine_env.log" 2>&1 || {
  cat "$dir/wine_env.log" >&2
  fail "Wine could not be set up"
}
app_pid=
finish() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null
  wine_env_stop
}
trap finish EXIT
trap 'exit 1' INT TERM

driver() {
  "$WINE_ENV_WINE" "$win/app/dialog_driver.exe" "$@"
}

# A Chinese Windows shows the dialog font "MS Shell Dlg" in SimSun, as the
# prefix's font substitutes say too; the one Chinese face installed stands
# in for it.
for face in SimSun NSimSun; do
  "$WINE_ENV_WINE" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /d "WenQuanYi Micro Hei" /f \
    >/dev/null 2>&1 || fail "the font replacements could not be set"
done

# --- The resources, read back from the executable ----------------------
expected_resources='dialog 102 language 0804 at 0,0 size 263x135
dialog style WS_POPUP|WS_VISIBLE|WS_CAPTION|DS_MODALFRAME|DS_SETFONT|DS_FIXEDSYS
dialog extended style WS_EX_APPWINDOW
dialog caption Tessival文件
dialog font 9 MS Shell Dlg
control 1 id 1 Button "导出ORG文件" at 98,109 size 58x15 style WS_CHILD|WS_VISIBLE|WS_TABSTOP|BS_DEFPUSHBUTTON
control 2 id 1003 ListBox "" at 6,7 size 248x92 style WS_CHILD|WS_VISIBLE|WS_BORDER|WS_VSCROLL|WS_TABSTOP|LBS_NOTIFY|LBS_SORT|LBS_NOINTEGRALHEIGHT
control 3 id 1006 Button "导入波形文件" at 17,109 size 58x15 style WS_CHILD|WS_VISIBLE|WS_TABSTOP
control 4 id 2 Button "退出" at 179,109 size 58x15 style WS_CHILD|WS_VISIBLE|WS_TABSTOP|BS_DEFPUSHBUTTON
icon 16x16 4-bit bitmap
icon 16x16 8-bit bitmap
icon 16x16 32-bit bitmap
icon 24x24 4-bit bitmap
icon 24x24 8-bit bitmap
icon 24x24 32-bit bitmap
icon 32x32 4-bit bitmap
icon 32x32 8-bit bitmap
icon 32x32 32-bit bitmap
icon 48x48 4-bit bitmap
icon 48x48 8-bit bitmap
icon 48x48 32-bit bitmap
icon 256x256 32-bit png
version file 1.0.0.1 product 1.0.0.1
version translation 080403a8 code page 936
version OriginalFilename Tessival.exe
version FileVersion 1.0.0.1
version ProductVersion 1.0.0.1
manifest has level="asInvoker"
manifest has >UTF-8</activeCodePage>
manifest has Microsoft.Windows.Common-Controls'
resources=$(driver resources "$("$WINE_ENV_WINE" winepath -w "$app" 2>/dev/null)") || fail "the resources of $app could not be read"
diff <(echo "$expected_resources") <(echo "$resources") >&2 || fail "the resources of $app differ from the design (above: - expected, + found)"
echo "dialog_test: resources: dialog 102, icon group 128 (13 images), version 1.0.0.1, manifest"

# --- The same inputs for the Linux command and for the dialog ------------
run=$dir/run
# The dialog's inputs on the prefix's drive C:, so that the rows (C:\in\...)
# fit the list box in the screenshot.
wine_inputs=$WINEPREFIX/drive_c/in
rm -rf "$run" "$wine_inputs"
mkdir -p "$run/made" "$run/linux" "$wine_inputs"
ln -s "$wine_inputs" "$run/wine"
cabinet_member=波形_丙.pl1
cabinet=波形_丙.cab
cp "$root/examples/survey_b.pl1" "$run/made/$cabinet_member"
(cd "$run/made" && gcab -c -z "../made.cab" "$cabinet_member") || fail "gcab could not make $cabinet"
# notes.txt is typed into the file dialog later; the command is not given it.
# Over 2 MiB: read by the dialog in ranges, on every core.
for ((i = 0; i < 5; i++)); do cat "$root/examples/survey_line.dbt" "$root/examples/long_line.dbt"; done \
  >"$run/made/big_line.dbt"
for side in linux wine; do
  cp "$root/examples/survey_a.pl1" "$root/examples/survey_line.dbt" "$run/made/big_line.dbt" "$run/$side/"
  cp "$run/made.cab" "$run/$side/$cabinet"
  printf 'survey notes\r\n' >"$run/$side/notes.txt"
done
linux_rows=$(cd "$run/linux" && "$linux_command" -j1 "$run/linux/$cabinet" "$run/linux/survey_line.dbt" \
  "$run/linux/survey_a.pl1" "$run/linux/big_line.dbt" 2>"$run/linux.err") || {
  cat "$run/linux.err" >&2
  fail "the Linux command failed"
}
folder=$("$WINE_ENV_WINE" winepath -w "$wine_inputs" 2>/dev/null)
[[ $folder == ?:\\* ]] || fail "no Windows name for $run/wine"

# --- The dialog --------------------------------------------------------
title=Tessival文件
file_dialog=导入波形文件
# Control ids: the dialog's, and the file dialog's name box and buttons.
export_button=1
exit_button=2
import_button=1006
file_name_box=1148
open_button=1
cancel_button=2

click() {  # WINDOW CONTROL
  local x y
  read -r x y < <(driver center "$1" "$2") || fail "no control $2 in the window $1"
  xdotool mousemove "$x" "$y" click 1
}
expect_state() {  # WHAT EXPECTED
  local got
  got=$(driver state "$title") || fail "$1: the dialog does not answer"
  diff <(echo "$2") <(echo "$got") >&2 || fail "$1: the dialog shows other than expected (above: - expected, + found)"
}
open_file_dialog() {
  click "$title" "$import_button"
  driver wait "$file_dialog" 20000 || fail "the file dialog did not open"
}
import_typed() {  # NAMES: typed into the file dialog as they stand, and opened
  open_file_dialog
  driver set-text "$file_dialog" "$file_name_box" "$1" || fail "the names could not be typed into the file dialog"
  click "$file_dialog" "$open_button"
  driver wait-gone "$file_dialog" 20000 || fail "the file dialog did not close on open"
}
# The end of an export, told by the dialog's event (below). A message box
# (a refusal, an error) would hold the batch, and the event with it: none is
# expected then. The minute bounds only a batch held so.
wait_for_batch_end() {
  if ! driver wait-event "$batch_end" 60000; then
    driver wait "$title" 0 || fail "the dialog closed during the export"
    if driver wait Error 0 2>/dev/null; then
      driver controls Error >&2 || true
      fail "the batch showed a message box"
    fi
    fail "the export did not end"
  fi
}

# Set by the dialog at the end of each export (tessival_dlg.cc), named for
# this run: the export's end is waited for on it.
batch_end=tessival-dialog-test-batch-end-$$
(cd "$wine_inputs" && TESSIVAL_TEST_BATCH_END_EVENT=$batch_end exec "$WINE_ENV_WINE" "$app") &
app_pid=$!
driver wait "$title" 30000 || fail "the dialog did not open"
expect_state "on opening" 'import enabled
export disabled
exit enabled'
echo "dialog_test: opened with import enabled, export disabled, no rows"

# Typed out of order; the list shows them sorted.
import_typed "\"$cabinet\" \"survey_line.dbt\" \"survey_a.pl1\" \"big_line.dbt\""
imported="import enabled
export enabled
exit enabled
row $folder\\big_line.dbt
row $folder\\survey_a.pl1
row $folder\\survey_line.dbt
row $folder\\$cabinet"
expect_state "after the import" "$imported"
echo "dialog_test: imported 4 files, shown sorted, export enabled"

open_file_dialog
click "$file_dialog" "$cancel_button"
driver wait-gone "$file_dialog" 20000 || fail "the file dialog did not close on cancel"
expect_state "after a cancelled file dialog" "$imported"
echo "dialog_test: a cancelled file dialog changed nothing"

click "$title" "$export_button"
wait_for_batch_end
converted="import enabled
export disabled
exit enabled"
while IFS= read -r row; do
  converted+=$'\n'"row ${row//"$run/linux/"/"$folder\\"}"
done <<<"$linux_rows"
expect_state "after the export" "$converted"
echo "dialog_test: exported: every row marked as the Linux command marks it, export disabled"
geometry=$(driver geometry "$title") || fail "no place of the dialog"
import -window root -crop "$geometry" +repage "$screenshot" || fail "no screenshot"
echo "dialog_test: screenshot: $screenshot"

orgs=0
for org in "$run/linux"/*.org; do
  cmp "$org" "$run/wine/${org##*/}" >&2 || fail "${org##*/} differs from the Linux command's"
  orgs=$((orgs + 1))
done
((orgs == 6)) || fail "$orgs ORG files, not 6"
echo "dialog_test: the $orgs ORG files are those of the Linux command"

# --- The preview of a converted row ------------------------------------
# A double click on the DBT row opens its pictures, H above L, in a window
# named after both files. Each picture's first strip (plot/picture_layout.h:
# the waveform at x kTraceLeft 276, y StripTop(0) 140, under the overview,
# 848 x 58; the L picture starts PictureHeight(6) 580 lower) is drawn, not
# blank. Escape
# closes it; the dialog answers, its rows as they were.
preview_title="survey_line_H.org, survey_line_L.org"
# Row 2: big_line.dbt and survey_a.pl1 sort before it.
read -r x y < <(driver row-center "$title" 2) || fail "no row 2 in the list"
xdotool mousemove "$x" "$y" click --repeat 2 --delay 100 1
driver wait "$preview_title" 30000 || fail "no preview titled $preview_title after a double click on the DBT row"
driver answers "$preview_title" || fail "the preview does not answer"
window=$(driver geometry "$preview_title") || fail "no place of the preview"
client=$(driver client-geometry "$preview_title") || fail "no place of the preview's pictures"
import -window root -crop "$window" +repage "$preview_screenshot" || fail "no screenshot of the preview"
import -window root -crop "$client" +repage "$dir/preview-pictures.png" || fail "no screenshot of the preview"
echo "dialog_test: preview screenshot: $preview_screenshot"
for strip in 848x58+276+140 848x58+276+720; do
  deviation=$(convert "$dir/preview-pictures.png" -crop "$strip" +repage -colorspace Gray \
    -format '%[fx:standard_deviation]' info:)
  awk -v d="$deviation" 'BEGIN { exit !(d > 0.01) }' ||
    fail "the preview's strip at $strip is blank (standard deviation $deviation)"
done
[[ -z $(find "$run/wine/" -name '*.png') ]] || fail "the preview wrote a picture before it was saved"
# Saved from the preview's menu, through the system's save dialog: one PNG
# file of both pictures, H above L (2 x PictureHeight(6), 2 x 580).
save_dialog="保存为 PNG"
save_preview() {  # PICTURE SIZE: saves what the preview shows into $dir/PICTURE, of SIZE (WxH)
  read -r x y < <(driver menu-bar-start "$preview_title" 20) || fail "no menu in the preview"
  xdotool mousemove "$x" "$y" click 1
  driver wait "$save_dialog" 20000 || fail "no save dialog from the preview's menu for $1"
  driver set-text "$save_dialog" "$file_name_box" "$folder\\saved.png" || fail "the name could not be typed into the save dialog"
  click "$save_dialog" "$open_button"
  driver wait-gone "$save_dialog" 20000 || fail "the save dialog did not close on save"
  driver answers "$preview_title" || fail "the preview does not answer after saving"
  [[ -f $run/wine/saved.png && $(identify -format %wx%h "$run/wine/saved.png") == "$2" ]] ||
    fail "saving wrote no picture of $2 at $folder\\saved.png for $1"
  mv "$run/wine/saved.png" "$dir/$1"
}
save_preview preview-saved.png 1200x1160

# The preview's menu 显示 (Alt+V), an item chosen by its letter. The
# screenshot shows the menu open over what the last choice drew. The next
# save dialog opens only once the choice is drawn (the window paints it
# before it takes the click): saving after it shows what was chosen.
choose() {  # LETTER SCREENSHOT
  xdotool key alt+v
  driver menu-center 20000 >/dev/null || fail "no menu 显示 on Alt+V in the preview"
  import -window root -crop "$(driver geometry "$preview_title")" +repage "$dir/$2" ||
    fail "no screenshot of the preview's menu"
  xdotool key "$1"
}
# The picture's strips (as above) differ between two saved pictures.
strips_differ() {  # PICTURE PICTURE STRIP...
  local a=$1 b=$2 strip
  shift 2
  for strip in "$@"; do
    [[ $(compare -metric AE "${dir}/${a}[${strip}]" "${dir}/${b}[${strip}]" null: 2>&1) != 0 ]] ||
      fail "the strip at $strip is the same in $a and $b"
  done
}
# One scale for all strips: the same size, other waveforms in both pictures
# from the second strip on (StripTop(1) 204; the first strip spans every
# value of its file already).
choose c preview-menu-scale.png
save_preview preview-common.png 1200x1160
strips_differ preview-saved.png preview-common.png 848x58+276+204 848x58+276+784
# H and L as a pair: one picture of the six strips, 1200 x PictureHeight(6),
# H and L in each strip: not the H picture alone.
choose p preview-menu-pair.png
save_preview preview-pair.png 1200x580
strips_differ preview-common.png preview-pair.png 848x58+276+140
# Back to a strip's own scale, still paired; then two pictures again, as at
# first.
choose s preview-menu-pair-strip.png
save_preview preview-pair-strip.png 1200x580
strips_differ preview-pair.png preview-pair-strip.png 848x58+276+204
choose p preview-menu-unpair.png
save_preview preview-unpaired.png 1200x1160
cmp "$dir/preview-saved.png" "$dir/preview-unpaired.png" >&2 ||
  fail "two pictures at a strip's own scale again are not those first shown"
[[ -z $(find "$run/wine/" -name '*.png') ]] || fail "a choice in the preview's menu wrote a picture"
xdotool key Escape
driver wait-gone "$preview_title" 20000 || fail "Escape did not close the preview"
expect_state "after the preview" "$converted"
echo "dialog_test: a double click on the DBT row previewed H above L, strips drawn, saved as PNG only when asked" \
  "($dir/preview-saved.png); one scale, H and L paired and back, each saved as shown; Escape closed it," \
  "the rows unchanged"

# The lines, 32 at a time, of big_line.dbt (70 lines in each ORG file): the
# first 32, then 33 to 64, then 65 to 70 (six strips), where the next item
# is greyed out, and back to 33 to 64, as drawn before.
preview_title="big_line_H.org, big_line_L.org"
read -r x y < <(driver row-center "$title" 0) || fail "no row 0 in the list"
xdotool mousemove "$x" "$y" click --repeat 2 --delay 100 1
driver wait "$preview_title" 30000 || fail "no preview titled $preview_title after a double click on the row"
# 2 x PictureHeight(32), 2 x 2244.
save_preview preview-lines-1-32.png 1200x4488
choose n preview-menu-next.png
save_preview preview-lines-33-64.png 1200x4488
strips_differ preview-lines-1-32.png preview-lines-33-64.png 848x58+276+140
choose n preview-menu-next-again.png
save_preview preview-lines-65-70.png 1200x1160
# The next item greyed out: its letter closes the menu and chooses nothing.
choose n preview-menu-next-greyed.png
save_preview preview-lines-still-65-70.png 1200x1160
choose u preview-menu-previous.png
save_preview preview-lines-back-33-64.png 1200x4488
cmp "$dir/preview-lines-33-64.png" "$dir/preview-lines-back-33-64.png" >&2 ||
  fail "lines 33 to 64 drawn again are not as before"
xdotool key Escape
driver wait-gone "$preview_title" 20000 || fail "Escape did not close the preview"
expect_state "after the preview of the lines" "$converted"
echo "dialog_test: the preview's lines moved 32 at a time, to the end and back, each saved as shown"

# The file dialog takes a typed name whatever its filter: the batch refuses
# one of no input kind with a box that names it (the batch waits on it),
# leaves its row unmarked, and goes on with the next entry.
import_typed '"notes.txt" "survey_a.pl1"'
expect_state "after importing a name of no kind" "import enabled
export enabled
exit enabled
row $folder\\notes.txt
row $folder\\survey_a.pl1"
click "$title" "$export_button"
driver wait Error 20000 || fail "no message box for notes.txt"
box=$(driver controls Error) || fail "the message box cannot be read"
[[ $box == *"$folder\\notes.txt"* && $box == *"not a waveform file (.pl1, .cab or .dbt)"* ]] ||
  fail "the message box does not name notes.txt as not a waveform file: $box"
click Error 1
driver wait-gone Error 20000 || fail "the message box did not close on OK"
wait_for_batch_end
expect_state "after the export of a name of no kind" "import enabled
export disabled
exit enabled
row $folder\\notes.txt
row 成功转换：$folder\\survey_a.pl1"
[[ ! -e $run/wine/notes.org ]] || fail "notes.txt was converted"
cmp "$run/linux/survey_a.org" "$run/wine/survey_a.org" >&2 || fail "survey_a.org differs from the Linux command's"
[[ $(cat "$run/wine/notes.txt") == $'survey notes\r' ]] || fail "notes.txt changed"
echo "dialog_test: a typed notes.txt was refused with a message box naming it, its row unmarked; the batch went on"

# The right-click menu on a row that was not converted: its one item shows
# the box that says so, and the rows stay as they were.
refused="$(driver state "$title")" || fail "the dialog does not answer"
read -r x y < <(driver row-center "$title" 0) || fail "no row 0 in the list"
xdotool mousemove "$x" "$y" click 3
read -r x y < <(driver menu-center 20000) || fail "no menu on a right click on the notes.txt row"
xdotool mousemove "$x" "$y" click 1
driver wait Error 20000 || fail "no message box for the picture of a row not converted"
box=$(driver controls Error) || fail "the message box cannot be read"
[[ $box == *"This row was not converted"* && $box == *"$folder\\notes.txt"* ]] ||
  fail "the message box does not say the notes.txt row was not converted: $box"
click Error 1
driver wait-gone Error 20000 || fail "the message box did not close on OK"
expect_state "after the picture of a row not converted" "$refused"
echo "dialog_test: the right-click menu's picture of a row not converted showed the box saying so"

xdotool key Escape
# The program's end is waited for, or a minute's timer's, which only a
# program that Escape left running reaches. The timer is ended by SIGKILL:
# until it has become sleep it would run this script's traps for another
# signal.
sleep 60 </dev/null >/dev/null 2>&1 &
timer=$!
status=0
ended=
wait -n -p ended "$app_pid" "$timer" || status=$?
[[ $ended == "$timer" ]] && fail "Escape did not end the program"
app_pid=
kill -KILL "$timer" 2>/dev/null || true
wait "$timer" 2>/dev/null || true
((status == 0)) || fail "the program ended with status $status"
echo "dialog_test: Escape ended the program"

# The same files on both sides: the cabinet's extracted file is gone, and
# nothing else was left.
diff <(cd "$run/linux" && ls) <(cd "$run/wine/" && ls) >&2 ||
  fail "the dialog left other files than the Linux command (above: - Linux, + Wine)"
echo "dialog_test: the same files as the Linux command's remain"
echo "dialog_test: passed"
