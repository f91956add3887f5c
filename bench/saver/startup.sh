#!/usr/bin/env bash
# How soon the saver's first picture is on the screen after its start, against a bare window that
# paints the screen (bare_window.exe), both under Wine: the milliseconds from the command to the
# pixel at the screen's middle, for a package of one 640x480 picture and for one whose first
# picture comes before 240 MB of others. The ways are taken by turns over RUNS rounds (default
# 9) and their medians compared.
# Run through scripts/wine-run with WINE_RUN_SCREEN=1920x1080x24 (scripts/bench does):
#   startup.sh saver.scr bare_window.exe sspack paintwatch [RUNS]
set -uo pipefail
saver=$1 bare=$2 sspack=$3 paintwatch=$4 runs=${5:-9}
source "$(dirname "$0")/../../tests/e2e/lib/common.sh"
source "$(dirname "$0")/common.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/saver-startup.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The colour the bare window paints, as the first picture's.
colour=2080c0
convert -size 640x480 "xc:#$colour" -quality 95 "$work/first.jpg"
noisy_photo "$work/big.jpg" 9800x6530 '#20c040-#c0c020'
# The same big photo many times over: the package's size, not its pictures, is what weighs here.
big=()
for ((i = 0; i < (240 << 20) / $(stat -c %s "$work/big.jpg"); i++)); do big+=("$work/big.jpg"); done
"$sspack" build -o "$work/small.scr" --stub "$saver" --title "Saver Startup" --size centre --fade 0 \
  "$work/first.jpg" >/dev/null || fail "sspack build"
"$sspack" build -o "$work/large.scr" --stub "$saver" --title "Saver Startup" --size centre --fade 0 \
  "$work/first.jpg" "${big[@]}" >/dev/null || fail "sspack build"
wine reg delete "HKCU\\Software\\Veltoramix\\Saver Startup" /f >/dev/null 2>&1
# A copy of its own, so that the processes a run started are told by their path alone.
cp "$bare" "$work/bare.exe"
bare=$work/bare.exe
# One wineserver for the whole run, as on a desktop where Windows is up already.
wineserver -p 2>/dev/null
# Closes what time_one started: a key ends the saver; what is left after it is ended.
close_started() {  # program
  xdotool key Escape
  local deadline=$((SECONDS + 5)) p
  while pgrep -f "$1" >/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
  for p in $(pgrep -f "$1"); do kill "$p" 2>/dev/null; done
  while pgrep -f "$1" >/dev/null; do sleep 0.1; done
}

time_one() {  # program [args]: milliseconds to the colour in the middle, then the program closed
  local ms
  ms=$("$paintwatch" 960 540 $colour 30 wine "$@")
  sleep 0.3
  close_started "$1"
  echo "$ms"
}

# A first round not counted: Wine's own files are then in the cache for both.
time_one "$bare" >/dev/null
time_one "$work/small.scr" /s >/dev/null
declare -A ms
for ((r = 0; r < runs; r++)); do
  ms[bare]+=" $(time_one "$bare")"
  ms[small]+=" $(time_one "$work/small.scr" /s)"
  ms[large]+=" $(time_one "$work/large.scr" /s)"
done
median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
b=$(echo "${ms[bare]}" | median)
printf "bare window painted          %7.1f ms (median of %d:%s)\n" "$b" "$runs" "${ms[bare]}"
for k in small large; do
  m=$(echo "${ms[$k]}" | median)
  printf "saver first picture, %-7s %7.1f ms (median of %d:%s)  ratio saver / bare = %.2f\n" \
    "$k" "$m" "$runs" "${ms[$k]}" "$(awk -v a="$m" -v b="$b" 'BEGIN { print a / b }')"
done
