#!/usr/bin/env bash
# Photos as users bring them: a PNG with partial alpha over the picture before it, a JPEG that
# its Exif orientation turns upright, a PNG with partial alpha larger than the screen over that,
# all fitted to the screen; the full-screen pixels are what
# sspack render says. The settings dialog's "Picture size" stores and restores each choice.
set -uo pipefail
saver=$1 sspack=$2
source "$(dirname "$0")/../lib/common.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e-photos.XXXXXX")
trap 'rm -rf "$work"' EXIT
title="Photos E2E"
key='HKCU\Software\Veltoramix\Photos E2E'

convert -size 300x200 gradient:'#ff4000-#40ff00' "$work/p0.bmp"
# Colour from red to blue, alpha from 255 at the top to 32 at the bottom.
convert -size 200x150 gradient:'#ff0000-#0000ff' -rotate 90 -resize 200x150! \
  \( -size 200x150 gradient:'#ffffff-#202020' \) -alpha off -compose copy_opacity -composite \
  "PNG32:$work/p1.png"
convert -size 320x200 gradient:'#0040ff-#ffff00' -fill white -draw 'rectangle 0,0 80,40' \
  -quality 92 "$work/p2.jpg"
# The same fade larger than the screen: it is kept as its bytes over the picture before.
convert -size 1200x900 gradient:'#ff0000-#0000ff' -rotate 90 -resize 1200x900! \
  \( -size 1200x900 gradient:'#ffffff-#202020' \) -alpha off -compose copy_opacity -composite \
  "PNG32:$work/p3.png"
exiftool -q -n -Orientation=6 -overwrite_original "$work/p2.jpg" || fail "exiftool"
wine "$sspack" build -o "$(win "$work/photos.scr")" --stub "$(win "$saver")" --title "$title" \
  --seconds 2 --size fit --color-start '#000000' --color-stop '#303060' \
  "$(win "$work/p0.bmp")" "$(win "$work/p1.png")" "$(win "$work/p2.jpg")" "$(win "$work/p3.png")" >/dev/null ||
  fail "sspack build"
wine reg delete "$key" /f >/dev/null 2>&1

info=$(wine "$sspack" info "$(win "$work/photos.scr")" | tr -d '\r')
grep -q '^size mode: *fit$' <<<"$info" || fail "info does not name the size mode: $info"
grep -q '\.png, PNG 200x150$' <<<"$info" || fail "info does not give the PNG's kind and size: $info"
grep -q '\.jpg, JPEG 200x320$' <<<"$info" || fail "info does not give the JPEG's upright size: $info"
ok "info names the mode and each picture's kind and upright size"

echo "--- full-screen"
for index in 0 1 2 3; do
  wine "$sspack" render "$(win "$work/photos.scr")" --size 1024x768 --index $index \
    -o "$(win "$work/render$index.png")" || fail "sspack render"
done
# The references themselves show what they should: the turned JPEG fills the height.
[ "$(convert "$work/render2.png" -format '%[pixel:p{511,10}]' info:)" != \
  "$(convert "$work/render2.png" -format '%[pixel:p{100,10}]' info:)" ] ||
  fail "the upright JPEG does not fill the screen's height in sspack render"
wine "$work/photos.scr" /s &
pid=$!
wait_window "$title" >/dev/null || fail "no full-screen window"
for index in 0 1 2 3; do
  wait_shows "$work/shot.png" "$work/render$index.png" 15 || fail "picture $index differs from sspack render"
  ok "picture $index on the screen is what sspack render shows"
done
eval "$(xdotool getmouselocation --shell)"
xdotool mousemove $((X + 20)) "$Y"
wait_exit $pid 20 || fail "the saver did not end"

echo "--- a stored Stretch of 7"
# Settings from before fit and fill: any non-zero value meant stretched, so it still does.
wine "$sspack" build -o "$(win "$work/stretched.scr")" --stub "$(win "$saver")" --title "$title" \
  --size stretch --color-start '#000000' --color-stop '#303060' \
  "$(win "$work/p0.bmp")" >/dev/null || fail "sspack build"
wine "$sspack" render "$(win "$work/stretched.scr")" --size 1024x768 -o "$(win "$work/stretched.png")" ||
  fail "sspack render"
wine reg add "$key" /v Stretch /t REG_DWORD /d 7 /f >/dev/null
wine "$work/photos.scr" /s &
pid=$!
wait_window "$title" >/dev/null || fail "no full-screen window"
wait_shows "$work/shot.png" "$work/stretched.png" 10 >/dev/null ||
  fail "with Stretch 7 stored, the first picture is not shown stretched"
eval "$(xdotool getmouselocation --shell)"
xdotool mousemove $((X + 20)) "$Y"
wait_exit $pid 20 || fail "the saver did not end"
stored=$(wine reg query "$key" /v Stretch | tr -d '\r' | awk '/REG_DWORD/ {print $3}')
[ "$stored" = "0x1" ] || fail "Stretch 7 was written back as $stored, not 1"
ok "a stored Stretch of 7 shows stretched and is written back as 1"
wine reg delete "$key" /f >/dev/null 2>&1

echo "--- picture size"
# edSeconds has the focus first; Tab reaches the drop-down, Home and Down choose.
for choice in 0 1 2 3; do
  wine "$work/photos.scr" /c &
  pid=$!
  id=$(wait_window "$title") || fail "no configuration dialog"
  xdotool windowfocus "$id" 2>/dev/null
  sleep 0.7
  keys=(Tab Home)
  for ((i = 0; i < choice; i++)); do keys+=(Down); done
  xdotool key "${keys[@]}"
  sleep 0.3
  code=0
  key_ends "$id" $pid Escape || code=$?
  [ "$code" -eq 0 ] || fail "Escape did not close the dialog"
  stored=$(wine reg query "$key" /v Stretch | tr -d '\r' | awk '/REG_DWORD/ {print $3}')
  [ "$stored" = "0x$choice" ] || fail "choice $choice stored Stretch=$stored"
  # Shown again at the next start: closing untouched writes the same value.
  wine "$work/photos.scr" /c &
  pid=$!
  id=$(wait_window "$title") || fail "no configuration dialog"
  key_ends "$id" $pid Escape || fail "Escape did not close the dialog"
  stored=$(wine reg query "$key" /v Stretch | tr -d '\r' | awk '/REG_DWORD/ {print $3}')
  [ "$stored" = "0x$choice" ] || fail "choice $choice came back as Stretch=$stored"
done
ok "each of the four choices is stored and restored"
wine reg delete "$key" /f >/dev/null 2>&1
exit 0
