#!/usr/bin/env bash
# saver.scr as the Display Properties dialog runs it: configuration (closed three ways), preview
# inside a real parent window, full-screen, password setting, and a failure in the main window's
# creation. The dialog's side is played by DisplayProperties.exe.
set -uo pipefail
saver=$1 sspack=$2 helper=$3 failing=$4
source "$(dirname "$0")/../lib/common.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e-host.XXXXXX")
trap 'rm -rf "$work"' EXIT

convert -size 40x30 xc:red "$work/a.bmp"
wine "$sspack" build -o "$(win "$work/host.scr")" --stub "$(win "$saver")" --title "Host E2E" \
  "$(win "$work/a.bmp")" >/dev/null || fail "sspack build"
cp "$failing" "$work/failing_saver.scr"

status=0
scenario() {  # name, helper arguments...
  echo "--- $1"
  shift
  timeout 120 wine "$helper" "$@" | tr -d '\r' || status=1
}
scenario "configuration, closed with the close box" config "$(win "$work/host.scr")" close-box
scenario "configuration, closed with Escape" config "$(win "$work/host.scr")" escape
scenario "configuration, closed with its button" config "$(win "$work/host.scr")" button
scenario "preview" preview "$(win "$work/host.scr")"
scenario "full-screen" fullscreen "$(win "$work/host.scr")"
scenario "password" password "$(win "$work/host.scr")"
scenario "manifest" manifest "$(win "$saver")"
scenario "failure in the main window's creation" failure "$(win "$work/failing_saver.scr")"
scenario "preview of a file without a package" preview-nopackage "$(win "$saver")"
for kind in wmf-huge-record emf-huge-busy all-entries-fail; do
  /usr/bin/python3 "$(dirname "$0")/hostile.py" "$saver" "$work/$kind.scr" "$kind" || fail "hostile.py $kind"
  scenario "hostile package: $kind" hostile "$(win "$work/$kind.scr")"
done
exit $status
