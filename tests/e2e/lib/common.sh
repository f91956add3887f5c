# Shared by the e2e scripts (sourced): Windows paths, waiting for windows, exit codes.

win() { echo "Z:${1//\//\\}"; }

# wait_window NAME [SECONDS]: prints the X id of the first visible window named exactly NAME.
wait_window() {
  local name=$1 limit=${2:-30} id
  local deadline=$((SECONDS + limit))
  while [ $SECONDS -lt $deadline ]; do
    id=$(xdotool search --onlyvisible --name "^${name}\$" 2>/dev/null | head -n 1)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.2
  done
  echo "no window named '$name' within ${limit}s" >&2
  return 1
}

# wait_no_window NAME [SECONDS]: until no visible window is named exactly NAME.
wait_no_window() {
  local name=$1 limit=${2:-30}
  local deadline=$((SECONDS + limit))
  while [ $SECONDS -lt $deadline ]; do
    [ -z "$(xdotool search --onlyvisible --name "^${name}\$" 2>/dev/null)" ] && return 0
    sleep 0.2
  done
  echo "a window named '$name' still there after ${limit}s" >&2
  return 1
}

# wait_exit PID SECONDS: waits for a background process; its exit code, or 124 after the limit
# (the process is then killed).
wait_exit() {
  local pid=$1 limit=$2
  local deadline=$((SECONDS + limit))
  while kill -0 "$pid" 2>/dev/null; do
    if [ $SECONDS -ge $deadline ]; then
      kill "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
      return 124
    fi
    sleep 0.1
  done
  local rc=0
  wait "$pid" || rc=$?
  return $rc
}

# same_outside_notice SHOT REFERENCE: whether two pictures have the same pixels with the notice
# label's corner blanked in both (says how many differ when they do not).
same_outside_notice() {
  local a="${1%.png}-a.png" b="${1%.png}-b.png" diff
  convert "$1" -fill black -draw 'rectangle 0,0 479,63' "$a"
  convert "$2" -fill black -draw 'rectangle 0,0 479,63' "$b"
  diff=$(compare -metric AE "$a" "$b" null: 2>&1)
  rm -f "$a" "$b"
  [ "$diff" = "0" ] || { echo "  $diff pixels differ"; return 1; }
}

# wait_shows SHOT REFERENCE SECONDS: takes screenshots into SHOT until one is the same as
# REFERENCE outside the notice; fails (saying how it differs) when none is within SECONDS.
wait_shows() {
  local deadline=$((SECONDS + $3))
  while [ $SECONDS -lt $deadline ]; do
    import -window root "$1"
    same_outside_notice "$1" "$2" >/dev/null && return 0
    sleep 0.2
  done
  same_outside_notice "$1" "$2"
  return 1
}

# Ends the script; programs it left running in the background go with it, so that nobody waits
# on them.
fail() {
  echo "FAIL: $*"
  local jobs
  jobs=$(jobs -p)
  [ -z "$jobs" ] || kill $jobs 2>/dev/null
  exit 1
}
ok() { echo "ok: $*"; }

# key_ends ID PID KEY: gives window ID the focus and sends KEY until process PID ends (a key can
# arrive before Wine has taken the focus over, so it is sent again). Returns the process's exit
# code, or 124 when five tries did not end it (the process is then killed).
key_ends() {
  local id=$1 pid=$2 key=$3 deadline
  for _ in 1 2 3 4 5; do
    xdotool windowfocus "$id" 2>/dev/null
    sleep 0.5
    xdotool key "$key"
    deadline=$((SECONDS + 3))
    while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
    if ! kill -0 "$pid" 2>/dev/null; then
      local rc=0
      wait "$pid" || rc=$?
      return $rc
    fi
  done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 124
}

# Several monitors for Wine: a nested X server (Xephyr) with Xinerama, each of its screens a
# monitor. start_xephyr -origin X,Y -screen WxH...: one on the display of the moment, whose
# screens lie at the given origins (the first one is Wine's primary), as the display of
# everything that follows. stop_xephyr: ends it and gives the display back; the caller's EXIT
# trap calls it too, so that no Xephyr outlives the script.
xephyr_pid=""
xephyr_host_display=""
start_xephyr() {
  local fdfile num
  fdfile=$(mktemp "${TMPDIR:-/tmp}/xephyr-display.XXXXXX")
  xephyr_host_display=$DISPLAY
  exec 4>"$fdfile"
  Xephyr -displayfd 4 +xinerama "$@" -nolisten tcp >/dev/null 2>&1 &
  xephyr_pid=$!
  for _ in $(seq 100); do
    [ -s "$fdfile" ] && break
    sleep 0.05
  done
  exec 4>&-
  num=$(tr -dc '0-9' <"$fdfile")
  rm -f "$fdfile"
  [ -n "$num" ] || fail "Xephyr did not start"
  export DISPLAY=":$num"
}
stop_xephyr() {
  if [ -n "$xephyr_pid" ]; then
    # Wine's programs of this prefix end while their display is still there.
    timeout 20 wineserver -w 2>/dev/null
    kill "$xephyr_pid" 2>/dev/null
    wait "$xephyr_pid" 2>/dev/null
    xephyr_pid=""
    export DISPLAY=$xephyr_host_display
  fi
}
