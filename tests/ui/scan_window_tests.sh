#!/usr/bin/env bash
# scan_window_tests.sh: the scan window under Xvfb, driven the way a keyboard-wedge scanner and a user
# would: scans accepted and refused, the quiet period that ends a scan, the ways of closing, the window's
# keys, the message boxes, pasting, moving and resizing, a missing skin, no display and a lost display.
#
# Usage: scan_window_tests.sh SCAN_DRIVER X_HELPER
# Scans are typed by x_helper, which records when each key reached the X server: a case whose keys came
# near the quiet period apart (a stalled machine, not a scanner) is run again, up to three times. Every
# wait for the window is a bounded poll of what it shows (its focus, its geometry, its boxes); X keeps the
# order of one client's input and the next's, so no pause is needed between them.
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
click_background() { xdotool mousemove --window "$W" 30 120 click 1; }

UI_HELPER=("${UI_EMULATOR[@]}" "$HELPER")
type_scan() { ui_type_scan "$1"; }

# Waits (up to 5 s) until no visible window matched by the search arguments is left.
wait_gone() {
  local _
  for _ in $(seq 100); do
    ui_window_exists "$@" || return 0
    sleep 0.05
  done
  return 1
}

# Each case: name, what to do with the window W, the text the driver must return.
case_scan_28() { type_scan "$CODE28"; }
case_four_bytes() { type_scan WXYZ; }
case_pause_after_10() {
  type_scan "${CODE28:0:10}"
  sleep 0.3  # the pause itself: three quiet periods without a key
  type_scan "${CODE28:10}"
}
case_backspace() { type_scan $'ABCDEX\b'; }
case_close_button() { xdotool mousemove --window "$W" 437 22 click 1; }
case_key_3_unfocused() { click_background; xdotool key 3; }
case_alt_f4() { xdotool key alt+F4; }
case_wm_delete_window() { "${UI_EMULATOR[@]}" "$HELPER" delete "$W"; }
case_destroyed_from_outside() { xdotool windowclose "$W"; }
# Had the keypad keys closed the window, the scan typed after them would find none.
case_keypad_3_is_not_key_3() {
  click_background
  xdotool key KP_3 KP_End
  xdotool key 1  # back to the field
  type_scan "$CODE28"
}
# The clipboard's owner stays until the case is judged: the window asks for the text when it takes the paste.
case_paste() {
  "${UI_EMULATOR[@]}" "$HELPER" clip "$CODE28" 10 >"$UI_WORK/clip.out" &
  CLIP_PID=$!
  local i
  for i in $(seq 100); do grep -q ready "$UI_WORK/clip.out" 2>/dev/null && break; sleep 0.05; done
  xdotool key ctrl+v
}

open_and_do() { open_scan && "case_$1"; }

run_case() {
  local name=$1 want=$2
  ui_retry_stalled open_and_do "$name" || { ui_fail "$name" "no focused scan window"; ui_finish_driver 1; return; }
  ui_expect_scan "$name" "$want"
  ui_stop_pid "${CLIP_PID:-}"
  CLIP_PID=""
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
  type_scan AB1
  local box
  box=$(ui_wait_box 提示) || { ui_fail retry "no message box"; ui_finish_driver 1; return; }
  ui_expect retry_text "$(ui_box_text "$box")" 请重新扫码
  ui_wait_focus "$box" || ui_fail retry_box_focus "the box did not get the keyboard"
  xdotool key Return
  wait_gone --name '^提示$' || ui_fail retry_box_goes "the box stayed after Return"
  ui_wait_focus "$W" || ui_fail retry_focus "the scan window did not get the keyboard back"
  sleep 0.3  # three quiet periods: time enough for a timer of the emptied field to raise a second box
  ui_window_exists --name '^提示$' && ui_fail retry_no_second_box "a box came back"
  type_scan "$CODE28"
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
  ui_wait_focus "$box" || ui_fail key_2_box_focus "the box did not get the keyboard"
  xdotool key Return
  wait_gone --name '^提示$' || ui_fail key_2_box_goes "the box stayed after Return"
  ui_wait_focus "$W" || ui_fail key_2_window_stays "the scan window did not get the keyboard back"
  xdotool key 1
  type_scan "$CODE28"
  ui_expect_scan key_1_refocuses_field "$CODE28"
}
check_key_2_then_1

# A drag in the caption moves the window; a drag at the bottom-right corner resizes it.
check_move_and_resize() {
  open_scan || { ui_fail move "no focused scan window"; return; }
  local before after
  before=$(ui_geometry_after "$W" Position "")
  xdotool mousemove --window "$W" 120 20 mousedown 1 mousemove_relative --sync 40 30 mouseup 1
  after=$(ui_geometry_after "$W" Position "$before")
  local x0 y0 x1 y1
  IFS=, read -r x0 y0 <<<"$before"
  IFS=, read -r x1 y1 <<<"$after"
  ui_expect caption_drag_moves "$((x1 - x0)),$((y1 - y0))" "40,30"
  before=$(ui_geometry_after "$W" Geometry "")
  xdotool mousemove --window "$W" 458 278 mousedown 1 mousemove_relative --sync 30 20 mouseup 1
  ui_expect corner_drag_resizes "$(ui_geometry_after "$W" Geometry "$before")" "490x300"
  local width
  width=$(xdotool getwindowgeometry "$W" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
  xdotool mousemove --window "$W" $((width - 23)) 20 mousedown 1 mousemove_relative --sync 0 60 mouseup 1
  sleep 0.2  # nothing to wait for: a window that closes on the release would be gone by now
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
  ui_wait_focus "$box" || ui_fail missing_skin_box_focus "the box did not get the keyboard"
  xdotool key Return
  ui_expect_scan missing_skin ""
}
check_missing_skin

# The quiet period: a scan ends 100 ms after its last key. Counted from just before the last key was sent
# (the window cannot have it sooner), the window goes 99 ms or later in every run (its clock counts whole
# milliseconds), and within 240 ms in the best of three runs: a window that waits 250 ms can never do that,
# while a busy machine may delay one run by as much.
check_quiet_period() {
  local runs=3 pattern='s/^run [0-9]*: [0-9.]* ms (\([0-9.]*\) ms after it was sent.*/\1/p'
  ui_start_driver "${UI_EMULATOR[@]}" "$DRIVER" --repeat $runs
  "${UI_EMULATOR[@]}" "$HELPER" bench "$CODE28" $runs 20 >"$UI_WORK/bench.out" 2>&1
  ui_finish_driver 10
  local ended best="" sooner=0
  while read -r ended; do
    awk -v t="$ended" 'BEGIN {exit !(t < 99)}' && sooner=1
    if [ -z "$best" ] || awk -v a="$ended" -v b="$best" 'BEGIN {exit !(a < b)}'; then best=$ended; fi
  done < <(sed -n "$pattern" "$UI_WORK/bench.out")
  echo "     quiet period: $(tr '\n' ';' <"$UI_WORK/bench.out")"
  ui_expect quiet_period_runs "$(sed -n "$pattern" "$UI_WORK/bench.out" | wc -l)" $runs
  [ $sooner -eq 0 ] && ui_pass quiet_period_not_sooner || ui_fail quiet_period_not_sooner "a scan ended within 99 ms"
  if [ -n "$best" ] && awk -v b="$best" 'BEGIN {exit !(b < 240)}'; then ui_pass "quiet_period_not_longer (best $best ms)"
  else ui_fail quiet_period_not_longer "no scan ended within 240 ms of its last key (best: '${best}' ms)"; fi
}
check_quiet_period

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
