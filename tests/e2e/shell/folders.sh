#!/usr/bin/env bash
# sspack.exe building from folders under Wine: natural order, subfolders, the date order, files
# of other kinds listed as skipped, every problem reported before the build fails or, with
# --keep-going, the pictures that cannot be used left out; a project file written for a folder
# and built from; info naming each picture and extract writing it under its name.
set -euo pipefail
saver=$1 sspack=$2
source "$(dirname "$0")/../lib/common.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e-folders.XXXXXX")
trap 'rm -rf "$work"' EXIT

cp "$saver" "$work/saver.scr"  # found beside sspack.exe
cp "$sspack" "$work/sspack.exe"
sspack=$work/sspack.exe

# Pictures told apart by their widths: imgN.bmp is N + 3 pixels wide. Their file times run
# against their names, so the date order is the name order reversed.
photos="$work/Fotos Sommer"
mkdir -p "$photos/Tag 2"
stamp=0
for n in 10 2 1; do
  convert -size $((n + 3))x4 xc:red "BMP3:$photos/img$n.bmp"
  touch -d "2024-07-0$((++stamp)) 12:00" "$photos/img$n.bmp"
done
convert -size 6x4 xc:blue "BMP3:$photos/Tag 2/img3.bmp"
echo "Strand, Berge" >"$photos/notes.txt"
dir=$(win "$photos")

# widths WINFILE: the pictures' widths in the order of the package, one line.
widths() {
  wine "$sspack" info "$1" | tr -d '\r' | sed -n 's/^ *[0-9]\+:.* \([0-9]\+\)x4\b.*/\1/p' | tr '\n' ' '
}
# build NAME ARGS...: sspack.exe build -o NAME.scr ARGS, its messages in $work/NAME.err; its
# exit code.
build() {
  local name=$1; shift
  local rc=0
  wine "$sspack" build -o "$(win "$work/$name.scr")" "$@" 2>"$work/$name.err" >/dev/null || rc=$?
  tr -d '\r' <"$work/$name.err" >"$work/$name.msg"
  return $rc
}

build natural "$dir" || fail "a folder: exit $?, $(cat "$work/natural.msg")"
got=$(widths "$(win "$work/natural.scr")")
[ "$got" = "4 5 13 " ] || fail "a folder: pictures of widths '$got', expected '4 5 13 ' (img1 img2 img10)"
grep -qF "skipped $dir\\notes.txt: not a kind of picture" "$work/natural.msg" ||
  fail "the text file is not listed as skipped: $(cat "$work/natural.msg")"
ok "a folder's pictures in natural order, its subfolder left out, its text file listed as skipped"

build recursive -r "$dir" || fail "-r: exit $?, $(cat "$work/recursive.msg")"
got=$(widths "$(win "$work/recursive.scr")")
[ "$got" = "4 5 13 6 " ] || fail "-r: pictures of widths '$got', expected '4 5 13 6 '"
ok "-r takes the subfolder's pictures after the folder's own"

build dated --sort date "$dir" || fail "--sort date: exit $?, $(cat "$work/dated.msg")"
got=$(widths "$(win "$work/dated.scr")")
[ "$got" = "13 5 4 " ] || fail "--sort date: pictures of widths '$got', expected '13 5 4 '"
ok "--sort date orders them by their times"

# Two pictures that cannot be used: both are named in one run, and nothing is written.
echo "BM, but cut off" >"$photos/kaputt.bmp"
echo "not a PNG" >"$photos/leer.png"
rc=0
build broken "$dir" || rc=$?
[ $rc -eq 1 ] || fail "two broken pictures: exit $rc"
grep -qF "$dir\\kaputt.bmp" "$work/broken.msg" && grep -qF "$dir\\leer.png" "$work/broken.msg" ||
  fail "not every problem is reported: $(cat "$work/broken.msg")"
grep -qF "2 problems; nothing was written" "$work/broken.msg" || fail "no summary: $(cat "$work/broken.msg")"
[ ! -e "$work/broken.scr" ] || fail "a failed build left a screen saver"
ok "every problem reported at once, nothing written"

build kept --keep-going "$dir" || fail "--keep-going: exit $?, $(cat "$work/kept.msg")"
got=$(widths "$(win "$work/kept.scr")")
[ "$got" = "4 5 13 " ] || fail "--keep-going: pictures of widths '$got', expected '4 5 13 '"
[ "$(grep -c "warning: picture .*; left out" "$work/kept.msg")" -eq 2 ] ||
  fail "--keep-going does not warn of each picture left out: $(cat "$work/kept.msg")"
ok "--keep-going leaves the broken pictures out with a warning each"
rm "$photos/kaputt.bmp" "$photos/leer.png"

# A project for the folder, built as it is written: its output and title are the folder's name.
wine "$sspack" project init "$dir" >/dev/null 2>&1 || fail "project init: exit $?"
[ -f "$photos/show.json" ] || fail "project init wrote no show.json into the folder"
grep -q '"img10.bmp"' "$photos/show.json" || fail "show.json does not list img10.bmp: $(cat "$photos/show.json")"
rc=0
wine "$sspack" project init "$dir" >/dev/null 2>&1 || rc=$?
[ $rc -ne 0 ] || fail "a second project init overwrote show.json"
wine "$sspack" build --project "$dir\\show.json" >/dev/null 2>"$work/project.err" ||
  fail "build --project: exit $?, $(tr -d '\r' <"$work/project.err")"
made="$photos/Fotos Sommer.scr"
[ -f "$made" ] || fail "build --project made no 'Fotos Sommer.scr' in the folder"
info=$(wine "$sspack" info "$(win "$made")" | tr -d '\r')
grep -qx "title: *Fotos Sommer" <<<"$info" || fail "the project's title is not the folder's name: $info"
got=$(widths "$(win "$made")")
[ "$got" = "4 5 13 " ] || fail "build --project: pictures of widths '$got', expected '4 5 13 '"
ok "project init writes the folder's show.json, kept on a second run; build --project builds it"

# info names each picture; extract writes each under that name, byte for byte.
for n in 1 2 10; do
  grep -qE "^ *[0-9]+: img$n\.bmp, " <<<"$info" || fail "info does not name img$n.bmp: $info"
done
wine "$sspack" extract "$(win "$made")" "$(win "$work/out")" >/dev/null 2>&1 || fail "extract: exit $?"
for n in 1 2 10; do
  cmp -s "$photos/img$n.bmp" "$work/out/img$n.bmp" || fail "extract did not write img$n.bmp as it was"
done
ok "info shows the pictures' names and extract writes them under those names"
