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
source "$(dirname "$0")/common.sh"
command -v Xephyr >/dev/null || { echo "skipped: no Xephyr"; exit 0; }
work=$(mktemp -d "${TMPDIR:-/tmp}/monitors-bench.XXXXXX")
trap 'stop_xephyr; rm -rf "$work"' EXIT
title="Monitors Bench"
key='HKCU\Software\Veltoramix\Monitors Bench'

noisy_photo "$work/a.jpg" 6000x4000 '#20c040-#c0c020'
noisy_photo "$work/b.jpg" 6000x4000 '#c03020-#3060c0'
noisy_photo "$work/c.jpg" 6000x4000 '#3060c0-#20c040'
wine "$sspack" build -o "$(win "$work/show.scr")" --stub "$(win "$saver")" --title "$title" \
  --seconds 1 --size fit "$(win "$work/a.jpg")" "$(win "$work/b.jpg")" "$(win "$work/c.jpg")" >/dev/null ||
  fail "sspack build"

base=0
for count in 1 2 3; do
  args=()
  for ((k = 0; k < count; ++k)); do args+=(-origin "$((k * 1920)),0" -screen 1920x1080); done
  start_xephyr "${args[@]}"
  wine reg delete "$key" /f >/dev/null 2>&1
  wine "$work/show.scr" /s &
  pid=$!
  wait_window "$title" >/dev/null || fail "no full-screen window on $count monitors"
  sleep 10
  peak=$(peak_mib "$work/show.scr")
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
