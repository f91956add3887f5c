#!/usr/bin/env bash
# The slideshow as users see it: /s shows what sspack render says it shows, changes pictures
# after the set seconds and ends on a 6-pixel move or a key, leaving its settings in the registry
# and no picture file behind; /c shows the settings dialog and saves it on close; /p fills a
# 152 x 112 preview area and ends with it.
set -uo pipefail
saver=$1 sspack=$2 previewhost=$3
source "$(dirname "$0")/../lib/common.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e-slideshow.XXXXXX")
trap 'rm -rf "$work"' EXIT
title="Slideshow E2E"
key='HKCU\Software\Veltoramix\Slideshow E2E'

convert -size 300x200 gradient:'#ff4000-#40ff00' "$work/p0.bmp"
convert -size 160x240 plasma:fractal -seed 7 -quality 92 "$work/p1.jpg" 2>/dev/null ||
  convert -size 160x240 gradient:'#0040ff-#ffff00' -quality 92 "$work/p1.jpg"
wine "$sspack" build -o "$(win "$work/show.scr")" --stub "$(win "$saver")" --title "$title" \
  --seconds 3 --color-start '#102040' --color-stop '#a0c0ff' \
  "$(win "$work/p0.bmp")" "$(win "$work/p1.jpg")" >/dev/null || fail "sspack build"
wine reg delete "$key" /f >/dev/null 2>&1
tempdir=$(winepath -u "$(wine cmd /c echo %TEMP% | tr -d '\r')" 2>/dev/null)

echo "--- full-screen"
for index in 0 1; do
  wine "$sspack" render "$(win "$work/show.scr")" --size 1024x768 --index $index -o "$(win "$work/render$index.png")" ||
    fail "sspack render"
done
touch "$work/started"
wine "$work/show.scr" /s &
pid=$!
wait_window "$title" >/dev/null || fail "no full-screen window"
shown=$SECONDS
sleep 0.5
import -window root "$work/shot0.png"
same_outside_notice "$work/shot0.png" "$work/render0.png" || fail "the first picture differs from sspack render"
ok "the first picture over the gradient is what sspack render shows"
# The second picture: not before the set seconds, and soon after them.
wait_shows "$work/shot1.png" "$work/render1.png" $((15 - (SECONDS - shown))) >/dev/null ||
  fail "the second picture did not appear"
changed=$((SECONDS - shown))
[ "$changed" -ge 2 ] || fail "the second picture appeared after $changed s, before the set 3 seconds"
ok "the next picture appears after the set seconds (seen after ${changed}s)"
# Files another run left there are not this run's to answer for.
[ -z "$(find "$tempdir" -maxdepth 1 -name 'SSIMG*' -newer "$work/started" 2>/dev/null)" ] ||
  fail "a picture file stayed in the temporary directory"
ok "no picture file stays behind"
eval "$(xdotool getmouselocation --shell)"
xdotool mousemove $((X + 5)) $((Y + 5))
sleep 0.5
kill -0 $pid 2>/dev/null || fail "a 5-pixel move ended the saver"
xdotool mousemove $((X + 6)) "$Y"
code=0
wait_exit $pid 20 || code=$?
[ "$code" -eq 0 ] || fail "a 6-pixel move: exit code $code"
ok "5 pixels keep it, 6 pixels end it"
for v in Seconds Stretch Loop Mute; do
  wine reg query "$key" /v "$v" 2>/dev/null | grep -q REG_DWORD || fail "the registry has no $v"
done
ok "the registry holds the four values"

wine "$work/show.scr" /s &
pid=$!
id=$(wait_window "$title") || fail "no full-screen window for the key test"
code=0
key_ends "$id" $pid a || code=$?
[ "$code" -eq 0 ] || fail "a key did not end the saver"
ok "a key ends it"

echo "--- configuration"
wine reg add "$key" /v Seconds /t REG_DWORD /d 12 /f >/dev/null
wine reg add "$key" /v Stretch /t REG_DWORD /d 7 /f >/dev/null
wine "$work/show.scr" /c &
pid=$!
id=$(wait_window "$title") || fail "no configuration dialog"
eval "$(xdotool getwindowgeometry --shell "$id")"
[ "$WIDTH" -ge 393 ] && [ "$WIDTH" -le 420 ] && [ "$HEIGHT" -ge 233 ] && [ "$HEIGHT" -le 290 ] ||
  fail "the dialog is ${WIDTH}x${HEIGHT}, not the 393x233 panel in a frame"
ok "the dialog is the 393x233 panel, titled with the package's title"
code=0
key_ends "$id" $pid Escape || code=$?
[ "$code" -eq 0 ] || fail "Escape did not close the dialog"
seconds=$(wine reg query "$key" /v Seconds | tr -d '\r' | awk '/REG_DWORD/ {print $3}')
stretch=$(wine reg query "$key" /v Stretch | tr -d '\r' | awk '/REG_DWORD/ {print $3}')
[ "$seconds" = "0xc" ] && [ "$stretch" = "0x1" ] || fail "closing wrote Seconds=$seconds Stretch=$stretch, expected 0xc and 0x1"
ok "the dialog showed the stored values and closing wrote them"

echo "--- preview"
# Wine draws no child window of another process, so the preview's pixels cannot be looked at on
# the screen here; what the dialog can see of it can.
wine "$sspack" build -o "$(win "$work/preview.scr")" --stub "$(win "$saver")" --title "$title" \
  "$(win "$work/p0.bmp")" "$(win "$work/p1.jpg")" >/dev/null
code=0
wine "$previewhost" "$(win "$work/preview.scr")" 3 | tr -d '\r' >"$work/preview.txt" || code=$?
cat "$work/preview.txt"
grep -q "^child yes visible 1 at 0 0 size 152 112 title $title\$" "$work/preview.txt" ||
  fail "the preview area does not hold the screen saver's window, titled with the package's title"
ok "the preview fills the 152x112 area"
[ "$code" -eq 0 ] || fail "the preview did not end with its window (host exit code $code)"
ok "the preview ends when its window goes away"
wine reg delete "$key" /f >/dev/null 2>&1
exit 0
