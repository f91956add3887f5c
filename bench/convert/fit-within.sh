#!/usr/bin/env bash
# sspack build --fit-within 3840x2160 of COUNT photos of 12 to 24 megapixels beside ImageMagick's
# convert -resize 3840x2160 of the same files (quality 90 both), on the same cores, in one run;
# and the size of the screen saver with the photos as they are against fitted. Prints the times,
# the sizes and their ratios.
# Usage: bench/convert/fit-within.sh [COUNT] (default 8; 100 is the collection users bring),
# after scripts/build. CORES (default 0-3) is the taskset list both run on.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
count=${1:-8}
cores=${CORES:-0-3}
sspack=$top/out/native/bin/sspack
stub=$top/out/win32/bin/saver.scr
work=$(mktemp -d "${TMPDIR:-/tmp}/fit-within.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/photos" "$work/magick"

# Photo stand-ins: fractal shading with fine noise (so the files are as large as a camera's),
# 12, 16, 20 and 24 megapixels in turn, made at a quarter of the size and enlarged.
sizes=(4000x3000 4608x3456 5184x3888 6000x4000)
for ((i = 0; i < count; i++)); do
  size=${sizes[$((i % 4))]}
  w=${size%x*} h=${size#*x}
  convert -size "$((w / 4))x$((h / 4))" -seed "$i" plasma:fractal -resize "${w}x${h}!" \
    -attenuate 0.4 +noise Gaussian -quality 92 "$work/photos/$(printf 'img%03d' "$i").jpg"
done
original=$(du -cb "$work"/photos/*.jpg | tail -n 1 | cut -f1)

now() { date +%s%N; }
start=$(now)
taskset -c "$cores" "$sspack" build -o "$work/full.scr" --stub "$stub" "$work"/photos/*.jpg 2>/dev/null
full_ms=$((($(now) - start) / 1000000))
start=$(now)
taskset -c "$cores" "$sspack" build -o "$work/fit.scr" --stub "$stub" --fit-within 3840x2160 \
  --quality 90 "$work"/photos/*.jpg 2>/dev/null
fit_ms=$((($(now) - start) / 1000000))
start=$(now)
for f in "$work"/photos/*.jpg; do
  taskset -c "$cores" convert "$f" -resize 3840x2160 -quality 90 "$work/magick/$(basename "$f")"
done
magick_ms=$((($(now) - start) / 1000000))

full=$(stat -c %s "$work/full.scr") fit=$(stat -c %s "$work/fit.scr")
magick=$(du -cb "$work"/magick/*.jpg | tail -n 1 | cut -f1)
echo "$count photos of 12-24 MP, $original bytes, on cores $cores"
echo "sspack build as they are:          $full_ms ms, saver $full bytes"
echo "sspack build --fit-within 3840x2160: $fit_ms ms, saver $fit bytes"
echo "convert -resize 3840x2160:         $magick_ms ms, $magick bytes of JPEGs"
awk -v a="$fit_ms" -v b="$magick_ms" -v f="$full" -v t="$fit" 'BEGIN {
  printf "ratio fit-within / convert = %.3f (time)\n", a / b
  printf "ratio saver as they are / fitted = %.2f (size)\n", f / t }'
