#!/usr/bin/env bash
# Draws the dialog program's icon, app/tessival.ico: a waveform on a blue
# tile, in 16, 24, 32 and 48 pixels at 16 colours, 256 colours and 32-bit
# colour, and a 256-pixel 32-bit image stored as PNG (which Windows shows
# from Vista on). Needs ImageMagick (convert) and icoutils (icotool).
# Usage: generators/make_icon.sh [OUTPUT]   (default app/tessival.ico)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
output=${1:-$root/app/tessival.ico}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The master at 256 px; smaller sizes are scaled from it.
convert -size 256x256 xc:none \
  -fill '#1f5fbf' -stroke '#0f3f8f' -strokewidth 8 -draw 'roundrectangle 12,12 243,243 36,36' \
  -fill none -stroke '#ffffff' -strokewidth 18 -draw 'stroke-linecap round stroke-linejoin round
     polyline 40,136 72,136 92,64 120,200 148,96 168,160 184,136 216,136' \
  -stroke '#ffd24a' -strokewidth 10 -draw 'line 40,208 216,208' \
  PNG32:"$work/master.png"

args=()
for size in 16 24 32 48; do
  convert "$work/master.png" -resize "${size}x${size}" PNG32:"$work/$size-32.png"
  # The palette images see their transparency as on or off: the mask
  # carries it, and the palette holds only the colours that show.
  for colours in 16 256; do
    convert "$work/$size-32.png" -channel A -threshold 50% +channel +dither -colors "$colours" \
      PNG8:"$work/$size-$colours.png"
  done
  args+=(-b 4 "$work/$size-16.png" -b 8 "$work/$size-256.png" -b 32 "$work/$size-32.png")
done
icotool -c -o "$output" "${args[@]}" -r "$work/master.png"
icotool -l "$output"
