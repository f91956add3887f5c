#!/usr/bin/env bash
# The real saver.scr under Wine at 1920x1080 during each effect: frames presented per second
# (changes of a row of the screen over pictures of sharp noise, which any movement changes), the
# frames later than one and a half times the frame timer's interval, and the saver's CPU time
# per second of the run; with motion off, the CPU between changes of a still picture.
# Run through scripts/wine-run (scripts/bench does):
#   effects.sh saver.scr sspack.exe pixelwatch
set -uo pipefail
saver=$1 sspack=$2 pixelwatch=$3
source "$(dirname "$0")/../../tests/e2e/lib/common.sh"
source "$(dirname "$0")/common.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/effects-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
title="Effects Bench"
key='HKCU\Software\Veltoramix\Effects Bench'
convert -size 1920x1080 xc:'#808080' -attenuate 2 +noise Uniform "BMP3:$work/a.bmp"
convert -size 1920x1080 xc:'#4060a0' -attenuate 2 +noise Uniform "BMP3:$work/b.bmp"

# cpu_ticks PID: user and system time of the process in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
ticks=$(getconf CLK_TCK)

# measure NAME SECONDS SETTLE build-options...: one show, watched for SECONDS after SETTLE.
measure() {
  local name=$1 seconds=$2 settle=$3
  shift 3
  wine "$sspack" build -o "$(win "$work/show.scr")" --stub "$(win "$saver")" --title "$title" --size fit \
    "$@" "$(win "$work/a.bmp")" "$(win "$work/b.bmp")" >/dev/null || fail "sspack build $name"
  wine reg delete "$key" /f >/dev/null 2>&1
  wine "$work/show.scr" /s &
  local pid=$!
  wait_window "$title" >/dev/null || fail "no full-screen window for $name"
  sleep "$settle"
  local saver_pid
  saver_pid=$(pgrep -f "$work/show.scr" | tail -n 1)
  local before after
  before=$(cpu_ticks "$saver_pid")
  "$pixelwatch" 0 540 "$seconds" 1920 >"$work/changes.txt"
  after=$(cpu_ticks "$saver_pid")
  xdotool key Escape
  wait_exit "$pid" 20 >/dev/null
  awk -v name="$name" -v s="$seconds" -v cpu=$((after - before)) -v hz="$ticks" 'NR > 1 {
      if (last != "") { gap = $1 - last; if (gap > 17 * 1.5) late++ }
      last = $1; n++ }
    END {
      printf "%-28s %6.1f frames/s  %3d of %4d frames late (over 25.5 ms)  CPU %5.1f %% of a core\n",
        name, n / s, late, n, 100 * cpu / hz / s }' "$work/changes.txt"
}

echo "1920x1080, two 1920x1080 pictures of noise fitted; frame timer 17 ms (60 a second); load: $(cut -d' ' -f1-3 /proc/loadavg)"
# A change every two seconds with a two-second transition: always in one.
for t in fade push slide wipe zoom; do
  measure "transition $t" 6 2.5 --seconds 2 --fade 2 --transition $t
done
measure "pan and zoom (lively)" 6 1.5 --seconds 30 --fade 0 --motion lively
measure "pan and zoom (gentle)" 6 1.5 --seconds 30 --fade 0 --motion gentle
measure "pan and zoom with push" 6 2.5 --seconds 2 --fade 2 --transition push --motion lively
measure "still, motion off" 6 3 --seconds 30 --fade 1
wine reg delete "$key" /f >/dev/null 2>&1
exit 0
