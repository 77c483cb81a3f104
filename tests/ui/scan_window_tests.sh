#!/usr/bin/env bash
# scan_window_tests.sh: the scan window under Xvfb, driven with xdotool the way a keyboard-wedge
# scanner and a user would: scans accepted and refused, the ways of closing, the window's keys,
# the message boxes, pasting, moving and resizing, a missing skin, no display and a lost display.
#
# Usage: scan_window_tests.sh SCAN_DRIVER X_HELPER
set -u
DRIVER=$(realpath "$1")
HELPER=$(realpath "$2")
source "$(dirname "$0")/ui_lib.sh"
ui_require Xvfb xdotool xprop || exit 77

CODE28=E1234567890ABCDEFGHIJ3210XYZ  # holds 1, 2 and 3: typed into the field they are text, not keys

ui_setup || exit 1

# Starts a scan window and waits until it has the keyboard; sets W.
open_scan() {
  ui_start_driver "${UI_EMULATOR[@]}" "$DRIVER" "$@"
  W=$(ui_wait_scan_window) || { W=""; return 1; }
}

# A click on the window's plain background takes the keyboard away from the field.
click_background() { xdotool mousemove --window "$W" 30 120 click 1; sleep 0.1; }

# Each case: name, what to do with the window W, the text the driver must return.
case_scan_28() { xdotool type --delay 20 "$CODE28"; }
case_four_bytes() { xdotool type --delay 20 WXYZ; }
case_pause_after_10() {
  xdotool type --delay 20 "${CODE28:0:10}"
  sleep 0.3
  xdotool type --delay 20 "${CODE28:10}"
}
case_backspace() { xdotool type --delay 20 ABCDEX; xdotool key BackSpace; }
case_close_button() { xdotool mousemove --window "$W" 437 22 click 1; }
case_key_3_unfocused() { click_background; xdotool key 3; }
case_alt_f4() { xdotool key alt+F4; }
case_wm_delete_window() { "${UI_EMULATOR[@]}" "$HELPER" delete "$W"; }
case_destroyed_from_outside() { xdotool windowclose "$W"; }
case_keypad_3_is_not_key_3() {
  click_background
  xdotool key KP_3 KP_End
  sleep 0.2
  ui_window_exists --class '^SaoMaFrame$' || echo "keypad closed the window" >&2
  xdotool key 1  # back to the field
  sleep 0.1
  xdotool type --delay 20 "$CODE28"
}
case_paste() {
  "${UI_EMULATOR[@]}" "$HELPER" clip "$CODE28" 10 >"$UI_WORK/clip.out" &
  local clip=$! i
  for i in $(seq 100); do grep -q ready "$UI_WORK/clip.out" 2>/dev/null && break; sleep 0.05; done
  xdotool key ctrl+v
  sleep 0.4
  ui_stop_pid "$clip"
}

run_case() {
  local name=$1 want=$2
  open_scan || { ui_fail "$name" "no focused scan window"; ui_finish_driver 1; return; }
  "case_$name"
  ui_expect_scan "$name" "$want"
}

run_case scan_28 "$CODE28"
run_case four_bytes WXYZ
run_case pause_after_10 "${CODE28:0:10}"
run_case backspace ABCDE
run_case close_button ""
run_case key_3_unfocused ""
run_case alt_f4 ""
run_case wm_delete_window ""
run_case destroyed_from_outside ""
run_case keypad_3_is_not_key_3 "$CODE28"
run_case paste "$CODE28"

# Three bytes: "请重新扫码"; Return dismisses it; the emptied field raises no new timer (no second
# box), keeps the keyboard, and the next scan is accepted alone.
check_retry() {
  open_scan || { ui_fail retry "no focused scan window"; return; }
  xdotool type --delay 20 AB1
  local box
  box=$(ui_wait_box 提示) || { ui_fail retry "no message box"; ui_finish_driver 1; return; }
  ui_expect retry_text "$(ui_box_text "$box")" 请重新扫码
  xdotool key Return
  sleep 0.4
  ui_window_exists --name '^提示$' && ui_fail retry_no_second_box "a box came back"
  [ "$(xdotool getwindowfocus)" = "$W" ] || ui_fail retry_focus "the scan window lost the keyboard"
  xdotool type --delay 20 "$CODE28"
  ui_expect_scan retry_then_scan "$CODE28"
}
check_retry

# Key 2 away from the field: "暂不支持", the window stays; key 1 brings the field back.
check_key_2_then_1() {
  open_scan || { ui_fail key_2 "no focused scan window"; return; }
  click_background
  xdotool key 2
  local box
  box=$(ui_wait_box 提示) || { ui_fail key_2 "no message box"; ui_finish_driver 1; return; }
  ui_expect key_2_text "$(ui_box_text "$box")" 暂不支持
  xdotool key Return
  sleep 0.3
  ui_window_exists --class '^SaoMaFrame$' || ui_fail key_2_window_stays "the window closed"
  xdotool key 1
  sleep 0.1
  xdotool type --delay 20 "$CODE28"
  ui_expect_scan key_1_refocuses_field "$CODE28"
}
check_key_2_then_1

# A drag in the caption moves the window; a drag at the bottom-right corner resizes it.
check_move_and_resize() {
  open_scan || { ui_fail move "no focused scan window"; return; }
  local before after
  before=$(xdotool getwindowgeometry "$W" | tr '\n' ' ')
  xdotool mousemove --window "$W" 120 20 mousedown 1 mousemove_relative --sync 40 30 mouseup 1
  sleep 0.2
  after=$(xdotool getwindowgeometry "$W" | tr '\n' ' ')
  local x0 y0 x1 y1
  read -r x0 y0 < <(echo "$before" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')
  read -r x1 y1 < <(echo "$after" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')
  ui_expect caption_drag_moves "$((x1 - x0)),$((y1 - y0))" "40,30"
  xdotool mousemove --window "$W" 458 278 mousedown 1 mousemove_relative --sync 30 20 mouseup 1
  sleep 0.2
  ui_expect corner_drag_resizes "$(xdotool getwindowgeometry "$W" | sed -n 's/.*Geometry: //p')" "490x300"
  local width
  width=$(xdotool getwindowgeometry "$W" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
  xdotool mousemove --window "$W" $((width - 23)) 20 mousedown 1 mousemove_relative --sync 0 60 mouseup 1
  sleep 0.2
  ui_window_exists --class '^SaoMaFrame$' || ui_fail close_button_release_outside "released outside, it still closed"
  xdotool key alt+F4
  ui_expect_scan move_resize_then_close ""
}
check_move_and_resize

# No skin beside the module: "找不到skin\UISkin2.xml", no scan window, an empty text.
check_missing_skin() {
  mkdir -p "$UI_WORK/noskin"
  cp "$DRIVER" "$UI_WORK/noskin/scan_driver"
  ui_start_driver "${UI_EMULATOR[@]}" "$UI_WORK/noskin/scan_driver"
  local box
  box=$(ui_wait_box 提示) || { ui_fail missing_skin "no message box"; ui_finish_driver 1; return; }
  ui_expect missing_skin_text "$(ui_box_text "$box")" '找不到skin\UISkin2.xml'
  ui_window_exists --class '^SaoMaFrame$' && ui_fail missing_skin_no_window "the scan window showed"
  xdotool key Return
  ui_expect_scan missing_skin ""
}
check_missing_skin

# Thirty windows in one process: descriptors stay as they were and the heap in use stays flat
# once libraries have made their caches (runs 10 and 30 are compared; a window that leaked a few
# kilobytes would show). A new window reuses the id of the one before, so each run is followed
# by the driver's output.
check_repeat() {
  local runs=30 i
  ui_start_driver "${UI_EMULATOR[@]}" "$DRIVER" --repeat $runs
  for i in $(seq $runs); do
    W=$(ui_wait_scan_window) || { ui_fail repeat "run $i: no window"; break; }
    xdotool key alt+F4
    for _ in $(seq 100); do [ "$(wc -l <"$UI_OUT")" -ge "$i" ] && break; sleep 0.02; done
  done
  ui_finish_driver 10
  local pattern='s/.* fds=\([0-9]*\) rss_kb=[0-9]* heap_kb=\([0-9]*\).*/\1 \2/p'
  local first warm last
  first=$(sed -n "1$pattern" "$UI_OUT")
  warm=$(sed -n "10$pattern" "$UI_OUT")
  last=$(sed -n "\$$pattern" "$UI_OUT")
  echo "     repeat: fds/heap_kb after run 1: $first, run 10: $warm, run $(wc -l <"$UI_OUT"): $last"
  ui_expect repeat_runs "$(wc -l <"$UI_OUT")" $runs
  ui_expect repeat_fds_flat "${last%% *}" "${first%% *}"
  local growth=$(( ${last##* } - ${warm##* } + 0 ))
  [ "$growth" -lt 64 ] && ui_pass "repeat_heap_flat (+${growth} kB over 20 windows)" ||
    ui_fail repeat_heap_flat "grew by ${growth} kB over 20 windows"
}
check_repeat

# No display: an empty text, at once.
check_no_display() {
  local start out rc elapsed
  start=$(ui_now_ms)
  out=$(env -u DISPLAY timeout 10 "${UI_EMULATOR[@]}" "$DRIVER")
  rc=$?
  elapsed=$(( $(ui_now_ms) - start ))
  ui_expect no_display "${out##*text=}|$rc" "|0"
  [ "$elapsed" -lt 2000 ] && ui_pass "no_display_fast (${elapsed} ms)" || ui_fail no_display_fast "${elapsed} ms"
}
check_no_display

# The display goes away while the window is open: an empty text, the process lives on.
check_lost_display() {
  local saved_display=$DISPLAY saved_xvfb=$UI_XVFB_PID saved_spy=$UI_SPY_PID
  ui_start_xvfb || { ui_fail lost_display "second Xvfb"; return; }
  open_scan || ui_fail lost_display "no focused scan window"
  ui_stop_pid "$UI_SPY_PID"
  ui_stop_pid "$UI_XVFB_PID"
  ui_expect_scan lost_display ""
  grep -q "^scan 1 " "$UI_OUT" || ui_fail lost_display_process "the driver did not finish its run"
  export DISPLAY=$saved_display
  UI_XVFB_PID=$saved_xvfb
  UI_SPY_PID=$saved_spy
}
check_lost_display

echo "$UI_FAILURES failure(s)"
[ "$UI_FAILURES" -eq 0 ]
