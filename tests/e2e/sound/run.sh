#!/usr/bin/env bash
# The sound as users hear it, through the ALSA file sink: a WAV plays once with Loop off and
# again and again with Loop on; Mute in the package or in the registry, an extension in capitals
# and the configuration mode play nothing and write no sound file; the preview plays; a second
# instance that cannot write the sound file runs silently; a sound the device cannot play, and
# MIDI where there is no synthesizer, leave the show running in silence; MP3 plays; the sound
# file is gone after every close.
set -uo pipefail
saver=$1 sspack=$2 soundtool=$3 previewhost=$4
source "$(dirname "$0")/../lib/common.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e-sound.XXXXXX")
reader=""
cleanup() {
  if [ -n "$reader" ]; then
    kill "$reader" 2>/dev/null
    # Its cat may be waiting for a writer: one that comes and goes lets it end.
    timeout 2 bash -c 'exec 3>"$1"' _ "$sink" 2>/dev/null
  fi
  for t in "${titles[@]}"; do wine reg delete "HKCU\\Software\\Veltoramix\\$t" /f >/dev/null 2>&1; done
  rm -rf "$work"
}
titles=()
trap cleanup EXIT

# The sink writes each play afresh from the start of its file; a pipe in its place, drained into
# one capture file, keeps every play.
sink=$(sed -n 's/.*file "\([^"]*\)".*/\1/p' "$HOME/.asoundrc")
[ -n "$sink" ] || fail "no ALSA file sink in $HOME/.asoundrc"
rm -f "$sink" && mkfifo "$sink" || fail "cannot make the pipe $sink"
capture=$work/capture.raw
: >"$capture"
(while :; do cat "$sink" >>"$capture"; done) &
reader=$!
plays() { wine "$soundtool" plays "$(win "$capture")" 2>/dev/null | tr -d '\r'; }
heard_nothing() { [ ! -s "$capture" ]; }

tempdir=$(winepath -u "$(wine cmd /c echo %TEMP% | tr -d '\r')" 2>/dev/null)
[ -d "$tempdir" ] || fail "no temporary directory"
sound_files() { ls "$tempdir" 2>/dev/null | grep '^SSSND'; }

convert -size 64x48 xc:'#3060a0' "$work/p.bmp"
for kind in wav mp3 mid; do wine "$soundtool" $kind "$(win "$work/tone.$kind")" || fail "SoundTool $kind"; done
printf 'RIFF, but not a wave at all' >"$work/damaged.wav"

# build NAME TITLE SOUND [sspack options...]: a screen saver with one picture and SOUND.
build() {
  local name=$1 title=$2 sound=$3; shift 3
  titles+=("$title")
  wine reg delete "HKCU\\Software\\Veltoramix\\$title" /f >/dev/null 2>&1
  wine "$sspack" build -o "$(win "$work/$name.scr")" --stub "$(win "$saver")" --title "$title" --seconds 60 \
    --sound "$(win "$sound")" "$@" "$(win "$work/p.bmp")" >/dev/null || fail "sspack build $name"
}

# start NAME TITLE: runs the full-screen saver; sets pid.
start() {
  : >"$capture"
  wine "$work/$1.scr" /s &
  pid=$!
  wait_window "$2" >/dev/null || fail "$1: no full-screen window"
}

# finish NAME TITLE: ends the full-screen saver by moving the pointer, then checks that it ended
# well and that its sound file went with it.
finish() {
  local code=124
  for _ in 1 2 3 4 5; do
    eval "$(xdotool getmouselocation --shell)"
    xdotool mousemove $(((X + 40) % 1000)) $(((Y + 40) % 700))
    # Without a window manager Wine waits 2 s for the hidden full-screen window to be withdrawn
    # before the process ends, so 3 s left too little room on a busy machine.
    if wait_exit $pid 8; then code=0; break; else code=$?; [ "$code" -eq 124 ] || break; fi
    # Killed by the limit: try again with another saver, once the killed one's window has gone
    # and the new one's shows, so that the pointer never moves while it starts up.
    wait_no_window "$2" 10 || fail "$1: the killed saver's window stayed"
    wine "$work/$1.scr" /s & pid=$!
    wait_window "$2" >/dev/null || fail "$1: no full-screen window on a new try"
  done
  [ "$code" -eq 0 ] || fail "$1: the saver did not end well (exit code $code)"
  [ -z "$(sound_files)" ] || fail "$1: $(sound_files) stayed in the temporary directory"
}

# wait_plays N SECONDS: until the capture holds at least N whole plays.
wait_plays() {
  local deadline=$((SECONDS + $2)) n=0
  while [ $SECONDS -lt $deadline ]; do
    n=$(plays) || return 1
    [ "${n:-0}" -ge "$1" ] && return 0
    sleep 0.3
  done
  return 1
}

echo "--- WAV, Loop off and on"
build once "Sound Once" "$work/tone.wav" --no-loop
start once "Sound Once"
wait_plays 1 10 || fail "Loop off: the sound was not heard (plays: $(plays))"
[ "$(sound_files)" = "SSSND.wav" ] || fail "Loop off: SSSND.wav is not there while the sound plays"
sleep 1.5
[ "$(plays)" = 1 ] || fail "Loop off: $(plays) plays heard, expected exactly one"
ok "Loop off: the WAV is heard exactly once, sample for sample"
finish once "Sound Once"
ok "SSSND.wav is gone after the close"

build looped "Sound Looped" "$work/tone.wav" --loop
start looped "Sound Looped"
wait_plays 4 15 || fail "Loop on: $(plays) whole plays heard, expected at least 4"
ok "Loop on: the WAV starts again from its beginning each time it ends ($(plays) plays so far)"
finish looped "Sound Looped"
n=$(plays)
sleep 1
[ "$(plays)" = "$n" ] || fail "the sound went on after the saver ended"
ok "the sound stops with the saver and SSSND.wav is gone"

echo "--- nothing to play"
build muted "Sound Muted" "$work/tone.wav" --loop --mute
build usermuted "Sound User Muted" "$work/tone.wav" --loop --no-mute
wine reg add 'HKCU\Software\Veltoramix\Sound User Muted' /v Mute /t REG_DWORD /d 1 /f >/dev/null
build capitals "Sound Capitals" "$work/tone.mp3" --loop
# sspack stores extensions in lower case; the package field itself says ".MP3".
size=$(stat -c %s "$work/capitals.scr")
printf '.MP3' | dd of="$work/capitals.scr" bs=1 seek=$((size - 394 + 371)) conv=notrunc status=none
for case in "muted:Sound Muted:Mute in the package" "usermuted:Sound User Muted:Mute in the registry" \
  "capitals:Sound Capitals:the extension .MP3"; do
  IFS=: read -r name title what <<<"$case"
  start "$name" "$title"
  sleep 1.5
  [ -z "$(sound_files)" ] || fail "$what: $(sound_files) was written"
  heard_nothing || fail "$what: something was heard"
  finish "$name" "$title"
  ok "$what: no sound file, nothing heard"
done

: >"$capture"
wine "$work/looped.scr" /c &
pid=$!
id=$(wait_window "Sound Looped") || fail "no configuration dialog"
sleep 1.5
[ -z "$(sound_files)" ] || fail "configuration: $(sound_files) was written"
heard_nothing || fail "configuration: something was heard"
code=0
key_ends "$id" $pid Escape || code=$?
[ "$code" -eq 0 ] || fail "Escape did not close the configuration dialog"
ok "the configuration mode plays nothing and writes no sound file"

echo "--- preview"
: >"$capture"
wine "$previewhost" "$(win "$work/looped.scr")" 3 >/dev/null &
host=$!
wait_plays 2 10 || fail "preview: $(plays) plays heard"
code=0
wait_exit $host 30 || code=$?
[ "$code" -eq 0 ] || fail "the preview did not end with its window (host exit code $code)"
ok "the preview plays the sound as the full-screen saver does"
# A preview that ends with its parent window still runs its close steps.
[ -z "$(sound_files)" ] || fail "the preview ended but $(sound_files) stays in the temporary directory"
ok "the preview's sound file is gone after it ends"

echo "--- two instances"
# The preview beside the settings dialog plays, and holds, the sound file when the full-screen
# saver starts with the same package: that one cannot write the file and runs without sound.
: >"$capture"
wine "$previewhost" "$(win "$work/looped.scr")" 8 >/dev/null &
host=$!
wait_plays 1 10 || fail "two instances: the preview is not heard"
wine "$work/looped.scr" /s &
pid=$!
wait_window "Sound Looped" >/dev/null || fail "two instances: no full-screen window"
sleep 1
kill -0 $host 2>/dev/null || fail "two instances: the preview ended before the test was done"
kill -0 $pid 2>/dev/null || fail "two instances: the full-screen saver did not start beside the preview"
code=0
wait_exit $host 30 || code=$?
[ "$code" -eq 0 ] || fail "two instances: the preview did not end with its window (host exit code $code)"
n=$(plays)
sleep 1
[ "$(plays)" = "$n" ] || fail "two instances: the full-screen saver plays a sound it could not write"
kill -0 $pid 2>/dev/null || fail "two instances: the full-screen saver ended with the preview"
finish looped "Sound Looped"
ok "a full-screen saver beside a preview that holds the sound file runs without sound; the file is gone after its close"

echo "--- sounds that are not heard"
build damaged "Sound Damaged" "$work/damaged.wav" --loop
start damaged "Sound Damaged"
sleep 1.5
kill -0 $pid 2>/dev/null || fail "a damaged sound ended the show"
heard_nothing || fail "a damaged sound: something was heard"
finish damaged "Sound Damaged"
ok "a sound the device cannot play leaves the show running, silent; its file is gone after the close"

build midi "Sound MIDI" "$work/tone.mid" --loop
start midi "Sound MIDI"
sleep 1.5
kill -0 $pid 2>/dev/null || fail "MIDI ended the show"
[ "$(sound_files)" = "SSSND.mid" ] || fail "MIDI: SSSND.mid was not written"
# Wine reaches MIDI output through the ALSA sequencer, which this machine does not have.
heard_nothing || fail "MIDI: something reached the wave output"
finish midi "Sound MIDI"
ok "MIDI: the show runs silently here (no MIDI synthesizer), and SSSND.mid is gone after the close"

echo "--- MP3"
build mp3 "Sound MP3" "$work/tone.mp3" --loop
start mp3 "Sound MP3"
deadline=$((SECONDS + 10))
while [ $SECONDS -lt $deadline ] && heard_nothing; do sleep 0.2; done
heard_nothing && fail "MP3: nothing reached the wave output"
[ "$(sound_files)" = "SSSND.mp3" ] || fail "MP3: SSSND.mp3 is not there while it plays"
finish mp3 "Sound MP3"
ok "MP3 plays, and SSSND.mp3 is gone after the close"
exit 0
