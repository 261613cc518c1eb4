# Sourced by the Wine tests that show windows: a display of their own.
# start_xvfb FIRST LAST: starts Xvfb (1280 × 1024) on the first free display
# number from FIRST to LAST, sets DISPLAY and `xvfb` (its process, for the
# test's cleanup), and waits until it answers.
start_xvfb() {
  local n display=""
  for n in $(seq "$1" "$2"); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=:$n; break; }
  done
  [ -n "$display" ] || { echo "no free display from :$1 to :$2" >&2; return 1; }
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=$display
  for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
}
