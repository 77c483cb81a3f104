#!/usr/bin/env bash
# scan_window_wine_tests.sh: the Windows build's scan window (Win32 window, native EDIT field,
# MessageBoxA) under Wine and Xvfb, driven with xdotool: scans accepted and refused, closing, the
# window's keys, dragging by the caption, a missing skin.
#
# Usage: scan_window_wine_tests.sh SCAN_DRIVER_WIN_EXE   (the skin folder lies beside the program)
# A private prefix of the program's architecture is made for the run (win32 about 8 s, win64 about 13 s) and
# removed afterwards.
set -u
EXE=$(realpath "$1")
HERE=$(dirname "$(realpath "$0")")
source "$HERE/ui_lib.sh"
ui_require Xvfb xdotool xprop wine || exit 77
source "$HERE/../../cmake/wine-env.sh"

CODE28=E1234567890ABCDEFGHIJ3210XYZ
CLASS=$(basename "$EXE")  # Wine names a program's windows after it

ui_setup || exit 1
trap 'wine_stop; ui_cleanup' EXIT
LUMORA_WINE_ARCH=$(wine_arch_of "$EXE")
wine_start "$UI_WORK/prefix" || { echo "no Wine prefix"; exit 1; }

# The program's visible top-level window of at least 100x100 (not its 1x1 helper windows),
# waiting up to 10 s for it to have the keyboard; sets W.
open_scan() {
  ui_start_driver env LC_ALL=zh_CN.UTF-8 wine "${1:-$EXE}"
  local i id
  W=""
  for i in $(seq 200); do
    for id in $(xdotool search --onlyvisible --classname "$CLASS" 2>/dev/null); do
      local size
      size=$(xdotool getwindowgeometry "$id" 2>/dev/null | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
      if [ "${size%% *}" -ge 100 ] 2>/dev/null && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$id" ]; then
        W=$id
        sleep 0.2
        return 0
      fi
    done
    sleep 0.05
  done
  return 1
}

# Waits (up to 5 s) for a visible window of the program whose _NET_WM_NAME is $1. Wine writes a
# title that the locale's code set cannot hold into WM_NAME as "?", so xdotool's --name misses it.
wait_titled() {
  local i id
  for i in $(seq 100); do
    for id in $(xdotool search --onlyvisible --classname "$CLASS" 2>/dev/null); do
      [ "$(xprop -id "$id" -notype _NET_WM_NAME 2>/dev/null)" = "_NET_WM_NAME = \"$1\"" ] && { echo "$id"; return 0; }
    done
    sleep 0.05
  done
  return 1
}

titled_exists() {
  local id
  for id in $(xdotool search --onlyvisible --classname "$CLASS" 2>/dev/null); do
    [ "$(xprop -id "$id" -notype _NET_WM_NAME 2>/dev/null)" = "_NET_WM_NAME = \"$1\"" ] && return 0
  done
  return 1
}

click_background() { xdotool mousemove --window "$W" 30 120 click 1; sleep 0.2; }

case_scan_28() { xdotool type --delay 20 "$CODE28"; }
case_four_bytes() { xdotool type --delay 20 WXYZ; }
case_close_button() { xdotool mousemove --window "$W" 437 22 click 1; }
case_key_3_unfocused() { click_background; xdotool key 3; }
case_alt_f4() { xdotool key alt+F4; }
case_return_ends_no_scan() {
  # A scanner's line end goes to the field and neither beeps nor ends the scan early.
  xdotool type --delay 20 "$CODE28"
  xdotool key Return
}

run_case() {
  local name=$1 want=$2
  open_scan || { ui_fail "$name" "no focused scan window"; ui_finish_driver 1; return; }
  "case_$name"
  ui_expect_scan "$name" "$want" 10
}

run_case scan_28 "$CODE28"
run_case four_bytes WXYZ
run_case close_button ""
run_case key_3_unfocused ""
run_case alt_f4 ""
run_case return_ends_no_scan "$CODE28"

# Three bytes: the "提示" box; Return dismisses it; the field is empty and has the keyboard again.
check_retry() {
  open_scan || { ui_fail retry "no focused scan window"; return; }
  xdotool type --delay 20 AB1
  wait_titled 提示 >/dev/null || { ui_fail retry "no message box"; ui_finish_driver 1; return; }
  xdotool key Return
  sleep 0.5
  titled_exists 提示 && ui_fail retry_no_second_box "a box came back"
  xdotool type --delay 20 "$CODE28"
  ui_expect_scan retry_then_scan "$CODE28" 10
}
check_retry

# Key 2 away from the field: a "提示" box and the window stays; key 1 brings the field back.
check_key_2_then_1() {
  open_scan || { ui_fail key_2 "no focused scan window"; return; }
  click_background
  xdotool key 2
  wait_titled 提示 >/dev/null || { ui_fail key_2 "no message box"; ui_finish_driver 1; return; }
  xdotool key Return
  sleep 0.5
  kill -0 "$UI_DRIVER_PID" 2>/dev/null || ui_fail key_2_window_stays "the program ended"
  xdotool key 1
  sleep 0.2
  xdotool type --delay 20 "$CODE28"
  ui_expect_scan key_1_refocuses_field "$CODE28" 10
}
check_key_2_then_1

# A drag in the caption moves the window (the system's own move on HTCAPTION).
check_caption_drag() {
  open_scan || { ui_fail caption_drag "no focused scan window"; return; }
  local x0 x1
  x0=$(xdotool getwindowgeometry "$W" | sed -n 's/.*Position: \([0-9]*\),.*/\1/p')
  xdotool mousemove --window "$W" 120 20 mousedown 1 mousemove_relative --sync 40 30
  sleep 0.3
  xdotool mouseup 1
  sleep 0.3
  x1=$(xdotool getwindowgeometry "$W" | sed -n 's/.*Position: \([0-9]*\),.*/\1/p')
  [ "$x1" -gt "$x0" ] && ui_pass "caption_drag_moves ($x0 -> $x1)" || ui_fail caption_drag_moves "$x0 -> $x1"
  xdotool key alt+F4
  ui_expect_scan caption_drag_then_close "" 10
}
check_caption_drag

# No skin beside the program: a "提示" box and no scan window, then an empty text.
check_missing_skin() {
  mkdir -p "$UI_WORK/noskin"
  cp "$EXE" "$UI_WORK/noskin/"
  ui_start_driver env LC_ALL=zh_CN.UTF-8 wine "$UI_WORK/noskin/$CLASS"
  wait_titled 提示 >/dev/null || { ui_fail missing_skin "no message box"; ui_finish_driver 1; return; }
  sleep 0.3
  xdotool key Return
  ui_expect_scan missing_skin "" 10
}
check_missing_skin

echo "$UI_FAILURES failure(s)"
[ "$UI_FAILURES" -eq 0 ]
