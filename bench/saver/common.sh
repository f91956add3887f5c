# Shared by the saver benchmarks (sourced, after tests/e2e/lib/common.sh).

# noisy_photo FILE WxH COLOURS: a photo stand-in, a gradient with fine noise at quality 90 (the
# noise makes the entropy decoder work as on a photograph).
noisy_photo() {
  convert -size "$2" gradient:"$3" -attenuate 0.4 +noise Uniform -quality 90 "$1"
}

# peak_mib NAME: the peak working set in MiB of the largest process whose command line names
# NAME: the saver's own process (the others only start it). NAME is best the run's own path:
# others on the machine may be running a show of the same file name.
peak_mib() {
  local peak=0 p v
  for p in $(pgrep -f "$1"); do
    v=$(awk '/VmHWM/ {print int($2 / 1024)}' "/proc/$p/status" 2>/dev/null)
    [ -n "$v" ] && [ "$v" -gt "$peak" ] && peak=$v
  done
  echo "$peak"
}
