#!/usr/bin/env bash
# saver.scr reads the package on its own file: with a package built by sspack.exe (both under
# Wine) the full-screen saver runs until a click ends it; the bare program and a package whose
# picture lies outside the file end the full-screen saver at once with exit code 1.
set -euo pipefail
saver=$1 sspack=$2
source "$(dirname "$0")/../lib/common.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

convert -size 40x30 xc:red "$work/a.bmp"
convert -size 10x10 xc:blue "$work/b.gif"

wine "$sspack" build -o "$(win "$work/good.scr")" --stub "$(win "$saver")" --title "E2E" \
  --texture "$(win "$work/b.gif")" "$(win "$work/a.bmp")" "$(win "$work/b.gif")"
wine "$sspack" info "$(win "$work/good.scr")" | grep -q '^title: *E2E' || { echo "info does not show the title"; exit 1; }

expect() {  # exit code, program, what
  local want=$1 got=0
  wine "$2" /s &
  wait_exit $! 60 || got=$?
  if [ "$got" -ne "$want" ]; then echo "FAIL: $3: exit code $got, expected $want"; exit 1; fi
  echo "ok: $3"
}

wine "$work/good.scr" /s &
pid=$!
wait_window E2E >/dev/null || fail "a built package: no full-screen window"
xdotool mousemove 500 400 click 1
got=0
wait_exit $pid 30 || got=$?
[ "$got" -eq 0 ] || fail "a built package: exit code $got after a click, expected 0"
ok "a built package runs the full-screen saver"
cp "$saver" "$work/bare.scr"
expect 1 "$work/bare.scr" "the program without a package"

# Picture 0's size now reaches past the end of the file.
cp "$work/good.scr" "$work/damaged.scr"
size=$(stat -c %s "$work/damaged.scr")
data_offset=$(wine "$sspack" info --json "$(win "$work/damaged.scr")" | grep -o '"DataOffset":[0-9]*' | cut -d: -f2)
entry=$((size - data_offset))
printf '\xff\xff\xff\x00' | dd of="$work/damaged.scr" bs=1 seek=$((entry + 4)) conv=notrunc status=none
expect 1 "$work/damaged.scr" "a picture outside the file"
