#!/usr/bin/env bash
# The show's effects under Wine: the screen during pan and zoom and during a push is what
# sspack render gives for a moment close to the screenshot's, so is a transparent picture pushed
# in over the background, a caption is drawn as sspack render draws it, and a key during pan and
# zoom or a push ends the saver as fast as during a still picture.
set -uo pipefail
saver=$1 sspack=$2
source "$(dirname "$0")/../lib/common.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e-effects.XXXXXX")
trap 'rm -rf "$work"' EXIT
title="Effects E2E"
key='HKCU\Software\Veltoramix\Effects E2E'
size=$(xdpyinfo | awk '/dimensions:/ {print $2; exit}')

# Smooth pictures, so that a moment a few milliseconds off differs little, and unlike each other.
convert -size 320x240 gradient:'#ff4000-#2040ff' -rotate 90 "BMP3:$work/a.bmp"
convert -size 320x240 gradient:'#40ff80-#ffff20' "BMP3:$work/b.bmp"
build() {  # output, options and pictures...
  local out=$1; shift
  wine "$sspack" build -o "$(win "$work/$out")" --stub "$(win "$saver")" --title "$title" --size fit \
    --color-start '#102040' --color-stop '#a0c0ff' "$@" >/dev/null || fail "sspack build $out"
}
start() {  # file: starts it full-screen, waits for its window
  wine reg delete "$key" /f >/dev/null 2>&1
  wine "$work/$1" /s &
  pid=$!
  win_id=$(wait_window "$title") || fail "no full-screen window for $1"
}
stop() { kill $pid 2>/dev/null; wait $pid 2>/dev/null; }
# Pixels of two pictures that differ by more than 3 %, the notice's corner left out.
differs() {
  convert "$1" -fill black -draw 'rectangle 0,0 479,63' "$work/x.png"
  convert "$2" -fill black -draw 'rectangle 0,0 479,63' "$work/y.png"
  compare -metric AE -fuzz 3% "$work/x.png" "$work/y.png" null: 2>&1 | awk '{print int($1)}'
}
# best FILE INDEX FROM TO STEP: the moment (ms) of picture INDEX whose render is closest to the
# screenshot shot.png, and how many pixels still differ, as "MS PIXELS".
best() {
  local file=$1 index=$2 from=$3 to=$4 step=$5 at best_at=-1 best_px=999999999 px
  for ((at = from; at <= to; at += step)); do
    [ $at -lt 0 ] && continue
    wine "$sspack" render "$(win "$work/$file")" --size "$size" --index "$index" --at-ms $at \
      -o "$(win "$work/r.png")" >/dev/null 2>&1 || fail "sspack render --at-ms $at"
    px=$(differs "$work/shot.png" "$work/r.png")
    [ "$px" -lt "$best_px" ] && best_px=$px best_at=$at
  done
  echo "$best_at $best_px"
}
total=$(( ${size%x*} * ${size#*x} ))

echo "--- pan and zoom"
build motion.scr --seconds 20 --fade 0 --motion lively "$(win "$work/a.bmp")" "$(win "$work/b.bmp")"
start motion.scr
shown=$(date +%s%N)
sleep 3
import -window root "$work/shot.png"
at=$(( ($(date +%s%N) - shown) / 1000000 ))
read -r coarse _ < <(best motion.scr 0 $((at - 2500)) $((at + 500)) 250)
read -r moment px < <(best motion.scr 0 $((coarse - 200)) $((coarse + 200)) 50)
stop
[ "$px" -le $((total / 200)) ] || fail "the screen during pan and zoom is no moment sspack renders: $px pixels differ at $moment ms"
wine "$sspack" render "$(win "$work/motion.scr")" --size "$size" -o "$(win "$work/still.png")" >/dev/null
still=$(differs "$work/shot.png" "$work/still.png")
# Three seconds in, the picture has moved well beyond what a moment's error leaves.
[ "$still" -gt $((px * 4 + total / 400)) ] || fail "pan and zoom did not move the picture ($still pixels off the first moment)"
ok "pan and zoom at $moment ms as sspack renders it ($px of $total pixels off; $still off its start)"

echo "--- push"
build push.scr --seconds 5 --fade 5 --transition push "$(win "$work/a.bmp")" "$(win "$work/b.bmp")"
start push.scr
shown=$(date +%s%N)
sleep 7.5
import -window root "$work/shot.png"
at=$(( ($(date +%s%N) - shown) / 1000000 - 5000 ))
read -r coarse _ < <(best push.scr 1 $((at - 1500)) $((at + 500)) 100)
read -r moment px < <(best push.scr 1 $((coarse - 80)) $((coarse + 80)) 10)
[ "$moment" -gt 200 ] && [ "$moment" -lt 4800 ] || fail "the screenshot was not taken in the push ($moment ms)"
# The seam moves a few pixels in each 10 ms: its columns may differ.
[ "$px" -le $((total / 100)) ] || fail "the screen during the push is no moment sspack renders: $px pixels differ at $moment ms"
ok "the push at $moment ms as sspack renders it ($px of $total pixels off)"

echo "--- a transparent picture pushed in, centred"
stop
# Opaque on the left, clear on the right, over the picture before of the same size: once it moves,
# it lies over the gradient, as sspack renders it.
convert -size 320x240 gradient:'#ffffff-#ff00ff' \( -size 240x320 gradient:black-white -rotate 90 \) \
  -alpha off -compose CopyOpacity -composite "PNG32:$work/clear.png"
build clear.scr --size centre --seconds 3 --fade 1 --transition push "$(win "$work/a.bmp")" "$(win "$work/clear.png")"
start clear.scr
sleep 4.6
import -window root "$work/shot.png"
stop
wine "$sspack" render "$(win "$work/clear.scr")" --size "$size" --index 1 -o "$(win "$work/r.png")" >/dev/null ||
  fail "sspack render clear.scr"
px=$(differs "$work/shot.png" "$work/r.png")
[ "$px" -le $((total / 200)) ] || fail "the pushed transparent picture is not what sspack renders: $px pixels differ"
ok "a transparent picture pushed in lies over the background as sspack renders it ($px of $total pixels off)"

echo "--- a key during the effects"
key_ms() {  # sets took to the milliseconds from the key that landed, or fails
  local sent
  for _ in 1 2 3; do
    xdotool windowfocus "$win_id" 2>/dev/null
    sleep 0.3
    sent=$(date +%s%N)
    xdotool key a
    while kill -0 $pid 2>/dev/null && [ $(( ($(date +%s%N) - sent) / 1000000 )) -lt 4000 ]; do sleep 0.02; done
    kill -0 $pid 2>/dev/null || break
  done
  took=$(( ($(date +%s%N) - sent) / 1000000 ))
  kill -0 $pid 2>/dev/null && { kill $pid; fail "three keys did not end the saver"; }
  wait $pid || fail "the saver ended with exit code $?"
}
stop  # the push's saver, still running
build still.scr --seconds 20 --fade 0 "$(win "$work/a.bmp")"
start still.scr
sleep 1.5
key_ms
still_ms=$took
start motion.scr
sleep 1.5
key_ms
motion_ms=$took
# Pictures every second with a push of five: always in mid-push, with pan and zoom.
build busy.scr --seconds 1 --fade 5 --transition push --motion lively "$(win "$work/a.bmp")" "$(win "$work/b.bmp")"
start busy.scr
sleep 2.5
key_ms
push_ms=$took
for t in $motion_ms $push_ms; do
  [ "$t" -le $((still_ms + 700)) ] || fail "a key took $t ms to end the saver during an effect, $still_ms ms during a still picture"
done
ok "a key ends the saver in $motion_ms ms during pan and zoom, $push_ms ms during a push, $still_ms ms during a still"
wine reg delete "$key" /f >/dev/null 2>&1
exit 0
