#!/usr/bin/env bash
# sspack.exe's arguments as Windows gives them, unexpanded: a wildcard, a list file, and
# pictures dropped onto it in Explorer (their full paths and no command). Each build's pictures
# are read back with info.
set -euo pipefail
saver=$1 sspack=$2
source "$(dirname "$0")/../lib/common.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e-arguments.XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/Urlaub 2024" "$work/lists"
for n in 10 2 1; do convert -size $((n + 3))x4 xc:red "BMP3:$work/Urlaub 2024/img$n.bmp"; done
convert -size 9x4 xc:red "BMP3:$work/Urlaub 2024/.hidden.bmp"  # hidden, as Wine shows dot files
cp "$saver" "$work/saver.scr"  # found beside sspack.exe
cp "$sspack" "$work/sspack.exe"
sspack=$work/sspack.exe

# widths WINFILE: the pictures' widths in the order of the package, one line.
widths() {
  wine "$sspack" info "$1" | tr -d '\r' | sed -n 's/^ *[0-9]\+:.* \([0-9]\+\)x4\b.*/\1/p' | tr '\n' ' '
}

dir=$(win "$work/Urlaub 2024")
wine "$sspack" build -o "$(win "$work/glob.scr")" "$dir\\img?.bmp" "$dir\\IMG1*.BMP"
got=$(widths "$(win "$work/glob.scr")")
[ "$got" = "4 5 4 13 " ] || fail "img?.bmp IMG1*.BMP: pictures of widths '$got', expected '4 5 4 13 '"
wine "$sspack" build -o "$(win "$work/all.scr")" "$dir\*.bmp"
got=$(widths "$(win "$work/all.scr")")
[ "$got" = "4 5 13 " ] || fail "*.bmp: pictures of widths '$got', expected '4 5 13 ' (no hidden file)"
ok "a wildcard names what matches, in natural order, case aside, hidden files left out"

printf '\xef\xbb\xbf..\\Urlaub 2024\\img10.bmp\r\n\r\n"%s\\img2.bmp"\r\n' "$dir" >"$work/lists/pictures.txt"
wine "$sspack" build -o "$(win "$work/list.scr")" "@$(win "$work/lists/pictures.txt")"
got=$(widths "$(win "$work/list.scr")")
[ "$got" = "13 5 " ] || fail "@list: pictures of widths '$got', expected '13 5 '"
ok "a list file in UTF-8 with CRLF, a byte order mark, quotes and a path from its folder"

# A drop: no command, only full paths; the input is no console here, so nothing waits for a key.
out=$(wine "$sspack" "$dir\\img1.bmp" "$dir\\img2.bmp" </dev/null | tr -d '\r')
[ -f "$work/Urlaub 2024/Urlaub 2024.scr" ] || fail "a drop made no Urlaub 2024.scr beside the pictures: $out"
grep -qF "Made $dir\\Urlaub 2024.scr." <<<"$out" || fail "a drop does not say what it made: $out"
got=$(widths "$dir\\Urlaub 2024.scr")
[ "$got" = "4 5 " ] || fail "a drop: pictures of widths '$got', expected '4 5 '"
wine "$sspack" "$dir\\img1.bmp" </dev/null >/dev/null
[ -f "$work/Urlaub 2024/Urlaub 2024 (2).scr" ] || fail "a second drop did not take a new name"
ok "dropped pictures are built into a screen saver beside them, never over one"

got=0
wine "$sspack" build -o "$(win "$work/none.scr")" "$dir\\*.gif" 2>"$work/err" || got=$?
[ $got -eq 1 ] && grep -qF '*.gif: no file matches' "$work/err" || fail "a wildcard matching nothing: exit $got, $(cat "$work/err")"
ok "a wildcard that matches nothing is named"
