#!/usr/bin/env bash
# Pieces far larger than any real one, under Wine: a WMF of 671 MiB (and one at the 16 MiB
# limit), a texture at the picture
# size limit (8192x8192, interlaced, 16 bits a channel) and a GIF whose comment is 40 million
# one-byte sub-blocks. Each package shows its first window as soon as a good package does, peaks
# within 300 MiB of the good package's working set, shows its good picture and ends at a key;
# sspack build refuses the WMF with one line. The big files are made here, never checked in.
set -uo pipefail
saver=$1 sspack=$2
source "$(dirname "$0")/../lib/common.sh"
source "$(dirname "$0")/../../../bench/saver/common.sh"  # peak_mib
pieces="python3 $(dirname "$0")/pieces.py"
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e-bigpieces.XXXXXX")
trap 'rm -rf "$work"' EXIT
title="Big Pieces E2E"
key='HKCU\Software\Veltoramix\Big Pieces E2E'

convert -size 64x48 xc:#ff0000 "BMP3:$work/red.bmp"
convert -size 32x32 gradient:white-gray "$work/small.png"
convert -size 4x4 xc:#00ff00 "$work/small.gif"
$pieces wmf "$work/small.wmf" 3 100
build() {  # output, options and pictures...
  local out=$1; shift
  wine "$sspack" build -o "$(win "$work/$out")" --stub "$(win "$saver")" --title "$title" --size centre \
    --seconds 30 --fade 0 --color-start '#000000' --color-stop '#000000' "$@" >/dev/null || fail "sspack build $out"
}
# The pixel X, Y of the screen (its centre by default) as "R G B".
centre() {
  import -window root -crop "1x1+${1:-512}+${2:-384}" -depth 8 txt:- 2>/dev/null |
    sed -n 's/.*(\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \3/p' | head -n 1 | awk '{printf "%d %d %d\n", $1, $2, $3}'
}
# run FILE SHOWS [CORNER]: the saver full-screen until a key ends it; sets window_ms (from its
# start to its window) and peak (MiB), and fails unless the centre pixel comes to match SHOWS (a
# pattern of "R G B"), and the top right the background CORNER.
run() {
  wine reg delete "$key" /f >/dev/null 2>&1
  local start pid id
  start=$(date +%s%N)
  wine "$work/$1" /s &
  pid=$!
  id=$(wait_window "$title" 60) || fail "no full-screen window for $1"
  window_ms=$(( ($(date +%s%N) - start) / 1000000 ))
  local deadline=$((SECONDS + 10)) seen=""
  while [ $SECONDS -lt $deadline ]; do
    seen=$(centre)
    [[ $seen =~ ^($2)$ ]] && break
    sleep 0.2
  done
  [[ $seen =~ ^($2)$ ]] || fail "$1 shows $seen at the centre, not $2"
  if [ -n "${3:-}" ]; then
    deadline=$((SECONDS + 20))
    while [ $SECONDS -lt $deadline ]; do
      seen=$(centre 1000 4)
      [[ $seen =~ ^($3)$ ]] && break
      sleep 0.2
    done
    [[ $seen =~ ^($3)$ ]] || fail "$1 shows $seen at the top right, not $3"
  fi
  peak=$(peak_mib "$work/$1")
  key_ends "$id" "$pid" a || fail "a key did not end $1 (exit $?)"
}
# within_good NAME: this run against the good package's.
within_good() {
  echo "  $1: window after $window_ms ms (good package $good_ms), peak $peak MiB (good package $good_peak)"
  [ "$window_ms" -le $((good_ms * 3 / 2 + 1000)) ] || fail "$1: the window came $window_ms ms after the start"
  [ "$peak" -le $((good_peak + 300)) ] || fail "$1: peak working set $peak MiB"
}

echo "--- a good package"
build good.scr --texture "$(win "$work/small.png")" "$(win "$work/small.wmf")" "$(win "$work/red.bmp")"
run good.scr ".*" "2[0-9][0-9] 2[0-9][0-9] 2[0-9][0-9]"
good_ms=$window_ms good_peak=$peak
ok "window after $good_ms ms, peak $good_peak MiB"

echo "--- a WMF of 671 MiB"
$pieces wmf "$work/big.wmf" 11000 16000
$pieces swap "$work/good.scr" "$work/wmf.scr" 0 "$work/big.wmf"
run wmf.scr "255 0 0"
within_good "big WMF"
ok "passed over: the next picture shows in time and within bounded memory"
out=$(wine "$sspack" build -o "$(win "$work/refused.scr")" --stub "$(win "$saver")" --title "$title" \
  "$(win "$work/big.wmf")" "$(win "$work/red.bmp")" 2>&1)
rc=$?
[ $rc -eq 1 ] || fail "sspack build with the big WMF: exit $rc ($out)"
[ "$(printf '%s\n' "$out" | tr -d '\r' | grep -c .)" -eq 1 ] || fail "sspack build said more than one line: $out"
case "$out" in *"larger than 16 MiB"*) ;; *) fail "sspack build: $out" ;; esac
[ ! -e "$work/refused.scr" ] || fail "sspack build left a package"
ok "sspack build refuses it: $(printf '%s' "$out" | tr -d '\r')"
rm -f "$work/big.wmf" "$work/wmf.scr"
# Just within the limit (16 MiB: 262 polygons of 16000 points), it is played or given up at its
# deadline, within bounded memory either way.
$pieces wmf "$work/limit.wmf" 262 16000
[ "$(stat -c %s "$work/limit.wmf")" -le $((16 << 20)) ] || fail "the WMF at the limit is larger than 16 MiB"
$pieces swap "$work/good.scr" "$work/limitwmf.scr" 0 "$work/limit.wmf"
run limitwmf.scr ".*"
within_good "WMF at the limit"
ok "in time and within bounded memory"

echo "--- a texture at the size limit"
convert -size 8192x8192 gradient:white-blue -depth 16 -interlace PNG PNG48:"$work/limit.png"
build texture.scr --texture "$(win "$work/limit.png")" "$(win "$work/red.bmp")"
# The texture's top rows are white: it comes in over the gradient.
run texture.scr "255 0 0" "25[0-5] 25[0-5] 255"
within_good "limit texture"
ok "in time and within bounded memory"

echo "--- a GIF whose comment is 40 M one-byte sub-blocks"
$pieces subblock-gif "$work/sub.gif" "$work/small.gif" 40000000
build gifgood.scr "$(win "$work/small.gif")" "$(win "$work/red.bmp")"
$pieces swap "$work/gifgood.scr" "$work/gif.scr" 0 "$work/sub.gif"
# Shown, or passed over for the next.
run gif.scr "0 255 0|255 0 0"
within_good "sub-block GIF"
ok "in time and within bounded memory"
