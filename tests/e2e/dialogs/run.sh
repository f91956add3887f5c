#!/usr/bin/env bash
# The settings dialog (/c) and the about window at 96 and 192 pixels per inch, as a person sees
# them: inside each group box and panel, away from their children, every pixel has the
# button-face colour (none is black), also after the about window has covered the dialog. The
# screenshots stay in DIR for a person to look at.
#
#   run.sh SAVER SSPACK WINDOWPROBE DIR
set -uo pipefail
saver=$1 sspack=$2 probe=$3 shots=$4
source "$(dirname "$0")/../lib/common.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e-dialogs.XXXXXX")
title="Dialogs E2E"
desktop='HKCU\Control Panel\Desktop'
# Wine takes the pixels per inch from here when a program starts; the prefix gets its own back.
old_dpi=$(wine reg query "$desktop" /v LogPixels 2>/dev/null | tr -d '\r' | awk '/REG_DWORD/ {print $3}')
restore() {
  if [ -n "$old_dpi" ]; then
    wine reg add "$desktop" /v LogPixels /t REG_DWORD /d $((old_dpi)) /f >/dev/null 2>&1
  else
    wine reg delete "$desktop" /v LogPixels /f >/dev/null 2>&1
  fi
  rm -rf "$work"
}
trap restore EXIT
mkdir -p "$shots"

convert -size 40x30 xc:'#3060c0' "$work/p.bmp"
wine "$sspack" build -o "$(win "$work/dialogs.scr")" --stub "$(win "$saver")" --title "$title" \
  --description "Pictures of the summer by the sea, with a description long enough to wrap onto a second line" \
  --website example.com "$(win "$work/p.bmp")" >/dev/null || fail "sspack build"

# shoot WINDOW-TITLE NAME DPI: a screenshot of the screen, the window cut out of it as NAME.png,
# and the check of every group box and panel in it.
shoot() {
  local name=$2
  wine "$probe" "$1" | tr -d '\r' >"$work/$name.txt" || { echo "  no window '$1' to probe"; return 1; }
  import -window root "$work/$name.png"
  local geometry
  geometry=$(awk '$1 == 0 { printf "%dx%d+%d+%d", $6 - $4, $7 - $5, $4, $5; exit }' "$work/$name.txt")
  convert "$work/$name.png" -crop "$geometry" +repage "$shots/$name.png"
  /usr/bin/python3 - "$work/$name.png" "$work/$name.txt" "$3" <<'PY'
import sys
from PIL import Image

shot = Image.open(sys.argv[1]).convert("RGB")
lines = open(sys.argv[2]).read().splitlines()
scale = int(sys.argv[3]) / 96
face = tuple(int(v) for v in lines[-1].split()[1:4])
windows = []
for line in lines[:-1]:
    depth, cls, style, l, t, r, b, visible = line.split(" ", 8)[:8]
    windows.append((int(depth), cls, int(style, 16), (int(l), int(t), int(r), int(b)), visible == "1"))

bad = 0
for i, (depth, cls, style, (l, t, r, b), visible) in enumerate(windows):
    group = cls.lower() == "button" and style & 0xF == 7  # BS_GROUPBOX
    if not visible or not (group or cls == "SSPanel"):
        continue
    # Inside the frame, below a group box's caption.
    top = round(16 * scale) if group else round(2 * scale)
    side = round(4 * scale) if group else round(2 * scale)
    inside = (l + side, t + top, r - side, b - side)
    children = []
    for d2, _, _, rect, vis in windows[i + 1:]:
        if d2 <= depth:
            break
        if vis:
            m = round(2 * scale)
            children.append((rect[0] - m, rect[1] - m, rect[2] + m, rect[3] + m))
    wrong = black = total = 0
    for y in range(inside[1], inside[3]):
        for x in range(inside[0], inside[2]):
            if any(c[0] <= x < c[2] and c[1] <= y < c[3] for c in children):
                continue
            total += 1
            p = shot.getpixel((x, y))
            if p != face:
                wrong += 1
                black += p == (0, 0, 0)
    print(f"  {cls} at {l},{t}: {total} pixels away from its children, {wrong} not button face, {black} black")
    bad += wrong + (total == 0)
sys.exit(1 if bad else 0)
PY
}

# click WINDOW-TITLE CAPTION: a click in the middle of the window with that caption.
click() {
  local at
  at=$(wine "$probe" "$1" | tr -d '\r' | awk -v c="$2" '$9 == c { print int(($4 + $6) / 2), int(($5 + $7) / 2); exit }')
  [ -n "$at" ] || return 1
  xdotool mousemove $at click 1
}

for dpi in 96 192; do
  echo "--- $dpi dpi"
  wine reg add "$desktop" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
  wine "$work/dialogs.scr" /c &
  pid=$!
  id=$(wait_window "$title") || fail "no settings dialog"
  sleep 1
  shoot "$title" "dialog-$dpi" "$dpi" || fail "the settings dialog at $dpi dpi"
  ok "the settings dialog at $dpi dpi: the group boxes are button face inside"

  click "$title" "About..." || fail "no About... button"
  wait_window About 10 >/dev/null || fail "About... showed no about window"
  sleep 1
  shoot About "about-$dpi" "$dpi" || fail "the about window at $dpi dpi"
  ok "the about window at $dpi dpi: its panel is button face"

  click About Close || fail "no Close button in the about window"
  deadline=$((SECONDS + 10))
  while xdotool search --onlyvisible --name '^About$' >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || fail "Close did not close the about window"
    sleep 0.2
  done
  sleep 1
  shoot "$title" "dialog-$dpi-after-about" "$dpi" || fail "the settings dialog after the about window at $dpi dpi"
  ok "after the about window closed, the group boxes are button face inside"

  code=0
  key_ends "$id" $pid Escape || code=$?
  [ "$code" -eq 0 ] || fail "Escape did not close the settings dialog (exit code $code)"
done
exit 0
