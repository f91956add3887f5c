#!/usr/bin/env bash
# The builder window driven as a person drives it, from outside, by the keyboard: a folder given
# on the command line, a show opened as a double-click opens it, a picture moved, the title
# typed, shuffle set, the show saved, built again where it says and installed. The screen saver
# it built is byte for byte what sspack builds from the project it saved. Screenshots at 96,
# 120, 144 and 192 dpi stay in DIR for a person to look at.
#
#   run.sh SSBUILDER SSPACK DIR [small]
# With small, on a screen of 1024 x 768 at 96 dpi only: the window opens whole on the screen.
set -uo pipefail
builder=$1 sspack=$2 shots=$3 mode=${4:-}
source "$(dirname "$0")/../lib/common.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e-builder.XXXXXX")
desktop='HKCU\Control Panel\Desktop'
# value NAME: a desktop value, empty when absent. put NAME VALUE: sets it, or removes it when
# VALUE is empty.
value() {
  { wine reg query "$desktop" /v "$1" 2>/dev/null || true; } | tr -d '\r' | sed -n "s/^ *$1 *REG_SZ *//p"
}
put() {
  if [ -n "$2" ]; then wine reg add "$desktop" /v "$1" /t REG_SZ /d "$2" /f >/dev/null
  else wine reg delete "$desktop" /v "$1" /f >/dev/null 2>&1 || true; fi
}
was_saver=$(value SCRNSAVE.EXE) was_active=$(value ScreenSaveActive)
restore() {
  wine reg add "$desktop" /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
  [ -n "${installed:-}" ] && rm -f "$installed"
  put SCRNSAVE.EXE "$was_saver"
  put ScreenSaveActive "$was_active"
  rm -rf "$work"
}
trap restore EXIT
mkdir -p "$shots" "$work/pics"
for n in 1 2 10 3; do convert -size 64x48 "xc:rgb($((n * 20)),64,128)" "$work/pics/img$n.png"; done
echo notes >"$work/pics/readme.txt"
# The builder finds the stub beside itself, as in the zip.
cp "$builder" "$work/ssbuilder.exe"
cp "$(dirname "$sspack")/saver.scr" "$work/saver.scr"
main='.*Screen Saver Builder'

# Starts the builder on the folder; sets pid and id (its window's X id).
start() {
  wine "$work/ssbuilder.exe" "$(win "$work/pics")" >/dev/null 2>&1 &
  pid=$!
  id=$(wait_window "$main" 30)
}

# keys WINDOW KEY...: the keys pressed in that window (X events sent to a window would be
# marked as sent, and Wine passes those over). text WINDOW TEXT: the text typed there.
keys() {
  local w=$1; shift
  xdotool windowfocus --sync "$w" 2>/dev/null
  xdotool key --delay 60 "$@"
}
text() {
  xdotool windowfocus --sync "$1" 2>/dev/null
  xdotool type --delay 30 "$2"
}

# preview_shows SHOT DPI R,G,B: whether the preview in a screenshot of the window shows that
# colour: a block of it larger than a thumbnail of the list (the preview's place follows the
# window's size).
preview_shows() {
  /usr/bin/python3 - "$@" <<'PY'
import sys
from PIL import Image, ImageChops
shot = Image.open(sys.argv[1]).convert("RGB")
scale = int(sys.argv[2]) / 96
want = tuple(int(v) for v in sys.argv[3].split(","))
bands = [b.point(lambda v, w=w: 255 if abs(v - w) <= 2 else 0) for b, w in zip(shot.split(), want)]
mask = ImageChops.darker(ImageChops.darker(bands[0], bands[1]), bands[2])
# Blocks of 60 x 45 (at 96 dpi) on a grid: a region of that colour twice as large holds one whole.
bw, bh = round(60 * scale), round(45 * scale)
cols, rows = mask.width // bw, mask.height // bh
blocks = mask.resize((cols, rows), Image.BOX, box=(0, 0, cols * bw, rows * bh))
if max(blocks.getdata()) < 250:
    print(f"  no block of {want} larger than {bw} x {bh} in {sys.argv[1]}")
    sys.exit(1)
PY
}

# shoot FILE: the window's client area now.
shoot() {
  import -window root "$work/screen.png" || return 1
  eval "$(xdotool getwindowgeometry --shell "$id")"
  convert "$work/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1"
}

# close: Alt+F4, and No to saving the changes.
close() {
  keys "$id" alt+F4
  local box
  box=$(wait_window "Screen Saver Builder" 10) || return 1
  keys "$box" n
  wait_exit $pid 20
}

if [ "$mode" = small ]; then
  # At 96 dpi the window is shrunk to the screen; at 144 its smallest size is larger than the
  # screen, and it fits the screen and scrolls.
  for dpi in 96 144; do
    wine reg add "$desktop" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
    shot=$shots/builder-1024x768.png
    [ "$dpi" = 96 ] || shot=$shots/builder-1024x768-$dpi.png
    start || fail "no builder window on a 1024 x 768 screen at $dpi dpi"
    sleep 3
    import -window root "$shot" || fail "no screenshot"
    eval "$(xdotool getwindowgeometry --shell "$id")"
    read -r screen_w screen_h < <(xdpyinfo | sed -n 's/^ *dimensions: *\([0-9]*\)x\([0-9]*\) pixels.*/\1 \2/p')
    [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le "$screen_w" ] && [ $((Y + HEIGHT)) -le "$screen_h" ] ||
      fail "the window at ${X},${Y} ${WIDTH}x${HEIGHT} runs past the ${screen_w}x${screen_h} screen at $dpi dpi"
    if [ "$dpi" = 96 ]; then
      preview_shows "$shot" 96 "20,64,128" || fail "the preview does not show img1"
    fi
    ok "the builder opens whole on a ${screen_w}x${screen_h} screen at $dpi dpi: $shot"
    close || fail "the builder did not close at $dpi dpi"
  done
  exit 0
fi

for dpi in 96 120 144 192; do
  wine reg add "$desktop" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
  start || fail "no builder window at $dpi dpi"
  # Until the window is drawn whole, its thumbnails come and the preview shows img1 (the show
  # runs there, and comes round to it again within a round of its four pictures).
  deadline=$((SECONDS + 40))
  until shoot "$shots/builder-$dpi.png" && sleep 1 && shoot "$shots/builder-$dpi.png" &&
        preview_shows "$shots/builder-$dpi.png" "$dpi" "20,64,128" >/dev/null; do
    [ $SECONDS -lt $deadline ] || { preview_shows "$shots/builder-$dpi.png" "$dpi" "20,64,128"; fail "the preview at $dpi dpi does not show img1"; }
    sleep 1
  done
  ok "the builder at $dpi dpi, its preview showing the first picture: $shots/builder-$dpi.png"
  if [ "$dpi" = 96 ]; then
    # The show runs on in the preview: img2 after img1's five seconds and its fade.
    deadline=$((SECONDS + 15))
    until shoot "$shots/builder-running.png" && preview_shows "$shots/builder-running.png" 96 "40,64,128" >/dev/null; do
      [ $SECONDS -lt $deadline ] || { preview_shows "$shots/builder-running.png" 96 "40,64,128"; fail "the preview does not run the show on to img2"; }
      sleep 0.5
    done
    ok "the preview runs the show, img2 after img1: $shots/builder-running.png"
  fi
  close || fail "the builder did not close at $dpi dpi"
done
wine reg add "$desktop" /v LogPixels /t REG_DWORD /d 96 /f >/dev/null

# A show from the folder, opened as a double-click on it does.
wine "$sspack" project init "$(win "$work/pics")" >/dev/null || fail "sspack project init"
wine "$work/ssbuilder.exe" "$(win "$work/pics/show.json")" >/dev/null 2>&1 &
pid=$!
id=$(wait_window "show.json - Screen Saver Builder" 30) || fail "the show did not open"
sleep 3
# Alt+I reaches the list; the first picture goes two places down.
keys "$id" alt+i Home ctrl+Down ctrl+Down
keys "$id" alt+t End shift+Home
text "$id" "Harbour Days"
keys "$id" alt+l
# Another picture selected: the preview follows within a second.
keys "$id" alt+i Home
sleep 1
shoot "$shots/builder-selected.png"
preview_shows "$shots/builder-selected.png" 96 "40,64,128" || fail "the preview did not follow the selection"
ok "the preview follows the selection"
# The selected picture's caption, in the box under the list.
keys "$id" Tab
text "$id" "Quay at dusk"
# The preview shows it over its picture at once; kept for a person to look at.
sleep 1
shoot "$shots/builder-caption.png"
# Saved where it was opened, built where it says (F7), without a dialog, and installed (Yes).
put ScreenSaveActive 0
keys "$id" ctrl+s
wait_window "show.json - Screen Saver Builder" 10 >/dev/null || fail "the show was not saved"
keys "$id" F7
done_box=$(wait_window "Screen Saver Builder" 60) || fail "the build did not finish"
out=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["output"])' "$work/pics/show.json")
case "$out" in /*) ;; *) out="$work/pics/$out" ;; esac
[ -f "$out" ] || fail "no screen saver built at $out"
keys "$done_box" y
ok "the window saved the show and built its screen saver"

# Installed as sspack.exe install leaves it: a copy in the user's folder, named by its short path.
local_data=$(wine cmd /c 'echo %LOCALAPPDATA%' | tr -d '\r')
installed=$(winepath -u "$local_data\\Screen Savers\\$(basename "$out")" 2>/dev/null)
deadline=$((SECONDS + 10))
until [ -f "$installed" ] && [ "$(value ScreenSaveActive)" = 1 ]; do
  [ $SECONDS -lt $deadline ] || fail "Install did not install $out (ScreenSaveActive '$(value ScreenSaveActive)')"
  sleep 0.5
done
cmp -s "$out" "$installed" || fail "the installed copy $installed is not the screen saver built"
got=$(value SCRNSAVE.EXE)
[ -n "$got" ] && [ "$got" = "${got// /}" ] || fail "SCRNSAVE.EXE is '$got', not a path without spaces"
[ "$(winepath -u "$got" 2>/dev/null)" -ef "$installed" ] || fail "SCRNSAVE.EXE '$got' is not the copy $installed"
ok "Install made the built screen saver the user's, as sspack.exe install does"

python3 - "$work/pics/show.json" <<'PY' || fail "the saved show is not what was done in the window"
import json, sys
show = json.load(open(sys.argv[1]))
names = [p if isinstance(p, str) else p["path"] for p in show["pictures"]]
names = [n.replace("\\", "/").rsplit("/", 1)[-1] for n in names]
assert names == ["img2.png", "img3.png", "img1.png", "img10.png"], names
assert show["settings"]["title"] == "Harbour Days", show["settings"]
assert show["settings"]["shuffle"] is True, show["settings"]
assert show["pictures"][0]["caption"] == "Quay at dusk", show["pictures"][0]
PY
ok "the saved show holds the pictures in the order moved to, the title, shuffle and a caption"

wine "$sspack" build --quiet --project "$(win "$work/pics/show.json")" -o "$(win "$work/cli.scr")" \
  --stub "$(win "$work/saver.scr")" >/dev/null || fail "sspack build --project"
cmp "$work/cli.scr" "$out" || fail "the window's screen saver differs from sspack's"
ok "the window's screen saver is byte for byte sspack's build of the saved show"

keys "$id" alt+F4
wait_exit $pid 20 || fail "the builder did not close"
exit 0
