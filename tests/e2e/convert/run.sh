#!/usr/bin/env bash
# sspack.exe under Wine converts what phones and cameras make: a WebP with alpha to PNG, a TIFF
# whose orientation turns it and a HEIC to upright JPEGs, --fit-within reduces a photo; the
# full-screen saver then shows the package, an icon whose image is a PNG file among it.
set -euo pipefail
saver=$1 sspack=$2
source "$(dirname "$0")/../lib/common.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e-convert.XXXXXX")
trap 'rm -rf "$work"' EXIT

convert -size 60x40 xc:none -fill '#ff000080' -draw 'rectangle 0 0 29 39' "$work/alpha.webp"
convert -size 60x40 xc:red -orient RightTop "$work/turned.tif"
convert -size 60x40 xc:blue -quality 90 "$work/phone.heic"
convert -size 600x400 gradient:red-blue "$work/large.jpg"
# A 256 px icon, its image a PNG file as Windows Vista stores it.
convert -size 256x256 xc:green "$work/icon.png"
python3 - "$work/icon.png" "$work/icon.ico" <<'PY'
import struct, sys
png = open(sys.argv[1], 'rb').read()
entry = struct.pack('<BBBBHHII', 0, 0, 0, 0, 1, 32, len(png), 6 + 16)
open(sys.argv[2], 'wb').write(struct.pack('<HHH', 0, 1, 1) + entry + png)
PY

wine "$sspack" build -o "$(win "$work/c.scr")" --stub "$(win "$saver")" --title Convert --fit-within 300x300 \
  "$(win "$work/alpha.webp")" "$(win "$work/turned.tif")" "$(win "$work/phone.heic")" \
  "$(win "$work/large.jpg")" "$(win "$work/icon.ico")" 2>"$work/err.txt" ||
  fail "build: $(cat "$work/err.txt")"
grep -q '4 pictures converted or reduced' "$work/err.txt" || fail "no conversion summary: $(cat "$work/err.txt")"
wine "$sspack" info "$(win "$work/c.scr")" | tr -d '\r' >"$work/info.txt"
for want in '0: .*\.png, PNG 60x40' '1: .*\.jpg, JPEG 40x60' '2: .*\.jpg, JPEG 60x40' \
  '3: .*\.jpg, JPEG 300x200' '4: .*\.ico, ICO 256x256'; do
  grep -q "$want" "$work/info.txt" || fail "info has no line like '$want': $(cat "$work/info.txt")"
done
ok "sspack.exe converts WebP, TIFF and HEIC and reduces a photo"

wine "$work/c.scr" /s &
pid=$!
wait_window Convert >/dev/null || fail "no full-screen window"
xdotool mousemove 500 400 click 1
got=0
wait_exit $pid 30 || got=$?
[ "$got" -eq 0 ] || fail "exit code $got after a click, expected 0"
ok "the saver shows the converted package"
