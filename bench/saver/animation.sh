#!/usr/bin/env bash
# The CPU an animated GIF costs the real saver.scr under Wine at 1920x1080: a 1920x1080 GIF of
# twenty frames that each change every pixel (a smooth picture whose colours turn round), five
# hundredths of a second each, played centred and fitted; beside a bare program that presents
# frames of the screen's size at the same rate with the same call (bare_window.exe --frames 20).
# For each, over the same seconds: frames presented per second (changes of a row of the screen)
# and the process's CPU time per second, in % of one core; then the saver's CPU over the bare
# program's (target: at most 2), and the saver's peak working set; with BASE_SAVER set, the stub
# it names beside this one.
# Run through scripts/wine-run with WINE_RUN_SCREEN=1920x1080x24 (scripts/bench does):
#   animation.sh saver.scr sspack.exe bare_window.exe pixelwatch [SECONDS, 20 unless given]
set -uo pipefail
saver=$1 sspack=$2 bare=$3 pixelwatch=$4 seconds=${5:-20}
source "$(dirname "$0")/../../tests/e2e/lib/common.sh"
source "$(dirname "$0")/common.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/animation-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
title="Animation Bench"
key='HKCU\Software\Veltoramix\Animation Bench'
fps=20

# A smooth picture (a plasma, softened), its hue turned a twentieth of the way round each frame.
convert -seed 7 -size 480x270 plasma:fractal -blur 0x3 -resize '1920x1080!' "$work/base.png"
frames=()
for ((i = 0; i < fps; i++)); do frames+=(\( "$work/base.png" -modulate 100,100,$((i * 200 / fps)) \)); done
convert "${frames[@]}" +dither -colors 256 -set delay $((100 / fps)) -loop 0 "$work/turning.gif"
# A copy of its own, so that its process is told by its path alone.
cp "$bare" "$work/bare.exe"

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
ticks=$(getconf CLK_TCK)

# watch NAME PATTERN: frames a second on screen (into shown) and CPU % (into cpu) of the newest
# process whose command line matches PATTERN, over the same SECONDS.
watch() {
  local pid before after
  pid=$(pgrep -f "$2" | tail -n 1)
  [ -n "$pid" ] || fail "no process for $1"
  before=$(cpu_ticks "$pid")
  "$pixelwatch" 0 540 "$seconds" 1920 >"$work/changes.txt"
  after=$(cpu_ticks "$pid")
  read -r shown cpu < <(awk -v s="$seconds" -v cpu=$((after - before)) -v hz="$ticks" 'NR > 1 { n++ }
    END { printf "%.1f %.1f\n", n / s, 100 * cpu / hz / s }' "$work/changes.txt")
}

bare_run() {
  wine "$work/bare.exe" --frames $fps &
  local pid=$!
  wait_window "Bare Window" >/dev/null || fail "no bare window"
  sleep 2
  watch bare "$work/bare.exe"
  xdotool key Escape
  wait_exit "$pid" 20 >/dev/null
  wait_gone "$work/bare.exe"
}

# Until no process of the run's PATTERN is left (the Windows process may outlive its launcher),
# so that the next run has the screen and the CPU to itself.
wait_gone() {
  local deadline=$((SECONDS + 10))
  while pgrep -f "$1" >/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
}

saver_run() {  # mode [stub]
  local show=$work/show-$1.scr
  wine "$sspack" build -o "$(win "$show")" --stub "$(win "${2:-$saver}")" --title "$title" --size "$1" \
    --seconds 60 --fade 0 "$(win "$work/turning.gif")" >/dev/null || fail "sspack build"
  wine reg delete "$key" /f >/dev/null 2>&1
  wine "$show" /s &
  local pid=$!
  wait_window "$title" >/dev/null || fail "no full-screen window"
  # Past the first picture's decode and the worker's preparing of the next.
  sleep 3
  watch saver "$show"
  peak=$(peak_mib "$show")
  xdotool key Escape
  wait_exit "$pid" 20 >/dev/null
  wait_gone "$show"
}

echo "1920x1080, a 1920x1080 GIF of $fps frames at $fps a second (each frame changes every pixel), ${seconds} s each; load: $(cut -d' ' -f1-3 /proc/loadavg)"
shown=0 cpu=0 peak=0
bare_run
bare_cpu=$cpu
printf "%-34s %5.1f frames/s  CPU %5.1f %% of a core\n" "bare program, frames at $fps/s" "$shown" "$cpu"
for mode in centre fit; do
  for stub in ${BASE_SAVER:+"$BASE_SAVER"} "$saver"; do
    saver_run $mode "$stub"
    name="saver, the GIF $mode"
    [ "$stub" = "$saver" ] || name="$name (before)"
    printf "%-34s %5.1f frames/s  CPU %5.1f %% of a core  saver / bare %5.2f (target at most 2)  peak working set %4d MiB\n" \
      "$name" "$shown" "$cpu" "$(awk -v a="$cpu" -v b="$bare_cpu" 'BEGIN { print (b > 0 ? a / b : 0) }')" "$peak"
  done
done
wine reg delete "$key" /f >/dev/null 2>&1
exit 0
