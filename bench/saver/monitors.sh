#!/usr/bin/env bash
# The real saver.scr under Wine over one, two and three 1920x1080 monitors (Xephyr with
# Xinerama on the display wine-run gives): 24 MP photos fitted, a change a second, and the peak
# working set of the saver's process after ten changes, beside one monitor. The allowance per
# monitor added is four 1920x1080 bitmaps of 32-bit pixels (31.6 MiB).
# Run through scripts/wine-run with a prefix of its own (scripts/bench does):
#   monitors.sh saver.scr sspack.exe
set -uo pipefail
saver=$1 sspack=$2
source "$(dirname "$0")/../../tests/e2e/lib/common.sh"
command -v Xephyr >/dev/null || { echo "skipped: no Xephyr"; exit 0; }
work=$(mktemp -d "${TMPDIR:-/tmp}/monitors-bench.XXXXXX")
host_display=$DISPLAY
xephyr_pid=""
stop_xephyr() {
  if [ -n "$xephyr_pid" ]; then
    timeout 20 wineserver -w 2>/dev/null
    kill "$xephyr_pid" 2>/dev/null
    wait "$xephyr_pid" 2>/dev/null
    xephyr_pid=""
  fi
  export DISPLAY=$host_display
}
trap 'stop_xephyr; rm -rf "$work"' EXIT
title="Monitors Bench"
key='HKCU\Software\Veltoramix\Monitors Bench'

convert -size 6000x4000 gradient:'#20c040-#c0c020' -attenuate 0.4 +noise Uniform -quality 90 "$work/a.jpg"
convert -size 6000x4000 gradient:'#c03020-#3060c0' -attenuate 0.4 +noise Uniform -quality 90 "$work/b.jpg"
convert -size 6000x4000 gradient:'#3060c0-#20c040' -attenuate 0.4 +noise Uniform -quality 90 "$work/c.jpg"
wine "$sspack" build -o "$(win "$work/show.scr")" --stub "$(win "$saver")" --title "$title" \
  --seconds 1 --size fit "$(win "$work/a.jpg")" "$(win "$work/b.jpg")" "$(win "$work/c.jpg")" >/dev/null ||
  fail "sspack build"

base=0
for count in 1 2 3; do
  args=()
  for ((k = 0; k < count; ++k)); do args+=(-origin "$((k * 1920)),0" -screen 1920x1080); done
  exec 4>"$work/displayfd"
  DISPLAY=$host_display Xephyr -displayfd 4 +xinerama "${args[@]}" -nolisten tcp >/dev/null 2>&1 &
  xephyr_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/displayfd" ] && break
    sleep 0.05
  done
  exec 4>&-
  export DISPLAY=":$(tr -dc '0-9' <"$work/displayfd")"
  : >"$work/displayfd"
  wine reg delete "$key" /f >/dev/null 2>&1
  wine "$work/show.scr" /s &
  pid=$!
  wait_window "$title" >/dev/null || fail "no full-screen window on $count monitors"
  sleep 10
  peak=0
  for p in $(pgrep -f 'show.scr'); do
    v=$(awk '/VmHWM/ {print int($2 / 1024)}' "/proc/$p/status" 2>/dev/null)
    [ -n "$v" ] && [ "$v" -gt "$peak" ] && peak=$v
  done
  xdotool key Escape
  wait_exit "$pid" 20 >/dev/null
  [ "$count" -eq 1 ] && base=$peak
  extra=$((count - 1))
  awk -v n="$count" -v peak="$peak" -v base="$base" -v extra="$extra" 'BEGIN {
    per = extra ? (peak - base) / extra : 0
    printf "saver on %d monitor(s) 1920x1080, 24 MP fitted: peak working set %4d MiB (%+4d MiB over one monitor, %5.1f MiB per monitor added, allowed 31.6)\n",
      n, peak, peak - base, per }'
  stop_xephyr
done
wine reg delete "$key" /f >/dev/null 2>&1
exit 0
