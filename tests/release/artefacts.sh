#!/usr/bin/env bash
# artefacts.sh RELEASE_DIR: the packages of scripts/release as users get them. The .deb unpacked
# with dpkg-deb: its sspack names the release and builds a screen saver with the stub it carries,
# found without --stub; lintian finds nothing. The Windows zip unpacked: the tool and the user's
# guide (CRLF text, not the developer README) at its top, the bare program apart in stub/; under
# Wine its sspack.exe builds a screen saver, again without --stub, which runs full-screen until a
# key ends it.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
# shellcheck source=../e2e/lib/common.sh
source "$top/tests/e2e/lib/common.sh"

if [ "${1:-}" = --wine ]; then  # under scripts/wine-run: DIR (the unpacked zip) WORK VERSION
  dir=$2 work=$3 version=$4
  got=$(wine "$dir/sspack.exe" --version | tr -d '\r')
  [ "$got" = "sspack $version" ] || fail "sspack.exe --version says '$got'"
  wine "$dir/sspack.exe" build -o "$(win "$work/zip.scr")" --title "Zip Test" "$(win "$work/pic.bmp")" ||
    fail "sspack.exe build without --stub"
  cmp -s -n "$(stat -c %s "$dir/stub/saver.scr")" "$dir/stub/saver.scr" "$work/zip.scr" ||
    fail "the screen saver does not start with the zip's stub/saver.scr"
  wine "$work/zip.scr" /s &
  pid=$!
  id=$(wait_window "Zip Test" 60) || fail "the screen saver from the zip shows no window"
  key_ends "$id" "$pid" a || fail "a key did not end the screen saver from the zip"
  ok "zip: sspack.exe $version builds a screen saver with its stub/saver.scr; it runs until a key"
  exit 0
fi

release=$1
work=$(mktemp -d -t artefacts.XXXXXX)
trap 'rm -rf "$work"' EXIT
deb=$(ls "$release"/*.deb 2>/dev/null | head -n 1)
zip=$(ls "$release"/*-win32.zip 2>/dev/null | head -n 1)
[ -n "$deb" ] && [ -n "$zip" ] || fail "no .deb and Windows zip in $release"
convert -size 64x48 gradient:'#c04000-#2040a0' "BMP3:$work/pic.bmp" || fail "no picture"

version=$(dpkg-deb -f "$deb" Version)
dpkg-deb -x "$deb" "$work/deb" || fail "dpkg-deb -x $deb"
sspack=$work/deb/usr/bin/sspack stub=$work/deb/usr/share/screensaver/saver.scr
got=$("$sspack" --version)
[ "$got" = "sspack $version" ] || fail "the packaged sspack --version says '$got', the package $version"
"$sspack" build -o "$work/deb.scr" --title "Deb Test" "$work/pic.bmp" || fail "the packaged sspack build without --stub"
cmp -s -n "$(stat -c %s "$stub")" "$stub" "$work/deb.scr" || fail "the screen saver does not start with the packaged stub"
info=$("$sspack" info "$work/deb.scr") || fail "sspack info"
grep -qx "stub version: *$version (Screen Saver)" <<<"$info" || fail "sspack info does not name stub version $version: $info"
grep -q 'libjpeg62-turbo' <<<"$(dpkg-deb -f "$deb" Depends)" || fail "the package does not depend on libjpeg62-turbo"
lintian --fail-on error,warning "$deb" 2>/dev/null || fail "lintian: $(lintian "$deb" 2>&1)"
ok "deb: sspack $version builds a screen saver with the packaged stub; lintian is content"

unzip -q "$zip" -d "$work/zip" || fail "unzip $zip"
dir=$(ls -d "$work"/zip/*/ | head -n 1)
dir=${dir%/}
for f in stub/saver.scr ssbuilder.exe sspack.exe README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt; do
  [ -s "$dir/$f" ] || fail "the zip has no $f"
done
# Nothing but the tools and texts at the top, the builder window first: the bare program is not
# the first thing to start.
first=$(unzip -Z1 "$zip" | head -n 1)
[ "${first##*/}" = ssbuilder.exe ] || fail "the zip starts with $first, not ssbuilder.exe"
top_files=$(cd "$dir" && find . -maxdepth 1 -type f -printf '%f\n' | LC_ALL=C sort | tr '\n' ' ')
[ "$top_files" = "LICENSE.txt README.txt THIRD-PARTY-NOTICES.txt ssbuilder.exe sspack.exe " ] ||
  fail "the zip's top holds $top_files"
guide=$dir/README.txt
lines=$(grep -c '' "$guide") crlf=$(grep -c $'\r$' "$guide")
[ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] || fail "README.txt: $crlf of $lines lines end in CRLF"
! grep -q '^#\|scripts/\|```' "$guide" || fail "README.txt is the developer README"
for topic in 'ssbuilder.exe' 'Add folder...' 'Build...' 'stub\saver.scr' 'sspack build' 'Test' 'sspack install' 'sspack uninstall' 'sspack --help' "$version"; do
  grep -qF "$topic" "$guide" || fail "README.txt does not mention $topic"
done
# The window comes first; sspack.exe is for scripts.
window_at=$(grep -n -m1 -F 'ssbuilder.exe' "$guide" | cut -d: -f1)
[ "$window_at" -lt "$(grep -n -m1 -F 'sspack build' "$guide" | cut -d: -f1)" ] ||
  fail "README.txt shows sspack build before the window"
# What ships is what the e2e and unit tiers ran: the very files of the build trees.
trees=$(cd "$release/.." && pwd)
for pair in "$dir/stub/saver.scr win32/bin/saver.scr" "$dir/sspack.exe win32/bin/sspack.exe" \
            "$dir/ssbuilder.exe win32/bin/ssbuilder.exe" \
            "$stub win32/bin/saver.scr" "$sspack native/bin/sspack"; do
  set -- $pair
  cmp -s "$1" "$trees/$2" || fail "$(basename "$1") in the package is not the tested $2"
done
# Windows lists a screen saver under its string 1; every screen saver made from the stub would be
# listed under the stub's own.
resources=$(i686-w64-mingw32-windres -i "$dir/stub/saver.scr" -O rc) || fail "windres cannot read saver.scr"
! grep -q STRINGTABLE <<<"$resources" || fail "saver.scr carries a string table"
grep -q VERSIONINFO <<<"$resources" && grep -q 'RT_GROUP_ICON' <<<"$resources" ||
  fail "saver.scr lacks its version resource or icon"
"$top/scripts/wine-run" bash "$here/artefacts.sh" --wine "$dir" "$work" "$version" || exit 1
