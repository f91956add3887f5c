#!/usr/bin/env bash
# The notice: a screen saver built as usual shows "Created with ..." in its corner; one built
# with --no-notice shows exactly what sspack render shows, corner included, and F1 ends it as
# any key does, opening nothing (the usual one's F1, which opens the website, is left untried).
set -uo pipefail
saver=$1 sspack=$2
source "$(dirname "$0")/../lib/common.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e-notice.XXXXXX")
trap 'rm -rf "$work"' EXIT

convert -size 300x200 gradient:'#ff4000-#40ff00' "$work/p.bmp"
for kind in with without; do
  flag=""
  [ $kind = with ] || flag=--no-notice
  wine "$sspack" build -o "$(win "$work/$kind.scr")" --stub "$(win "$saver")" --title "Notice $kind" \
    --color-start '#102040' --color-stop '#a0c0ff' $flag "$(win "$work/p.bmp")" >/dev/null || fail "sspack build $flag"
  wine "$sspack" render "$(win "$work/$kind.scr")" --size 1024x768 -o "$(win "$work/render-$kind.png")" ||
    fail "sspack render"
  wine "$work/$kind.scr" /s 2>"$work/err-$kind" &
  pid=$!
  id=$(wait_window "Notice $kind") || fail "$kind the notice: no full-screen window"
  sleep 1
  import -window root "$work/shot-$kind.png"
  same_outside_notice "$work/shot-$kind.png" "$work/render-$kind.png" || fail "$kind the notice: the picture differs from sspack render"
  diff=$(compare -metric AE "$work/shot-$kind.png" "$work/render-$kind.png" null: 2>&1)
  if [ $kind = with ]; then
    [ "$diff" != 0 ] || fail "the notice is not shown"
  else
    [ "$diff" = 0 ] || fail "--no-notice: $diff pixels differ from sspack render in the notice's corner"
  fi
  key=a
  [ $kind = with ] || key=F1
  got=0
  key_ends "$id" $pid $key || got=$?
  [ $got -eq 0 ] || fail "$kind the notice: $key gave exit code $got"
done
sleep 1
! grep -qi 'http' "$work/err-without" || fail "F1 without the notice opened something: $(cat "$work/err-without")"
ok "--no-notice leaves the notice out, F1 still ends the show"
