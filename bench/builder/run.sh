#!/usr/bin/env bash
# The builder window under Wine with a folder of photos dropped onto it once it is up, watched
# from outside by builderprobe: how soon every picture is listed, the longest its thread keeps a
# message waiting while the list fills and the thumbnails come, and the peak working set with
# every thumbnail made; then
# a project of BUILDER_BENCH_PROJECT (100) of those photos: how soon the preview shows a change
# on the screen, and during its build (reduced to 1920x1080, so that each photo is decoded and
# encoded again), the longest wait and the progress bar's spacing.
# BUILDER_BENCH_PHOTOS (1000) photos of BUILDER_BENCH_SIZE (4000x3000, 12 MP); generated once
# into BUILDER_BENCH_DIR when given (they take a while), else into a scratch folder.
# Given another ssbuilder.exe (one built before a change, copied aside), its folder is timed
# first the same way, for the two side by side.
# Run through scripts/wine-run:
#   run.sh ssbuilder.exe builderprobe.exe [OTHER-ssbuilder.exe]
set -uo pipefail
builder=$1 probe=$2 other=${3:-}
count=${BUILDER_BENCH_PHOTOS:-1000} size=${BUILDER_BENCH_SIZE:-4000x3000} seconds=${BUILDER_BENCH_SECONDS:-30}
source "$(dirname "$0")/../../tests/e2e/lib/common.sh"
source "$(dirname "$0")/../saver/common.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/builder-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
photos=${BUILDER_BENCH_DIR:-$work/photos}/$count-$size
mkdir -p "$photos"
# A few distinct photos, copied under many names: the decode's work is the same for each.
if [ "$(find "$photos" -name '*.jpg' | wc -l)" -ne "$count" ]; then
  seeds=('#204080-#c03020' '#408020-#2040c0' '#802040-#40c020' '#c08020-#202080')
  for n in 0 1 2 3; do noisy_photo "$work/seed$n.jpg" "$size" "${seeds[n]}"; done
  for ((i = 0; i < count; i++)); do cp "$work/seed$((i % 4)).jpg" "$photos/photo$(printf %04d "$i").jpg"; done
fi
# The builder finds the stub beside itself, as in the zip.
cp "$builder" "$work/ssbuilder.exe"
cp "$(dirname "$builder")/saver.scr" "$work/saver.scr"
# The project: its first photos, built beside it.
project_count=${BUILDER_BENCH_PROJECT:-100}
python3 - "$work/show.json" "$(win "$work/bench.scr")" "$project_count" \
  $(for ((i = 0; i < project_count && i < count; i++)); do win "$photos/photo$(printf %04d "$i").jpg"; done) <<'PY'
import json, sys
out, scr, n, pictures = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
json.dump({"output": scr, "settings": {"title": "Builder bench", "fit_within": "1920x1080"}, "pictures": pictures}, open(out, "w"), indent=1)
PY
echo "builder window, $count photos of $size added as a folder, watched for $seconds s"
echo "(targets: every entry listed within 1 s; no message waiting longer than 50 ms; at most 150 MB;"
echo " the preview following a change within 1 s)"
status=0
if [ -n "$other" ]; then
  mkdir -p "$work/other"
  cp "$other" "$work/other/ssbuilder.exe"
  echo "-- $other"
  wine "$probe" "$(win "$work/other/ssbuilder.exe")" "$(win "$photos")" "$count" "$seconds" || status=1
  echo "-- $builder"
fi
wine "$probe" "$(win "$work/ssbuilder.exe")" "$(win "$photos")" "$count" "$seconds" "$(win "$work/show.json")" || status=1
exit $status
