#!/usr/bin/env bash
# check-paths.sh over small trees: each line alone in a file, and whether the check must fail.
# The cases spell the root as %R% and the tree as @HERE@, so that this file passes the check.
set -uo pipefail
check=$(dirname "$0")/check-paths.sh
work=$(mktemp -d -t check-paths.XXXXXX)
trap 'rm -rf "$work"' EXIT
status=0
while IFS='|' read -r expect line; do
  rm -rf "$work/tree" && mkdir -p "$work/tree/src"
  line=${line//@HERE@/$work/tree}
  printf '%s\n' "${line//%R%//}" >"$work/tree/src/file.txt"
  if bash "$check" "$work/tree" >/dev/null; then got=pass; else got=fail; fi
  if [ "$got" != "$expect" ]; then
    echo "FAIL: expected $expect, got $got: $line"
    status=1
  fi
done <<'CASES'
fail|add_subdirectory(%R%home/alice/src/googletest)
fail|cp out.scr %R%work/shared/testdata/x
fail|File = "%R%tmp/fuzz-package.scr";
fail|set(DATA C:\%R%Users\bob\pictures)
fail|cat "@HERE@/tests/data/a.bmp"
pass|add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest)
pass|work=$(mktemp -d "${TMPDIR:-/tmp}/e2e.XXXXXX")
pass|readlink /proc/self/exe
pass|see https://example.com/home/index.html and out/work/x
pass|a relative path: ../share/screensaver/saver.scr
CASES
[ $status -eq 0 ] && echo "check-paths: every case as expected"
exit $status
