#!/usr/bin/env bash
# The show under Wine: a cross-fade is seen as frames between two pictures, a key in mid-fade
# ends the saver at once, and a shuffled show brings every picture once in each round.
set -uo pipefail
saver=$1 sspack=$2
source "$(dirname "$0")/../lib/common.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e-show.XXXXXX")
trap 'rm -rf "$work"' EXIT
title="Show E2E"
key='HKCU\Software\Veltoramix\Show E2E'

for c in red:ff0000 lime:00ff00 blue:0000ff; do
  convert -size 64x48 "xc:#${c#*:}" "BMP3:$work/${c%%:*}.bmp"
done
build() {  # output, options and pictures...
  local out=$1; shift
  wine "$sspack" build -o "$(win "$work/$out")" --stub "$(win "$saver")" --title "$title" --stretch "$@" \
    >/dev/null || fail "sspack build $out"
}
# The centre pixel of the screen as "R G B", 0..255 each.
centre() {
  import -window root -crop 1x1+512+384 -depth 8 txt:- 2>/dev/null |
    sed -n 's/.*(\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \3/p' | head -n 1 | awk '{printf "%d %d %d\n", $1, $2, $3}'
}
colour_name() {  # R G B -> red, lime, blue or mixed
  case "$1 $2 $3" in
    "255 0 0") echo red ;; "0 255 0") echo lime ;; "0 0 255") echo blue ;; *) echo mixed ;;
  esac
}
start() {  # file: starts it full-screen, waits for its window
  wine reg delete "$key" /f >/dev/null 2>&1
  wine "$work/$1" /s &
  pid=$!
  win_id=$(wait_window "$title") || fail "no full-screen window for $1"
}

echo "--- cross-fade"
build fade.scr --seconds 4 --fade 2 "$(win "$work/red.bmp")" "$(win "$work/blue.bmp")"
start fade.scr
# Samples from the first red on until blue, then what lay between the two.
samples=() deadline=$((SECONDS + 20)) name=""
while [ $SECONDS -lt $deadline ]; do
  r="" && read -r r g b < <(centre)
  [ -n "$r" ] || continue  # a screenshot that failed
  name=$(colour_name "$r" "$g" "$b")
  [ ${#samples[@]} -gt 0 ] || [ "$name" = red ] || continue
  samples+=("$r,$g,$b")
  [ "$name" = blue ] && break
done
[ "$name" = blue ] || fail "the fade did not end on blue (last seen ${samples[*]: -1})"
between=()
for s in "${samples[@]}"; do
  IFS=, read -r r g b <<<"$s"
  [ "$(colour_name "$r" "$g" "$b")" = mixed ] || continue
  # Red going down while blue comes up, nothing else.
  [ "$r" -gt 0 ] && [ "$r" -lt 255 ] && [ "$b" -gt 0 ] && [ "$b" -lt 255 ] && [ "$g" -le 2 ] &&
    [ $((r + b)) -ge 250 ] && [ $((r + b)) -le 260 ] || fail "a frame of the fade is $r $g $b, not between red and blue"
  between+=("$r,$b")
done
[ ${#between[@]} -ge 3 ] || fail "only ${#between[@]} frames between red and blue were seen: ${samples[*]}"
ok "red fades into blue through ${#between[@]} frames seen (red,blue: ${between[*]:0:4} ...) and ends on blue"
kill $pid 2>/dev/null; wait $pid 2>/dev/null

echo "--- a key in mid-fade"
# How long a key takes to end the saver, from the key to the end of the process (most of it is
# the close and Wine's own exit, so a saver without a fade is timed alike for comparison).
key_ms() {  # sets took to the milliseconds from the key that landed, or fails
  local sent
  for _ in 1 2 3; do
    # A key can come before Wine has given the window the focus: then it is sent again.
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
build cut.scr --seconds 1 --fade 0 "$(win "$work/red.bmp")" "$(win "$work/blue.bmp")"
start cut.scr
sleep 1.5
key_ms
cut_ms=$took
# Pictures every second with a fade of five: always in mid-fade.
build slow.scr --seconds 1 --fade 5 "$(win "$work/red.bmp")" "$(win "$work/blue.bmp")"
start slow.scr
mid="" deadline=$((SECONDS + 15))
while [ $SECONDS -lt $deadline ]; do
  r="" && read -r r g b < <(centre)
  [ -n "$r" ] || continue
  # Between red and blue, not the black of a window that has not painted yet.
  if [ "$(colour_name "$r" "$g" "$b")" = mixed ] && [ $((r + b)) -ge 250 ]; then mid="$r $g $b"; break; fi
done
[ -n "$mid" ] || fail "the slow fade never began"
key_ms
fade_ms=$took
[ "$fade_ms" -le $((cut_ms + 700)) ] ||
  fail "a key in mid-fade took $fade_ms ms to end the saver, one without a fade $cut_ms ms"
ok "a key in mid-fade (at $mid) ends the saver in $fade_ms ms, as one without a fade ($cut_ms ms)"

echo "--- shuffle"
build shuffle.scr --seconds 2 --fade 0 --shuffle "$(win "$work/red.bmp")" "$(win "$work/lime.bmp")" \
  "$(win "$work/blue.bmp")"
start shuffle.scr
order=() deadline=$((SECONDS + 40))
while [ $SECONDS -lt $deadline ] && [ ${#order[@]} -lt 6 ]; do
  r="" && read -r r g b < <(centre)
  [ -n "$r" ] || continue  # a screenshot that failed
  name=$(colour_name "$r" "$g" "$b")
  # Before its first paint the window may show nothing yet.
  [ ${#order[@]} -gt 0 ] || [ "$name" != mixed ] || continue
  [ "$name" = mixed ] && fail "a shuffled show without a fade showed $r $g $b"
  [ ${#order[@]} -gt 0 ] && [ "${order[-1]}" = "$name" ] || order+=("$name")
done
kill $pid 2>/dev/null; wait $pid 2>/dev/null
[ ${#order[@]} -ge 6 ] || fail "only ${#order[@]} pictures were seen: ${order[*]}"
for round in 0 3; do
  sorted=$(printf '%s\n' "${order[@]:$round:3}" | sort | tr '\n' ' ')
  [ "$sorted" = "blue lime red " ] || fail "a round showed ${order[*]:$round:3}, not each picture once"
done
ok "two shuffled rounds each showed every picture once: ${order[*]:0:6}"
wine reg delete "$key" /f >/dev/null 2>&1
exit 0
