#!/usr/bin/env bash
# sspack.exe install and uninstall under Wine, which cannot start a screen saver by itself: the
# copy in the user's folder and the desktop values they leave, over a screen saver chosen before,
# and what uninstall puts back. The prefix's own values are put back at the end.
set -euo pipefail
saver=$1 sspack=$2
source "$(dirname "$0")/../lib/common.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e-install.XXXXXX")
desktop='HKCU\Control Panel\Desktop'

# value NAME: a desktop value, empty when absent.
value() {
  { wine reg query "$desktop" /v "$1" 2>/dev/null || true; } | tr -d '\r' | sed -n "s/^ *$1 *REG_SZ *//p"
}
# put NAME VALUE: sets it, or removes it when VALUE is empty.
put() {
  if [ -n "$2" ]; then wine reg add "$desktop" /v "$1" /t REG_SZ /d "$2" /f >/dev/null
  else wine reg delete "$desktop" /v "$1" /f >/dev/null 2>&1 || true; fi
}
was_saver=$(value SCRNSAVE.EXE) was_active=$(value ScreenSaveActive)
trap 'put SCRNSAVE.EXE "$was_saver"; put ScreenSaveActive "$was_active"; rm -rf "$work"' EXIT

convert -size 8x8 xc:green "BMP3:$work/a.bmp"
wine "$sspack" build -o "$(win "$work/Holiday Trip.scr")" --stub "$(win "$saver")" "$(win "$work/a.bmp")"
cp "$saver" "$work/before.scr"
before=$(win "$work/before.scr")
put SCRNSAVE.EXE "$before"
put ScreenSaveActive 0

wine "$sspack" install --no-settings "$(win "$work/Holiday Trip.scr")" >"$work/out"
local_data=$(wine cmd /c 'echo %LOCALAPPDATA%' | tr -d '\r')
copy="$local_data\\Screen Savers\\Holiday Trip.scr"
grep -qF "Installed $copy as your screen saver." "$work/out" || fail "install says: $(cat "$work/out")"
unix_copy=$(winepath -u "$copy" 2>/dev/null)
cmp -s "$work/Holiday Trip.scr" "$unix_copy" || fail "no copy of the screen saver at $copy"
got=$(value SCRNSAVE.EXE)
[ -n "$got" ] && [ "$got" = "${got// /}" ] || fail "SCRNSAVE.EXE is '$got', not a path without spaces"
[ "$(winepath -u "$got" 2>/dev/null)" -ef "$unix_copy" ] || fail "SCRNSAVE.EXE '$got' is not the copy $copy"
[ "$(value ScreenSaveActive)" = 1 ] || fail "ScreenSaveActive is '$(value ScreenSaveActive)' after install"
ok "install copies the screen saver to the user's folder and makes it the screen saver by its short path"

wine "$sspack" install --no-settings "$(win "$work/Holiday Trip.scr")" >/dev/null
wine "$sspack" uninstall "Holiday Trip.scr" >/dev/null
[ ! -e "$unix_copy" ] || fail "uninstall left $copy"
[ "$(value SCRNSAVE.EXE)" = "$before" ] || fail "after uninstall SCRNSAVE.EXE is '$(value SCRNSAVE.EXE)', not '$before'"
[ "$(value ScreenSaveActive)" = 0 ] || fail "after uninstall ScreenSaveActive is '$(value ScreenSaveActive)', not 0"
ok "uninstall, after installing twice, removes the copy and puts back the screen saver chosen before"

got=0
wine "$sspack" install --no-settings "$(win "$saver")" 2>"$work/err" || got=$?
[ $got -eq 1 ] && grep -q 'carries no screen saver package' "$work/err" || fail "installing the bare program: exit $got, $(cat "$work/err")"
got=0
wine "$sspack" uninstall "Holiday Trip.scr" 2>"$work/err" || got=$?
[ $got -eq 1 ] && grep -qF 'Holiday Trip.scr is not installed' "$work/err" || fail "uninstalling again: exit $got, $(cat "$work/err")"
[ "$(value SCRNSAVE.EXE)" = "$before" ] || fail "a refused uninstall changed SCRNSAVE.EXE"
ok "the bare program and one not installed are refused, changing nothing"
