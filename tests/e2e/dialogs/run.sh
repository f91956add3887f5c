#!/usr/bin/env bash
# The settings dialog (/c) and the about window at 96, 120, 144, 168, 192 and 240 pixels per
# inch, as a person sees them: inside each group box and panel, away from their children, every
# pixel has the button-face colour (none is black), also after the about window has covered the
# dialog; every caption fits its window by the extent of its text in the window's font, the inputs
# keep one left edge and one height, and a caption naming an input ends with a colon. The
# package's title and description mix German, Russian, Greek, Japanese and an emoji. The
# screenshots stay in DIR for a person to look at.
#
#   run.sh SAVER SSPACK WINDOWPROBE DIR
set -uo pipefail
saver=$1 sspack=$2 probe=$3 shots=$4
source "$(dirname "$0")/../lib/common.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e-dialogs.XXXXXX")
title="Köln Фото 写真 🏖"
desktop='HKCU\Control Panel\Desktop'
# Wine takes the pixels per inch from here when a program starts. The tests' prefix runs at 96,
# as wineboot made it: the run ends there whatever the value it found.
restore() {
  wine reg add "$desktop" /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
  rm -rf "$work"
}
trap restore EXIT
mkdir -p "$shots"
# Windows links its dialog faces to fonts with the scripts they lack; the prefix gets the same
# for Tahoma from the Debian fonts that carry Chinese and Japanese characters and emoji.
for face in Tahoma "Tahoma Bold"; do
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v "$face" \
    /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei\0Symbola_hint.ttf,Symbola' /f >/dev/null ||
    fail "the font links"
done

convert -size 40x30 xc:'#3060c0' "$work/p.bmp"
wine "$sspack" build -o "$(win "$work/dialogs.scr")" --stub "$(win "$saver")" --title "$title" \
  --description "Bilder vom Meer, Фото моря, Φωτογραφίες της θάλασσας, 海の写真 🌊" \
  --website example.com "$(win "$work/p.bmp")" >/dev/null || fail "sspack build"

# The longest texts a package holds (64 and 400 characters): the about window grows to show
# them whole, the title wrapped only past the widest window.
long_title="Sommerferien an der Ostsee mit der ganzen Familie im Juli 2024 🏖"
long_text="Zwei Wochen am Meer: der Strand von Ahrenshoop am Morgen, die Steilküste im Abendlicht, \
Boote im Hafen von Wustrow, der Darßer Urwald nach dem Regen, Kraniche über den Wiesen, \
Sandburgen der Kinder, das Fischbrötchen am Anleger, Sonnenuntergänge über der Ostsee und \
ein Gewitter über dem Bodden. Фото моря, Φωτογραφίες της θάλασσας, 海の写真. Alle Bilder \
aufgenommen im Juli, nach Tag sortiert. Viel Spaß"
wine "$sspack" build -o "$(win "$work/long.scr")" --stub "$(win "$saver")" --title "$long_title" \
  --description "$long_text" "$(win "$work/p.bmp")" >/dev/null || fail "sspack build with the longest texts"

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
    depth, cls, style, l, t, r, b, visible, w, h = line.split(" ", 10)[:10]
    caption = line.split(" ", 10)[10] if len(line.split(" ", 10)) > 10 else ""
    windows.append((int(depth), cls, int(style, 16), (int(l), int(t), int(r), int(b)), visible == "1",
                    (int(w), int(h)), caption))

bad = 0
for i, (depth, cls, style, (l, t, r, b), visible, _, _) in enumerate(windows):
    group = cls.lower() == "button" and style & 0xF == 7  # BS_GROUPBOX
    if not visible or not (group or cls == "SSPanel"):
        continue
    # Inside the frame, below a group box's caption.
    top = round(16 * scale) if group else round(2 * scale)
    side = round(4 * scale) if group else round(2 * scale)
    inside = (l + side, t + top, r - side, b - side)
    children = []
    for d2, _, _, rect, vis, _, _ in windows[i + 1:]:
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

# Each caption in the room its window gives it.
for depth, cls, style, (l, t, r, b), visible, (w, h), caption in windows[1:]:
    if not visible or not caption:
        continue
    kind = cls.lower()
    room = r - l
    if kind == "button":
        btype = style & 0xF
        room -= round(16 * scale) if btype in (2, 3, 7) else round(4 * scale)
    elif kind != "static":
        continue
    if w > room or (kind == "static" and h > b - t):
        print(f"  cut: {cls} '{caption}' needs {w}x{h}, has {room}x{b - t}")
        bad += 1

# A caption cut by its window leaves its letters touching the window's last column: that column
# of a label or check box on the button face holds no dark pixel.
for depth, cls, style, (l, t, r, b), visible, _, caption in windows[1:]:
    kind = cls.lower()
    # Depth 1 is the form's own: the notice, hidden under the panel in this mode.
    if depth < 2 or not visible or not caption or r <= l or b <= t:
        continue
    if not (kind == "static" or (kind == "button" and style & 0xF in (2, 3))):
        continue
    if shot.getpixel((l, t)) != face:
        continue  # on a background of its own (the notice)
    dark = [y for y in range(t, b) if sum(shot.getpixel((r - 1, y))) < 3 * 128]
    if dark:
        print(f"  cut on screen: {cls} '{caption}' has text in its last column {r - 1}")
        bad += 1

# The inputs of one container keep one left edge and one height; a label that names an input on
# its right ends with a colon, unless the row goes on with a label after the input (a sentence).
for i, (depth, cls, _, _, _, _, _) in enumerate(windows):
    kids = []
    for d2, c2, s2, rect, vis, ext, cap in windows[i + 1:]:
        if d2 <= depth:
            break
        if d2 == depth + 1 and vis:
            kids.append((c2.lower(), rect, cap))
    inputs = [k for k in kids if k[0] in ("edit", "combobox")]
    if len({k[1][0] for k in inputs}) > 1 or len({k[1][3] - k[1][1] for k in inputs}) > 1:
        print(f"  ragged inputs in {cls}: " + ", ".join(f"{k[0]} at x {k[1][0]}, {k[1][3] - k[1][1]} high" for k in inputs))
        bad += 1
    row = lambda a, c: a[1] < c[3] and c[1] < a[3]
    for kind, rect, cap in kids:
        if kind != "static" or not cap:
            continue
        after = [k for k in inputs if k[1][0] >= rect[2] and row(rect, k[1])]
        if not after:
            continue
        near = min(after, key=lambda k: k[1][0])
        sentence = any(k[0] == "static" and k[1][0] >= near[1][2] and row(rect, k[1]) for k in kids)
        if not sentence and not cap.endswith(":"):
            print(f"  no colon: '{cap}'")
            bad += 1
sys.exit(1 if bad else 0)
PY
}

# click WINDOW-TITLE CAPTION: a click in the middle of the window with that caption.
click() {
  local at
  at=$(wine "$probe" "$1" | tr -d '\r' | awk -v c="$2" '$11 == c { print int(($4 + $6) / 2), int(($5 + $7) / 2); exit }')
  [ -n "$at" ] || return 1
  xdotool mousemove $at click 1
}

for dpi in 96 120 144 168 192 240; do
  echo "--- $dpi dpi"
  wine reg add "$desktop" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
  wine "$work/dialogs.scr" /c &
  pid=$!
  id=$(wait_window "$title") || fail "no settings dialog"
  sleep 1
  shoot "$title" "dialog-$dpi" "$dpi" || fail "the settings dialog at $dpi dpi"
  ok "the settings dialog at $dpi dpi: the group boxes are button face inside, the captions fit, the inputs line up"

  click "$title" "About..." || fail "no About... button"
  wait_window About 10 >/dev/null || fail "About... showed no about window"
  sleep 1
  shoot About "about-$dpi" "$dpi" || fail "the about window at $dpi dpi"
  ok "the about window at $dpi dpi: its panel is button face, its captions fit"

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

  wine "$work/long.scr" /c &
  pid=$!
  id=$(wait_window "$long_title") || fail "no settings dialog for the longest texts"
  sleep 1
  click "$long_title" "About..." || fail "no About... button"
  wait_window About 10 >/dev/null || fail "About... showed no about window"
  sleep 1
  shoot About "about-long-$dpi" "$dpi" || fail "the about window with the longest texts at $dpi dpi"
  ok "the about window at $dpi dpi holds a title of 64 and a description of 400 characters"
  click About Close || fail "no Close button in the about window"
  wait_no_window About 10 || fail "Close did not close the about window"
  code=0
  key_ends "$id" $pid Escape || code=$?
  [ "$code" -eq 0 ] || fail "Escape did not close the settings dialog (exit code $code)"
done
exit 0
