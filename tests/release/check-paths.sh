#!/usr/bin/env bash
# check-paths.sh DIR: fails when a text file of DIR (its tracked files, in a git checkout) names
# an absolute path of a build machine: the checkout itself, a home or work directory, a fixed
# scratch file. Such a path works on the machine that wrote it and nowhere else. The system's
# own places (/usr, /etc, /proc) are the same on every machine and are left alone.
set -euo pipefail
dir=$(cd "$1" && pwd)
cd "$dir"

places='/(home|root|work|Users|mnt|srv|media|builds?|tmp|var/tmp|opt)/[A-Za-z0-9_.-]|[A-Za-z]:[\\/]+(Users|Documents and Settings)[\\/]'
# Where this checkout lies is equally foreign to another machine.
places+="|$(printf '%s' "$dir" | sed 's/[][\.*^$(){}?+|]/\\&/g')([/\"' ]|$)"
pattern="(^|[^A-Za-z0-9_.~/-])($places)"

if git -C "$dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  found=$(git grep -n -I -E "$pattern" -- . || true)
else
  found=$(grep -rn -I -E "$pattern" --exclude-dir=out --exclude-dir=.git . || true)
fi
if [ -n "$found" ]; then
  echo "absolute paths of a build machine:"
  echo "$found"
  exit 1
fi
echo "no absolute path of a build machine in $dir"
