#!/usr/bin/env bash
# sspack.exe interrupted by Ctrl-C (Wine turns SIGINT into the console's CTRL_C_EVENT) while it
# writes: the named temporary file beside the output goes, an old output stays as it was, and
# the exit code says the build failed (130, as a shell gives for SIGINT).
set -euo pipefail
saver=$1 sspack=$2
source "$(dirname "$0")/../lib/common.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e-interrupt.XXXXXX")
trap 'rm -rf "$work"' EXIT

convert -size 4x4 xc:red "$work/a.bmp"
# A sound of 1 GiB (sparse) takes long enough to copy for the event to arrive while writing.
printf RIFF >"$work/big.wav"
truncate -s 1G "$work/big.wav"

leftovers() { find "$work" -name '*sspack-tmp*'; }

for old in "" "the old output"; do
  case=${old:+over an old output}
  case=${case:-without an output}
  rm -f "$work/o.scr"
  [ -z "$old" ] || printf '%s' "$old" >"$work/o.scr"
  wine "$sspack" build -o "$(win "$work/o.scr")" --stub "$(win "$saver")" \
    --sound "$(win "$work/big.wav")" "$(win "$work/a.bmp")" &
  pid=$!
  deadline=$((SECONDS + 30))
  while [ -z "$(leftovers)" ]; do
    [ $SECONDS -lt $deadline ] && kill -0 $pid 2>/dev/null || fail "$case: the build never wrote its file"
    sleep 0.1
  done
  kill -INT $pid
  got=0
  wait_exit $pid 30 || got=$?
  [ $got -ne 124 ] || fail "$case: Ctrl-C did not end the build"
  [ $got -eq 130 ] || fail "$case: exit code $got after Ctrl-C, expected 130"
  [ -z "$(leftovers)" ] || fail "$case: left $(leftovers)"
  if [ -z "$old" ]; then
    [ ! -e "$work/o.scr" ] || fail "$case: an output appeared"
  else
    [ "$(cat "$work/o.scr")" = "$old" ] || fail "$case: the old output changed"
  fi
  ok "Ctrl-C during a build $case leaves nothing behind"
done
