#!/usr/bin/env bash
# The 32-bit Windows build under Wine, on the photos users bring, side by side in one run:
# sspack.exe render of a package at 1920x1080 in fit mode (the saver's own decoders and
# compositor), each way timed over the same number of runs. Prints the ratios:
#   turned / upright   a 6000x4000 JPEG with Exif orientation 6 against an upright 4000x6000 one
#   png / bmp          a 3840x2160 RGBA PNG against the same pixels as a 24-bit BMP
# Usage: bench/graphics/photos-wine.sh [RUNS] (default 5), after scripts/build.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-5}
sspack=$top/out/win32/bin/sspack.exe
saver=$top/out/win32/bin/saver.scr
work=$(mktemp -d "${TMPDIR:-/tmp}/photos-wine.XXXXXX")
trap 'rm -rf "$work"' EXIT

convert -size 6000x4000 plasma:fractal -seed 3 -quality 90 "$work/turned.jpg"
convert "$work/turned.jpg" -rotate 90 -quality 90 "$work/upright.jpg"
exiftool -q -n -Orientation=6 -overwrite_original "$work/turned.jpg"
convert -size 3840x2160 plasma:fractal -seed 5 \( -size 3840x2160 gradient: \) -alpha off \
  -compose copy_opacity -composite "PNG32:$work/wall.png"
convert "$work/wall.png" -background black -flatten -type TrueColor "BMP3:$work/wall.bmp"

"$top/scripts/wine-run" bash -c '
  set -euo pipefail
  sspack=$1 saver=$2 work=$3 runs=$4
  win() { echo "Z:${1//\//\\}"; }
  # One wineserver for the whole run, and the kinds taken in turn, so that start-up and a
  # busy machine weigh on every kind alike.
  wineserver -p5 2>/dev/null || true  # lingers 5 s after the last program, then ends
  declare -A ms pic
  kinds="upright turned png bmp"
  pic[upright]=$work/upright.jpg pic[turned]=$work/turned.jpg pic[png]=$work/wall.png pic[bmp]=$work/wall.bmp
  for kind in $kinds; do
    wine "$sspack" build -o "$(win "$work/$kind.scr")" --stub "$(win "$saver")" --size fit \
      "$(win "${pic[$kind]}")" >/dev/null
    wine "$sspack" render "$(win "$work/$kind.scr")" --size 1920x1080 -o "$(win "$work/warm.pam")"
    ms[$kind]=0
  done
  for ((i = 0; i < runs; i++)); do
    for kind in $kinds; do
      start=$(date +%s%N)
      wine "$sspack" render "$(win "$work/$kind.scr")" --size 1920x1080 -o "$(win "$work/$kind.pam")"
      ms[$kind]=$((ms[$kind] + ($(date +%s%N) - start) / 1000000))
    done
  done
  for kind in $kinds; do
    ms[$kind]=$((ms[$kind] / runs))
    echo "$kind: ${ms[$kind]} ms per render (Wine start-up included)"
  done
  awk -v a="${ms[turned]}" -v b="${ms[upright]}" "BEGIN { printf \"ratio turned / upright = %.3f\\n\", a / b }"
  awk -v a="${ms[png]}" -v b="${ms[bmp]}" "BEGIN { printf \"ratio png / bmp = %.3f\\n\", a / b }"
' photos "$sspack" "$saver" "$work" "$runs"
