#!/usr/bin/env bash
# Our PNG decoder beside libspng's decode of the same files, natively and as the 32-bit Windows
# build under Wine, in one run: 24 MP photo stand-ins (RGB; RGBA opaque; RGBA whose alpha fades;
# interlaced) and a 12 MP noisy fractal without and with alpha, the kinds of PNG a show holds.
# Usage: bench/graphics/png-decode-wine.sh, after scripts/build (scripts/bench runs it).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/png-decode.XXXXXX")
trap 'rm -rf "$work"' EXIT

convert -size 6000x4000 gradient:'#20c040-#c0c020' -attenuate 0.4 +noise Uniform -quality 90 "$work/photo.jpg"
convert "$work/photo.jpg" "PNG24:$work/rgb.png"
convert "$work/photo.jpg" -alpha opaque "PNG32:$work/rgba-opaque.png"
convert "$work/photo.jpg" \( -size 6000x4000 gradient:white-black \) -alpha off -compose CopyOpacity \
  -composite "PNG32:$work/rgba-fading.png"
convert "$work/photo.jpg" -interlace PNG "PNG24:$work/interlaced.png"
convert -size 4000x3000 -seed 7 plasma:fractal -blur 0x1 -attenuate 0.5 +noise Gaussian "PNG24:$work/fractal.png"
convert "$work/fractal.png" \( -size 4000x3000 gradient: \) -alpha off -compose CopyOpacity -composite \
  "PNG32:$work/fractal-alpha.png"
files=("$work/rgb.png" "$work/rgba-opaque.png" "$work/rgba-fading.png" "$work/interlaced.png"
       "$work/fractal.png" "$work/fractal-alpha.png")

echo "-- native"
"$top/out/native/bin/bench_png_decode_timed" "${files[@]}"
echo "-- Windows build under Wine"
wfiles=()
for f in "${files[@]}"; do wfiles+=("Z:${f//\//\\}"); done
"$top/scripts/wine-run" "$top/out/win32/bin/bench_png_decode_timed.exe" "${wfiles[@]}"
