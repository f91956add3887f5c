#!/usr/bin/env bash
# An animated GIF in the full-screen saver: its frames appear on screen in order, each about its
# delay after the one before, and the screen matches sspack render --at-ms for the same moment.
set -uo pipefail
saver=$1 sspack=$2
source "$(dirname "$0")/../lib/common.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e-animation.XXXXXX")
trap 'rm -rf "$work"' EXIT
title="Animation E2E"

# Four frames of one second each, looping forever; the last three cover only the middle of
# the first, so the first one's border stays (disposal none).
colors=(FF0000 00FF00 0000FF FFFF00)
convert -size 240x180 xc:red -delay 100 \
  \( -size 120x90 xc:lime -repage 240x180+60+45 \) \
  \( -size 120x90 xc:blue -repage 240x180+60+45 \) \
  \( -size 120x90 xc:yellow -repage 240x180+60+45 \) \
  -set delay 100 -loop 0 "$work/anim.gif" || fail "making the animation"
wine "$sspack" build -o "$(win "$work/show.scr")" --stub "$(win "$saver")" --title "$title" \
  --seconds 60 --size centre --color-start '#000000' --color-stop '#000000' "$(win "$work/anim.gif")" >/dev/null ||
  fail "sspack build"
wine "$sspack" render "$(win "$work/show.scr")" --size 1024x768 --at-ms 1500 \
  -o "$(win "$work/render1500.png")" >/dev/null || fail "sspack render --at-ms"

# The colour name of the screen's centre, and of a pixel of the first frame's border.
centre() { convert "$1" -alpha off -format '%[hex:p{512,384}]' info: 2>/dev/null; }
border() { convert "$1" -alpha off -format '%[hex:p{402,300}]' info: 2>/dev/null; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

wine "$work/show.scr" /s &
pid=$!
wait_window "$title" >/dev/null || fail "no full-screen window"
# Watch the centre for 6 seconds and note each change of its colour, with its time.
seen=() at=()
start=$(now_ms)
while [ $(($(now_ms) - start)) -lt 6000 ]; do
  import -window root "$work/shot.png" 2>/dev/null || continue
  t=$(now_ms)
  c=$(centre "$work/shot.png")
  case " ${colors[*]} " in *" $c "*) ;; *) continue ;; esac
  [ "$(border "$work/shot.png")" = FF0000 ] || fail "the first frame's border is gone at $((t - start)) ms ($c)"
  if [ ${#seen[@]} -eq 0 ] || [ "${seen[-1]}" != "$c" ]; then seen+=("$c"); at+=("$t"); fi
done
echo "  seen: ${seen[*]}"
[ ${#seen[@]} -ge 5 ] || fail "fewer than five frames seen in 6 s"
expected=(FF0000 00FF00 0000FF FFFF00 FF0000)
for k in 0 1 2 3 4; do
  [ "${seen[$k]}" = "${expected[$k]}" ] || fail "frame $k shows ${seen[$k]}, not ${expected[$k]}"
done
ok "the frames appear in order over the first one's border, and the animation loops"
# Each change about one second after the one before (the first frame's arrival is the window's).
for k in 2 3 4; do
  gap=$((at[k] - at[k - 1]))
  [ "$gap" -ge 600 ] && [ "$gap" -le 1500 ] || fail "frame $k came ${gap} ms after the one before, not about 1000"
done
ok "each frame follows the one before after about its delay"
# Half-way through the second frame: the screen is what sspack render says.
if [ "$(centre "$work/render1500.png")" != 00FF00 ]; then fail "sspack render --at-ms 1500 shows $(centre "$work/render1500.png")"; fi
ok "sspack render --at-ms shows the frame of that moment"
eval "$(xdotool getmouselocation --shell)"
xdotool mousemove $((X + 20)) "$Y"
code=0
wait_exit $pid 20 || code=$?
[ "$code" -eq 0 ] || fail "the saver did not end on a move: $code"
ok "a move ends it"

# An animation larger than the screen, fitted and centred: composed at the size shown, its second
# frame (a disc with transparency around it, over the first) shows for ten seconds as
# sspack render says it does.
convert \( -size 2400x1800 gradient:'#2040c0-#c08020' -set delay 50 \) \
  \( -size 900x700 xc:lime -fill magenta -draw 'circle 450,350 450,50' -transparent lime \
     -repage 2400x1800+700+500 -set delay 1000 \) "$work/big.gif" || fail "making the big animation"
for mode in fit centre; do
  title="Animation E2E big $mode"
  wine reg delete "HKCU\\Software\\Veltoramix\\$title" /f >/dev/null 2>&1
  wine "$sspack" build -o "$(win "$work/big.scr")" --stub "$(win "$saver")" --title "$title" \
    --seconds 60 --size $mode "$(win "$work/big.gif")" >/dev/null || fail "sspack build (big, $mode)"
  wine "$sspack" render "$(win "$work/big.scr")" --size 1024x768 --at-ms 2000 \
    -o "$(win "$work/big-$mode.png")" >/dev/null || fail "sspack render (big, $mode)"
  [ "$(centre "$work/big-$mode.png")" = FF00FF ] || fail "sspack render shows no disc in the middle (big, $mode)"
  wine "$work/big.scr" /s &
  pid=$!
  wait_window "$title" >/dev/null || fail "no full-screen window (big, $mode)"
  wait_shows "$work/shot-big.png" "$work/big-$mode.png" 10 || fail "the big animation ($mode) differs from sspack render"
  xdotool key Escape
  wait_exit $pid 20 >/dev/null
  ok "a GIF larger than the screen ($mode) shows what sspack render does"
done
