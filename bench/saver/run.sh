#!/usr/bin/env bash
# The real saver.scr under Wine on a 1920x1080 screen, beside its 640x480 case: for shows of a
# 640x480 JPEG and a 6, 24 or 64 MP JPEG, one second each, centred, fitted and stretched, the peak
# working set of the saver's process and how late each picture change comes after its second.
# Run through scripts/wine-run with WINE_RUN_SCREEN=1920x1080x24 (scripts/bench does):
#   run.sh saver.scr sspack.exe pixelwatch
set -uo pipefail
saver=$1 sspack=$2 pixelwatch=$3
source "$(dirname "$0")/../../tests/e2e/lib/common.sh"
source "$(dirname "$0")/common.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/saver-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

noisy_photo "$work/small.jpg" 640x480 '#c03020-#3060c0'
noisy_photo "$work/small2.jpg" 640x480 '#3060c0-#c03020'
noisy_photo "$work/p6.jpg" 3000x2000 '#20c040-#c0c020'
noisy_photo "$work/p24.jpg" 6000x4000 '#20c040-#c0c020'
noisy_photo "$work/p64.jpg" 9800x6530 '#20c040-#c0c020'

cx=960 cy=540 base=0
measure() {  # big-picture mode
  local big=$1 mode=$2 title="Saver Bench $1 $2"
  wine "$sspack" build -o "$(win "$work/show.scr")" --stub "$(win "$saver")" --title "$title" \
    --seconds 1 --size "$mode" "$(win "$work/small.jpg")" "$(win "$work/${big/#small/small2}.jpg")" >/dev/null ||
    fail "sspack build"
  wine "$work/show.scr" /s &
  local pid=$!
  wait_window "$title" >/dev/null || fail "no full-screen window"
  "$pixelwatch" $cx $cy 9 >"$work/changes.txt"
  local peak
  peak=$(peak_mib show.scr)
  xdotool key Escape
  wait_exit "$pid" 20 >/dev/null
  # Each change's interval after the one before, less the set second; the first line is the
  # colour already shown, the second the change into the big picture (whose interval is not
  # known: the watch starts after the first picture), then back, and so on.
  [ "$big" = small ] && base=$peak
  awk -v big="$big" -v mode="$mode" -v peak="$peak" -v base="$base" '
    # A change within 300 ms of the one before is the same change still being drawn.
    NR == 1 { next }
    n && $1 - t[n + 1] < 300 { next }
    { ++n; t[n + 1] = $1 }
    END {
      nb = 0; ns = 0; sb = 0; ss = 0; mb = 0
      for (i = 3; i in t; ++i) {
        late = t[i] - t[i - 1] - 1000
        if ((i % 2) == 0) { sb += late; nb++; if (late > mb) mb = late } else { ss += late; ns++ }
      }
      # Four 1920x1080 bitmaps of 32-bit pixels: the allowance over the 640x480 show.
      printf "saver %-5s %-7s peak working set %4d MiB (%+4d MiB over 640x480, allowed +31.6)  change late by: into it %6.1f ms (max %6.1f), back to 640x480 %6.1f ms\n",
        big, mode, peak, peak - base, nb ? sb / nb : -1, mb, ns ? ss / ns : -1
    }' "$work/changes.txt"
}

for mode in centre fit stretch; do
  for big in small p6 p24 p64; do
    measure $big $mode
  done
done
