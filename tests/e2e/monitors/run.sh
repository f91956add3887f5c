#!/usr/bin/env bash
# The full-screen saver on several monitors: under Xephyr with Xinerama (on the display wine-run
# gives), each screen a monitor to Wine. Two and three monitors of different sizes, one left of
# and one above the primary: the desktop, painted a colour no picture holds, shows on no
# monitor; each monitor shows what sspack render gives for that layout, the pictures change on
# all of them together, and input on a monitor other than the primary ends the saver.
set -uo pipefail
saver=$1 sspack=$2 desktop_tool=$3
source "$(dirname "$0")/../lib/common.sh"
command -v Xephyr >/dev/null || { echo "skipped: no Xephyr"; exit 0; }
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e-monitors.XXXXXX")
# Xephyr and the desktop window shown on it.
stop_monitors() {
  if [ -n "$desktop_pid" ]; then
    kill "$desktop_pid" 2>/dev/null
    wait "$desktop_pid" 2>/dev/null
    desktop_pid=""
  fi
  stop_xephyr
}
trap 'stop_monitors; rm -rf "$work"' EXIT
title="Monitors E2E"
key='HKCU\Software\Veltoramix\Monitors E2E'
desktop='#ff00ff'
desktop_pid=""

# Pictures and a background without the desktop's colour.
convert -size 300x200 gradient:'#ff4000-#40ff00' "$work/p0.bmp"
convert -size 160x240 gradient:'#0040ff-#ffff00' "$work/p1.bmp"
convert -size 90x60 xc:'#20a0a0' "$work/p2.bmp"
wine "$sspack" build -o "$(win "$work/show.scr")" --stub "$(win "$saver")" --title "$title" \
  --seconds 3 --color-start '#102040' --color-stop '#a0c0ff' \
  "$(win "$work/p0.bmp")" "$(win "$work/p1.bmp")" "$(win "$work/p2.bmp")" >/dev/null ||
  fail "sspack build"

# start_monitors ORIGIN_AND_SCREEN...: a Xephyr whose screens lie at the given origins (the first
# one is Wine's primary), as the display of everything that follows, with the desktop on it.
start_monitors() {
  start_xephyr "$@"
  # The desktop: another program's window over every monitor (Wine paints the X root black).
  wine "$desktop_tool" ff00ff >"$work/monitors.txt" &
  desktop_pid=$!
  wait_window "E2E Desktop" >/dev/null || fail "no desktop window"
  sleep 0.5
  local size
  size=$(xdpyinfo | awk '/dimensions:/ {print $2; exit}')
  import -window root "$work/empty.png"
  [ "$(desktop_pixels_on "$work/empty.png" "$size+0+0")" != "0" ] || fail "the desktop colour is not on the screen"
  tr -d '\r' <"$work/monitors.txt"
}

# Pixels of monitor GEOMETRY (WxH+X+Y on the X root) that differ between the screenshot and the
# rendering, the notice's corner left out on the primary.
differs_on() {  # shot, render, geometry, primary?
  local a=$work/a.png b=$work/b.png blank=""
  [ "$4" = primary ] && blank="-fill black -draw 'rectangle 0,0 479,63'"
  eval convert "$1" -crop "$3" +repage $blank "$a"
  eval convert "$2" -crop "$3" +repage $blank "$b"
  compare -metric AE "$a" "$b" null: 2>&1
}
desktop_pixels_on() {  # shot, geometry
  convert "$1" -crop "$2" +repage -fill black +opaque "$desktop" -fill white -opaque "$desktop" \
    -format '%[fx:round(mean*w*h)]' info:
}

# check_layout NAME WINDOWS_MONITORS X_GEOMETRIES: the saver on the running Xephyr.
# WINDOWS_MONITORS is the layout as Windows sees it (for sspack render), X_GEOMETRIES the same
# monitors on the X root, primary first, in the order the saver lays them out.
check_layout() {
  local name=$1 monitors=$2
  shift 2
  local geometries=("$@")
  for index in 0 1; do
    wine "$sspack" render "$(win "$work/show.scr")" --monitors "$monitors" --index $index \
      -o "$(win "$work/render$index.png")" || fail "$name: sspack render --monitors $monitors"
  done
  # The pointer rests on the second monitor, 20 pixels into it.
  local second=${geometries[1]}
  local sx=${second#*+} sy
  sy=${sx#*+}
  sx=${sx%%+*}
  xdotool mousemove $((sx + 20)) $((sy + 20))
  # The package's settings, not what an earlier run stored.
  wine reg delete "$key" /f >/dev/null 2>&1
  wine "$work/show.scr" /s &
  pid=$!
  wait_window "$title" >/dev/null || fail "$name: no full-screen window"
  sleep 1
  import -window root "$work/shot.png"
  local k=0 what
  for g in "${geometries[@]}"; do
    what=other
    [ $k -eq 0 ] && what=primary
    local seen
    seen=$(desktop_pixels_on "$work/shot.png" "$g")
    [ "$seen" = "0" ] || fail "$name: monitor $k ($g) shows $seen pixels of the desktop"
    local diff
    diff=$(differs_on "$work/shot.png" "$work/render0.png" "$g" $what)
    [ "$diff" = "0" ] || fail "$name: monitor $k ($g): $diff pixels differ from sspack render"
    k=$((k + 1))
  done
  ok "$name: every monitor covered, each as sspack render shows it"
  # The next pictures, on every monitor in the same screenshot.
  local changed="" started=$SECONDS
  while [ $((SECONDS - started)) -lt 15 ]; do
    import -window root "$work/shot1.png"
    local all=yes k=0
    for g in "${geometries[@]}"; do
      what=other
      [ $k -eq 0 ] && what=primary
      [ "$(differs_on "$work/shot1.png" "$work/render1.png" "$g" $what)" = "0" ] || { all=no; break; }
      k=$((k + 1))
    done
    [ $all = yes ] && { changed=yes; break; }
    sleep 0.3
  done
  [ -n "$changed" ] || fail "$name: the next pictures did not appear on all monitors together"
  ok "$name: the pictures change together"
}

echo "--- two monitors, the second left of the primary"
# Xephyr's screen 0 is Wine's primary; placed at 640 on the X root, the other one is at -640 for
# Windows.
start_monitors -origin 640,0 -screen 800x600 -origin 0,0 -screen 640x480
check_layout "two" "800x600+0+0,640x480-640+0" 800x600+640+0 640x480+0+0
eval "$(xdotool getmouselocation --shell)"
xdotool mousemove $((X + 5)) $((Y + 5))
sleep 0.5
kill -0 $pid 2>/dev/null || fail "two: a 5-pixel move on the second monitor ended the saver"
xdotool mousemove $((X + 6)) "$Y"
code=0
wait_exit $pid 20 || code=$?
[ "$code" -eq 0 ] || fail "two: a 6-pixel move on the second monitor: exit code $code"
ok "two: on the second monitor 5 pixels keep it, 6 pixels end it"
stop_monitors

echo "--- three monitors, one above the primary"
start_monitors -origin 200,360 -screen 640x480 -origin 0,0 -screen 800x360 -origin 840,360 -screen 480x320
check_layout "three" "640x480+0+0,800x360-200-360,480x320+640+0" \
  640x480+200+360 800x360+0+0 480x320+840+360
xdotool click 1
code=0
wait_exit $pid 20 || code=$?
[ "$code" -eq 0 ] || fail "three: a click on the second monitor: exit code $code"
ok "three: a click on the second monitor ends it"
stop_monitors

echo "--- two monitors, each with its own picture's caption, pushed in"
wine "$sspack" build -o "$(win "$work/show.scr")" --stub "$(win "$saver")" --title "$title" \
  --seconds 3 --color-start '#102040' --color-stop '#a0c0ff' --transition push --fade 0.5 \
  --caption "p0.bmp=The first picture, on the primary" --caption "p1.bmp=Das zweite Bild, etwas breiter" \
  --caption "p2.bmp=A third one with a caption long enough to wrap onto a second line and then end with an ellipsis" \
  "$(win "$work/p0.bmp")" "$(win "$work/p1.bmp")" "$(win "$work/p2.bmp")" >/dev/null ||
  fail "sspack build with captions"
start_monitors -origin 640,0 -screen 800x600 -origin 0,0 -screen 640x480
check_layout "two, captioned" "800x600+0+0,640x480-640+0" 800x600+640+0 640x480+0+0
kill $pid 2>/dev/null
wait $pid 2>/dev/null
stop_monitors
wine reg delete "$key" /f >/dev/null 2>&1
exit 0
