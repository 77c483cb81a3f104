# ui_lib.sh: shared steps of the scan window's scripts: a private Xvfb, the scan driver in the
# background, bounded waits for windows and results. Sourced, not run.
#
# Every wait is bounded; every process started here is ended by ui_cleanup (installed as the EXIT
# trap by ui_setup).

UI_WORK=""
UI_XVFB_PID=""
UI_SPY_PID=""
UI_DRIVER_PID=""
UI_RUN=0
UI_FAILURES=0
UI_DRIVER_RC=0
# A cross build's programs run under an emulator: LUMORA_TEST_EMULATOR (set by CTest there) is its command,
# put before each built program; empty otherwise.
read -r -a UI_EMULATOR <<<"${LUMORA_TEST_EMULATOR:-}"
# Sanitizer builds: the libraries' own leaks are not ours.
export LSAN_OPTIONS="suppressions=$(dirname "${BASH_SOURCE[0]}")/lsan.supp:print_suppressions=0"
# xprop prints text outside the locale's code set as octal escapes, and xdotool matches titles in it: both
# run in a UTF-8 locale of their own, whatever the machine's locale is (the programs under test keep theirs).
xprop() { LC_ALL=C.UTF-8 command xprop "$@"; }
xdotool() { LC_ALL=C.UTF-8 command xdotool "$@"; }

# Whether the named programs are installed (else the caller skips, exit status 77).
ui_require() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; return 1; }
  done
}

# Milliseconds on a steady clock.
ui_now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Starts Xvfb on a free display (-displayfd) and keeps one client connected, so that the server
# does not reset between the cases. Sets DISPLAY.
ui_start_xvfb() {
  local fdfile="$UI_WORK/display.$RANDOM"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fdfile" 2>"$UI_WORK/xvfb.log" &
  UI_XVFB_PID=$!
  local i
  for i in $(seq 100); do
    [ -s "$fdfile" ] && break
    sleep 0.05
  done
  [ -s "$fdfile" ] || { echo "Xvfb did not start"; return 1; }
  export DISPLAY=":$(head -n1 "$fdfile")"
  xprop -root -spy >/dev/null 2>&1 &
  UI_SPY_PID=$!
}

ui_stop_pid() {
  local pid=$1
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 0
}

ui_cleanup() {
  ui_stop_pid "$UI_DRIVER_PID"
  ui_stop_pid "$UI_SPY_PID"
  ui_stop_pid "$UI_XVFB_PID"
  [ -n "$UI_WORK" ] && rm -rf "$UI_WORK"
}

ui_setup() {
  UI_WORK=$(mktemp -d /tmp/lumora-ui.XXXXXX)
  trap ui_cleanup EXIT
  ui_start_xvfb
}

# Starts the driver (any arguments are passed on); its output goes to $UI_OUT.
ui_start_driver() {
  local driver=$1
  shift
  UI_RUN=$((UI_RUN + 1))
  UI_OUT="$UI_WORK/driver.$UI_RUN.out"
  timeout 60 "$driver" "$@" >"$UI_OUT" 2>"$UI_OUT.err" &
  UI_DRIVER_PID=$!
}

# Waits (up to 5 s) for a visible window matched by xdotool search arguments; prints its id.
ui_wait_window() {
  local i id
  for i in $(seq 100); do
    id=$(xdotool search --onlyvisible "$@" 2>/dev/null | head -n1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.05
  done
  return 1
}

# Waits (up to 5 s) for the visible scan window to hold the keyboard focus; prints its id.
ui_wait_scan_window() {
  local id
  id=$(ui_wait_window --class '^SaoMaFrame$') || return 1
  ui_wait_focus "$id" && echo "$id"
}

# Waits (up to 5 s) for a message box titled $1; prints its id.
ui_wait_box() { ui_wait_window --name "^$1\$"; }

# Waits (up to 5 s) for window $1 to hold the keyboard focus, so that a key sent now reaches it.
ui_wait_focus() {
  local i
  for i in $(seq 100); do
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
    sleep 0.05
  done
  return 1
}

# The text of message box $1 (xprop doubles backslashes).
ui_box_text() {
  xprop -id "$1" -notype LUMORA_MESSAGE 2>/dev/null | sed -n 's/^LUMORA_MESSAGE = "\(.*\)"$/\1/p' | sed 's/\\\\/\\/g'
}

# The value of window $1's geometry line $2 ("Position" x,y or "Geometry" WxH) once it differs from $3, waiting
# up to 5 s for the change (a move or resize the window has still to make).
ui_geometry_after() {
  local value _
  for _ in $(seq 100); do
    value=$(xdotool getwindowgeometry "$1" 2>/dev/null | sed -n "s/.*$2: \([0-9x,]*\).*/\1/p")
    [ "$value" != "$3" ] && break
    sleep 0.05
  done
  echo "$value"
}

# Whether a visible window matched by the search arguments exists now.
ui_window_exists() { [ -n "$(xdotool search --onlyvisible "$@" 2>/dev/null | head -n1)" ]; }

# Waits (up to $1 s) for the driver to end (ending it if it does not); sets UI_TEXT to the text of
# its last run and UI_DRIVER_RC to its exit status.
ui_finish_driver() {
  local seconds=${1:-5} i
  for i in $(seq $((seconds * 20))); do
    kill -0 "$UI_DRIVER_PID" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$UI_DRIVER_PID" 2>/dev/null; then
    ui_stop_pid "$UI_DRIVER_PID"
    UI_DRIVER_PID=""
    UI_TEXT="<still running>"
    UI_DRIVER_RC=1
    return 1
  fi
  wait "$UI_DRIVER_PID" 2>/dev/null
  UI_DRIVER_RC=$?
  UI_DRIVER_PID=""
  UI_TEXT=$(sed -n 's/^scan [0-9]* .* text=//p' "$UI_OUT" | tail -n1 | tr -d '\r')
}

# Types $1 into the focused window as a scanner does, 20 ms between keys, through x_helper (UI_HELPER: the
# command that runs it, set by the script); sets UI_TYPING_STALLED when two keys reached the X server so far
# apart (x_helper's exit status 3) that the window may have ended the scan between them.
ui_type_scan() {
  local status=0
  "${UI_HELPER[@]}" type "$1" 20 >/dev/null || status=$?
  [ "$status" -ne 3 ] || UI_TYPING_STALLED=1
}

# ui_retry_stalled COMMAND...: runs COMMAND (which starts a scan window and types at it) again, up to three
# times in all, while its typing stalled, ending the driver between the attempts; a machine that stalls is not
# a scanner. Answers 1 when COMMAND failed.
ui_retry_stalled() {
  local attempt
  for attempt in 1 2 3; do
    UI_TYPING_STALLED=0
    "$@" || return 1
    [ "$UI_TYPING_STALLED" -eq 1 ] && [ "$attempt" -lt 3 ] || return 0
    echo "     $*: two keys reached the X server near the quiet period apart; again"
    ui_stop_pid "$UI_DRIVER_PID"
    UI_DRIVER_PID=""
  done
}

ui_pass() { echo "ok   $1"; }

ui_fail() {
  echo "FAIL $1: $2"
  UI_FAILURES=$((UI_FAILURES + 1))
}

# Compares an outcome with what was expected.
ui_expect() {
  local name=$1 got=$2 want=$3
  if [ "$got" = "$want" ]; then ui_pass "$name"; else ui_fail "$name" "got '$got', want '$want'"; fi
}

# Waits for the driver and compares the text it returned; a driver that ended with an error (a
# crash, a sanitizer report) fails too.
ui_expect_scan() {
  local name=$1 want=$2 seconds=${3:-5}
  ui_finish_driver "$seconds"
  if [ "$UI_TEXT" != "$want" ]; then
    ui_fail "$name" "got '$UI_TEXT', want '$want'"
  elif [ "$UI_DRIVER_RC" -ne 0 ]; then
    ui_fail "$name" "the driver ended with status $UI_DRIVER_RC"
  else
    ui_pass "$name"
  fi
}
