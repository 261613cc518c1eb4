# Sourced by the Wine tests (after `set -euo pipefail`): what each needs
# around its own steps, written once.
#
#   wine_session NAME BUILD           programs without windows
#   wine_session NAME BUILD display   programs with windows, on a display of their own
#   wine_session NAME BUILD fresh     the same in a prefix made anew for this run
#
# Sets `build` (BUILD's full path), `work` (a scratch folder, removed at the
# end), WINEPREFIX and WINEDEBUG, and defines fail, which prints NAME and
# its message and ends the test.
#
# Without windows, the programs run in the build's own prefix
# (BUILD/wine, which scripts/build-windows.sh makes), beside the test
# programs CTest runs there at the same time; its server is theirs too,
# and left alone.
#
# With windows, they run in another prefix (BUILD/wine-display, made at
# the first run by scripts/wine-prefix.sh; `fresh`: BUILD/wine-NAME, made
# anew at each run), whose server and desktop are this test's alone: CTest
# runs such tests one at a time (RUN_SERIAL), whatever is left in the
# prefix from an earlier run that was killed outright is ended first, and
# on every way out (an end, a failure, a signal) the test's server and the
# programs it runs go, and so does its Xvfb, on a display number no other
# server holds. The prefix starts at 96 dpi without the window's settings.
# A failure leaves a screenshot, BUILD/NAME-failed.png, and names the
# windows then shown. `app` holds the program the test waits on (killed at
# the end), `title` the name of its window where the helpers below want
# one.
wine_session() {
  session_name=$1
  build=$(realpath "$2")
  session_display=${3:-}
  export WINEDEBUG=-all
  work=$(mktemp -d)
  app=""
  xvfb=""
  trap session_end EXIT
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
  if [ -z "$session_display" ]; then
    export WINEPREFIX=$build/wine
    return 0
  fi
  export WINEPREFIX=$build/wine-display
  [ "$session_display" = fresh ] && WINEPREFIX=$build/wine-$session_name
  # Whatever is left in the prefix from a run killed outright, ended with
  # its server; no display of anyone's while the prefix is made or reset:
  # the desktop is made on ours, by the test's first program.
  unset DISPLAY
  wineserver -k 2>/dev/null || true
  wineserver --wait 2>/dev/null || true
  [ "$session_display" = fresh ] && rm -rf "$WINEPREFIX"
  "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine-prefix.sh" "$WINEPREFIX"
  dpi 96
  forget_settings
  start_xvfb
}

session_end() {
  local status=$?
  set +e
  [ -n "$app" ] && kill "$app" 2>/dev/null
  if [ -n "$session_display" ]; then
    wineserver -k 2>/dev/null
    wineserver --wait 2>/dev/null
  fi
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
  fi
  rm -rf "$work"
  exit "$status"
}

fail() {
  if [ -n "$session_display" ] && [ -n "$xvfb" ]; then
    # What the screen showed, for whoever reads the failure.
    xwd -root -silent 2>/dev/null | xwdtopnm 2>/dev/null | pnmtopng > "$build/$session_name-failed.png" 2>/dev/null
    echo "$session_name: $* (the screen then: $build/$session_name-failed.png; its windows:" \
      "$(for w in $(xdotool search --onlyvisible --name '.*' 2>/dev/null); do printf '"%s" ' "$(xdotool getwindowname "$w")"; done))" >&2
  else
    echo "$session_name: $*" >&2
  fi
  exit 1
}

# Xvfb (1280 × 1024) on the first display number from 90 to 250 that no
# server holds, nor any lock or socket names (another machine's namespace
# may hold one this one cannot see); ours once it has said it is ready on
# that number, the next number if it ended instead. Sets DISPLAY and xvfb.
start_xvfb() {
  local n
  for n in $(seq 90 250); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    : > "$work/display"
    Xvfb ":$n" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$work/display" > /dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do
      [ -s "$work/display" ] && break
      kill -0 "$xvfb" 2>/dev/null || break
      sleep 0.1
    done
    if [ -s "$work/display" ] && kill -0 "$xvfb" 2>/dev/null; then
      export DISPLAY=:$n
      return 0
    fi
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    xvfb=""
  done
  fail "no free display from :90 to :250"
}

# The prefix's screen scale, in dots per inch.
dpi() {
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f > /dev/null 2>&1
  wineserver --wait
}
# The window's settings (where the preview was left, the language) forgotten.
forget_settings() {
  wine reg delete 'HKCU\Software\QOV Unpacker' /f > /dev/null 2>&1 || true
  wineserver --wait
}
# A path of this machine as the programs see it (its root is drive Z:).
winpath() { echo "Z:${1//\//\\}"; }

# SHOT [WINDOW]: the screen, or the window whose name matches WINDOW
# alone, as BUILD/SHOT.png.
shot() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  if [ -z "${2:-}" ]; then
    xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > "$build/$1.png"
    return
  fi
  eval "$(xdotool search --onlyvisible --name "$2" getwindowgeometry --shell | sed -n 1,6p)"
  xwd -root -silent | xwdtopnm 2>/dev/null | pnmcut -left "$X" -top "$Y" -width "$WIDTH" -height "$HEIGHT" 2>/dev/null \
    | pnmtopng > "$build/$1.png"
}

# How many windows named NAME are shown.
windows() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | wc -l; }
# Until COUNT windows are named NAME (the window, or it and a box); a
# program's first start in a prefix can take Wine a while.
wait_for() {  # NAME COUNT
  for _ in $(seq 600); do
    [ "$(windows "$1")" -ge "$2" ] && return 0
    sleep 0.1
  done
  fail "no window named $1 (wanted $2)"
}
# Until fewer than COUNT windows are named NAME.
wait_gone() {  # NAME COUNT
  for _ in $(seq 200); do
    [ "$(windows "$1")" -lt "$2" ] && return 0
    sleep 0.1
  done
  fail "the window named $1 stayed"
}
# Until `app` has ended; WHY is the failure's message otherwise.
wait_ended() {  # WHY
  for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app" 2>/dev/null && fail "$1"
  app=""
}
# The outer size of the window named NAME, as WIDTHxHEIGHT.
size_of() {
  xdotool search --onlyvisible --name "^$1\$" getwindowgeometry 2>/dev/null | awk '/Geometry/ {print $2; exit}'
}

key() { xdotool key --delay 50 "$@"; sleep 0.3; }
type_text() { xdotool type --delay 20 "$1"; sleep 0.3; }
# Without a window manager, the X focus is handed to the window whose name
# matches WINDOW as one would.
focus() { xdotool windowfocus --sync "$(xdotool search --onlyvisible --name "$1" | head -1)"; sleep 0.3; }
# A click at DX, DY in the window named `title`, the pointer put back
# where it was: without a window manager the keys go to the window under
# the pointer.
click_in_window() {  # DX DY
  local X Y WIDTH HEIGHT SCREEN WINDOW pointer
  pointer=$(xdotool getmouselocation --shell | sed -n 1,2p | tr '\n' ' ')
  eval "$(xdotool search --onlyvisible --name "^$title\$" getwindowgeometry --shell | sed -n 1,6p)"
  xdotool mousemove $((X + $1)) $((Y + $2)) click 1
  sleep 1
  eval "$pointer"
  xdotool mousemove "$X" "$Y"
}
