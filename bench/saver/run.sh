#!/usr/bin/env bash
# The real saver.scr under Wine on a 1920x1080 screen, beside its 640x480 case: the peak working
# set of the saver's process and how late each picture change comes after its second, for shows
# of a 640x480 JPEG and a 6, 24 or 64 MP JPEG, one second each, in every size mode; of a 24 MP
# PNG (opaque, with an alpha channel yet opaque, interlaced, transparent) and BMP (24-bit,
# run-length), centred and fitted; of a 4000x3000 GIF, still (opaque, and with a transparent
# colour) and animated (three 1000x800 frames moving over it, a tenth of a second each; two
# full-screen frames over it with "previous" disposal), centred and fitted; the PNGs, BMPs and
# GIFs with the stub BASE_SAVER names beside this one when set. The GIF, still and animated,
# played for a minute: its peak working set over that time. How soon the first window shows with
# a small texture and with one at the picture size limit. Then, in every mode, how soon the
# saver closes after a key while a 64 MP picture decodes (target: within 100 ms).
# SAVER_BENCH_PARTS picks the parts (below).
# Run through scripts/wine-run with WINE_RUN_SCREEN=1920x1080x24 (scripts/bench does):
#   run.sh saver.scr sspack.exe pixelwatch [closewatch]
set -uo pipefail
saver=$1 sspack=$2 pixelwatch=$3 closewatch=${4:-$(dirname "$3")/closewatch}
source "$(dirname "$0")/../../tests/e2e/lib/common.sh"
source "$(dirname "$0")/common.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/saver-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

noisy_photo "$work/small.jpg" 640x480 '#c03020-#3060c0'
noisy_photo "$work/small2.jpg" 640x480 '#3060c0-#c03020'
noisy_photo "$work/p6.jpg" 3000x2000 '#20c040-#c0c020'
noisy_photo "$work/p24.jpg" 6000x4000 '#20c040-#c0c020'
noisy_photo "$work/p64.jpg" 9800x6530 '#20c040-#c0c020'
noisy_photo "$work/p64b.jpg" 9800x6530 '#c02040-#20c0c0'
# The same 24 MP pixels as an opaque PNG, as one with an alpha channel that is opaque all the
# same, as an interlaced one, and as a 24-bit BMP: reduced row by row as they decode; and with an alpha that fades from
# the top down, a PNG drawn over the picture before.
convert "$work/p24.jpg" "PNG24:$work/p24png.png"
convert "$work/p24.jpg" -alpha opaque "PNG32:$work/p24rgba.png"
convert "$work/p24.jpg" -interlace PNG "PNG24:$work/p24int.png"
convert "$work/p24.jpg" -type TrueColor "BMP3:$work/p24bmp.bmp"
convert "$work/p24.jpg" \( -size 6000x4000 gradient:white-black \) -alpha off -compose CopyOpacity -composite \
  "PNG32:$work/p24alpha.png"
# A 24 MP run-length bitmap: bands of a posterised gradient, as drawings compress.
convert -size 6000x4000 gradient:'#20c040-#c0c020' -posterize 8 -type Palette -compress RLE "BMP3:$work/p24rle.bmp"

# Above the middle: there the gradients of the two 640x480 pictures (the same noise, reversed
# colours) meet in one colour, and no change would show.
# The pictures cut from one to the next (no cross-fade): each change is then one moment.
cx=960 cy=400 base=0
measure() {  # big-picture mode [stub name]
  local big=$1 mode=$2 stub=${3:-$saver} name=${4:-} title="Saver Bench $1 $2"
  # Settings a run before left for this title would override the package's.
  wine reg delete "HKCU\\Software\\Veltoramix\\$title" /f >/dev/null 2>&1
  wine "$sspack" build -o "$(win "$work/show.scr")" --stub "$(win "$stub")" --title "$title" \
    --seconds 1 --fade 0 --size "$mode" "$(win "$work/small.jpg")" "$(win "$(echo "$work/${big/#small/small2}".*)")" >/dev/null ||
    fail "sspack build"
  wine "$work/show.scr" /s &
  local pid=$!
  wait_window "$title" >/dev/null || fail "no full-screen window"
  "$pixelwatch" $cx $cy 9 >"$work/changes.txt"
  local peak
  # This run's own saver, not another show of the same name on the machine.
  peak=$(peak_mib "$work/show.scr")
  xdotool key Escape
  wait_exit "$pid" 20 >/dev/null
  # Each change's interval after the one before, less the set second; the first line is the
  # colour already shown, the second the change into the big picture (whose interval is not
  # known: the watch starts after the first picture), then back, and so on.
  [ "$big" = small ] && base=$peak
  awk -v big="$big$name" -v mode="$mode" -v peak="$peak" -v base="$base" '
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
      printf "saver %-10s %-7s peak working set %4d MiB (%+4d MiB over 640x480, allowed +31.6)  change late by: into it %6.1f ms (max %6.1f), back to 640x480 %6.1f ms\n",
        big, mode, peak, peak - base, nb ? sb / nb : -1, mb, ns ? ss / ns : -1
    }' "$work/changes.txt"
}

# SAVER_BENCH_PARTS picks among jpeg, formats, gif and close (all by default).
parts=" ${SAVER_BENCH_PARTS:-jpeg formats gif play texture close} "
if [[ $parts == *" jpeg "* ]]; then
  for mode in centre fit fill stretch; do
    for big in small p6 p24 p64; do
      measure $big $mode
    done
  done
fi
if [[ $parts == *" formats "* ]]; then
  for mode in centre fit; do
    for big in small p24png p24rgba p24int p24alpha p24bmp p24rle; do
      [ -n "${BASE_SAVER:-}" ] && [ "$big" != small ] && measure $big $mode "$BASE_SAVER" "-before"
      measure $big $mode
    done
  done
fi
# The peak of an animation is the saver's while it plays (its changes are the frames', not
# pictures': the late figures mean nothing there).
# The GIFs: noise quantised to 256 colours, so that the LZW decoder works as on a photograph;
# the moving frames keep clear of the pixel watched.
make_gifs() {
  [ -f "$work/a12.gif" ] && return
  convert -size 4000x3000 gradient:'#20c040-#c0c020' -attenuate 0.4 +noise Uniform +dither -colors 256 "$work/g12.gif"
  convert "$work/g12.gif" \( -size 1000x800 gradient:'#ff0000-#0000ff' -repage 4000x3000+200+200 \) \
    \( -size 1000x800 gradient:'#00ff00-#ff00ff' -repage 4000x3000+2800+200 \) \
    \( -size 1000x800 gradient:'#ffff00-#00ffff' -repage 4000x3000+200+2000 \) -set delay 10 -loop 0 "$work/a12.gif"
}
if [[ $parts == *" gif "* ]]; then
  make_gifs
  # Still, with a transparent colour: a band that shows the picture before, clear of the pixel
  # watched in both modes.
  convert "$work/g12.gif" -alpha set -region 800x3000+1000+0 -alpha transparent +region "$work/t12.gif"
  # Full-screen frames over the first that use "previous": what each covers is held while it
  # shows, and the starting canvas is not held beside it.
  convert "$work/g12.gif" -dispose Previous \( -size 4000x3000 gradient:'#ff0000-#0000ff' \) \
    \( -size 4000x3000 gradient:'#00ff00-#ff00ff' \) -set delay 10 -loop 0 "$work/v12.gif"
  for mode in centre fit; do
    for big in small g12 t12 a12 v12; do
      [ -n "${BASE_SAVER:-}" ] && [ "$big" != small ] && measure $big $mode "$BASE_SAVER" "-before"
      measure $big $mode
    done
  done
fi

# A show of the 4000x3000 GIF alone, fitted, five seconds a showing (so that the worker prepares
# it again for each next one while it plays), for a minute: the peak working set after 1, 10, 30
# and 60 s, the animated one beside the still one. However long it plays, the peak stays.
play() {  # gif [stub name]
  local gif=$1 stub=${2:-$saver} name=${3:-} title="Saver Bench play $1" at=() t
  wine reg delete "HKCU\\Software\\Veltoramix\\$title" /f >/dev/null 2>&1
  wine "$sspack" build -o "$(win "$work/play.scr")" --stub "$(win "$stub")" --title "$title" \
    --seconds 5 --fade 0 --size fit "$(win "$work/$gif.gif")" >/dev/null || fail "sspack build"
  wine "$work/play.scr" /s &
  local pid=$! start=$SECONDS
  wait_window "$title" >/dev/null || fail "no full-screen window"
  for t in 1 10 30 60; do
    while [ $((SECONDS - start)) -lt $t ]; do sleep 0.2; done
    at+=("$(peak_mib "$work/play.scr")")
  done
  xdotool key Escape
  wait_exit "$pid" 20 >/dev/null
  printf "saver play %-10s fit 1920x1080, peak working set after 1 s %4d MiB, 10 s %4d, 30 s %4d, 60 s %4d (%+d MiB from 1 s to 60 s)\n" \
    "$gif$name" "${at[0]}" "${at[1]}" "${at[2]}" "${at[3]}" $((at[3] - at[0]))
}
if [[ $parts == *" play "* ]]; then
  make_gifs
  for gif in g12 a12; do
    [ -n "${BASE_SAVER:-}" ] && play $gif "$BASE_SAVER" "-before"
    play $gif
  done
fi

# How soon the first window shows, and the peak working set, with a 64x64 texture and with one at
# the picture size limit (8192x8192, interlaced, 16 bits a channel), over a 640x480 picture.
first_window() {  # texture [stub name]
  local texture=$1 stub=${2:-$saver} name=${3:-} title="Saver Bench texture $1" start ms peak
  wine reg delete "HKCU\\Software\\Veltoramix\\$title" /f >/dev/null 2>&1
  wine "$sspack" build -o "$(win "$work/tex.scr")" --stub "$(win "$stub")" --title "$title" \
    --seconds 5 --fade 0 --texture "$(win "$work/$texture.png")" "$(win "$work/small.jpg")" >/dev/null ||
    fail "sspack build"
  start=$(date +%s%N)
  wine "$work/tex.scr" /s &
  local pid=$!
  wait_window "$title" >/dev/null || fail "no full-screen window"
  ms=$((($(date +%s%N) - start) / 1000000))
  sleep 3
  peak=$(peak_mib "$work/tex.scr")
  xdotool key Escape
  wait_exit "$pid" 20 >/dev/null
  printf "saver texture %-12s first window after %5d ms, peak working set %4d MiB\n" "$texture$name" "$ms" "$peak"
}
if [[ $parts == *" texture "* ]]; then
  convert -size 64x64 gradient:white-gray "$work/t64.png"
  convert -size 8192x8192 gradient:white-blue -depth 16 -interlace PNG "PNG48:$work/t8192.png"
  for texture in t64 t8192; do
    [ -n "${BASE_SAVER:-}" ] && first_window $texture "$BASE_SAVER" "-before"
    first_window $texture
  done
fi

# A show of two 64 MP pictures, one second each: after every change the worker decodes the
# picture after the one shown, and the key is sent once the saver has been busy for 50 ms, which
# is then that decode. The window must be gone within 100 ms (the close stops and joins the
# worker first); the process's end, with Wine's own teardown, is printed beside it. Wine takes a
# window that covers the screen for one a window manager looks after, and when it hides it waits
# up to 2 s for the manager to withdraw it; Xvfb has none, so for these runs Wine is told to
# manage no window (as a desktop's manager would answer at once).
close_after_key() {  # mode
  local mode=$1 title="Saver Bench close $1"
  wine reg delete "HKCU\\Software\\Veltoramix\\$title" /f >/dev/null 2>&1
  wine "$sspack" build -o "$(win "$work/show.scr")" --stub "$(win "$saver")" --title "$title" \
    --seconds 1 --fade 0 --size "$mode" "$(win "$work/p64.jpg")" "$(win "$work/p64b.jpg")" >/dev/null ||
    fail "sspack build"
  wine "$work/show.scr" /s &
  local pid=$! id ms start t0 t1=0 busy=0 deadline=$((SECONDS + 10))
  id=$(wait_window "$title") || fail "no full-screen window"
  sleep 1.2  # past the first change, so that the worker works on a picture the tick asked for
  while [ $SECONDS -lt $deadline ]; do
    t0=$(cpu_ticks)
    sleep 0.05
    t1=$(cpu_ticks)
    # Clock ticks of 10 ms: four in 50 ms is a processor kept busy.
    if [ $((t1 - t0)) -ge 4 ]; then busy=$((t1 - t0)); break; fi
  done
  start=$(date +%s%N)
  ms=$("$closewatch" "$id" Escape) || ms=-1
  wait_exit "$pid" 20 >/dev/null
  printf "saver close  %-7s key while busy (%3.0f%% of a processor in the 50 ms before it): window gone after %6.1f ms (target 100), process ended after %5d ms\n" \
    "$mode" "$(awk -v t=$busy -v hz="$(getconf CLK_TCK)" 'BEGIN { print 100 * t / hz / 0.05 }')" \
    "$ms" $((($(date +%s%N) - start) / 1000000))
}
cpu_ticks() {  # user and system time of the processes named after the show, in clock ticks
  local sum=0 p
  for p in $(pgrep -f "$work/show.scr"); do
    sum=$((sum + $(awk '{print $14 + $15}' "/proc/$p/stat" 2>/dev/null || echo 0)))
  done
  echo $sum
}
if [ -x "$closewatch" ] && [[ $parts == *" close "* ]]; then
  x11='HKCU\Software\Wine\X11 Driver'
  wine reg add "$x11" /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
  trap 'wine reg delete "$x11" /v Managed /f >/dev/null 2>&1; rm -rf "$work"' EXIT
  for mode in centre fit fill stretch; do
    for run in 1 2; do
      close_after_key $mode
    done
  done
fi
