#!/usr/bin/env bash
# check-shipped.sh OBJDUMP FILE [--max-size BYTES] [--large-address-aware]: fails when a binary
# that ships carries debug sections, has no debug link to its FILE.debug (or that file lacks the
# debug information), is larger than BYTES or lacks the large-address-aware flag.
set -uo pipefail
objdump=$1 file=$2
shift 2
max="" laa=""
while [ $# -gt 0 ]; do
  case $1 in
    --max-size) max=$2; shift 2 ;;
    --large-address-aware) laa=1; shift ;;
    *) echo "check-shipped: unknown option $1" >&2; exit 2 ;;
  esac
done

status=0
bad() { echo "FAIL: $(basename "$file"): $*"; status=1; }
sections=$("$objdump" -h "$file" | awk '$1 ~ /^[0-9]+$/ { print $2 }')
[ -n "$sections" ] || bad "no sections: not an executable $objdump reads"
debug=$(grep -E '^\.(z?debug|stab|gnu\.debuglto)' <<<"$sections" | tr '\n' ' ')
[ -z "$debug" ] || bad "debug sections: $debug"
grep -qx '.gnu_debuglink' <<<"$sections" || bad "no debug link to $(basename "$file").debug"
# The debug link must lead to the file beside, with its CRC, and that file to the debug sections.
grep -q 'Found separate debug info file' <<<"$("$objdump" -Wk "$file" 2>&1)" ||
  bad "its debug link does not find $(basename "$file").debug"
grep -q '\.debug_info' <<<"$("$objdump" -h "$file.debug" 2>/dev/null)" ||
  bad "$(basename "$file").debug has no debug information"
size=$(stat -c %s "$file")
if [ -n "$max" ] && [ "$size" -gt "$max" ]; then bad "$size bytes, more than $max"; fi
if [ -n "$laa" ] && ! grep -qi 'large address aware' <<<"$("$objdump" -p "$file")"; then
  bad "not large-address-aware"
fi
[ $status -eq 0 ] && echo "$(basename "$file"): $size bytes, stripped, debug link set"
exit $status
