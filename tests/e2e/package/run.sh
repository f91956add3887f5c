#!/usr/bin/env bash
# saver.scr reads the package on its own file: with a package built by sspack.exe (both under
# Wine) the full-screen saver runs until a click ends it; the bare program says the file is
# corrupted and ends with exit code 1; a picture that lies outside the file is passed over.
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

# A picture that does not decode is refused whatever script its name is in, with no output.
for name in kaputt_a text_ö фото εικόνα 写真 beach_🏖; do
  printf 'this is text, not a picture\n' > "$work/$name.jpg"
  got=0
  wine "$sspack" build -o "$(win "$work/bad.scr")" --stub "$(win "$saver")" \
    "$(win "$work/a.bmp")" "$(win "$work/$name.jpg")" 2> "$work/err.txt" || got=$?
  [ "$got" -eq 1 ] || fail "$name.jpg: exit code $got, expected 1 ($(cat "$work/err.txt"))"
  grep -q "picture .*$name.jpg: " "$work/err.txt" || fail "$name.jpg: $(cat "$work/err.txt")"
  [ ! -e "$work/bad.scr" ] || fail "$name.jpg: an output was written"
done
ok "a damaged picture is refused under a name in any script"

# run_until_click NAME FILE: the full-screen saver shows a window titled NAME and ends at a click.
run_until_click() {
  wine "$2" /s &
  local pid=$! got=0
  wait_window "$1" >/dev/null || fail "$2: no full-screen window"
  xdotool mousemove 500 400 click 1
  wait_exit $pid 30 || got=$?
  [ "$got" -eq 0 ] || fail "$2: exit code $got after a click, expected 0"
}

run_until_click E2E "$work/good.scr"
ok "a built package runs the full-screen saver"

cp "$saver" "$work/bare.scr"
wine "$work/bare.scr" /s &
pid=$!
id=$(wait_window "Screen Saver") || fail "the program without a package: no message"
got=0
key_ends "$id" $pid Return || got=$?
[ "$got" -eq 1 ] || fail "the program without a package: exit code $got, expected 1"
ok "the program without a package says so and ends with exit code 1"

# Picture 0's size now reaches past the end of the file.
cp "$work/good.scr" "$work/damaged.scr"
size=$(stat -c %s "$work/damaged.scr")
data_offset=$(wine "$sspack" info --json "$(win "$work/damaged.scr")" | grep -o '"DataOffset":[0-9]*' | cut -d: -f2)
entry=$((size - data_offset))
printf '\xff\xff\xff\x00' | dd of="$work/damaged.scr" bs=1 seek=$((entry + 4)) conv=notrunc status=none
run_until_click E2E "$work/damaged.scr"
ok "a picture outside the file is passed over"
