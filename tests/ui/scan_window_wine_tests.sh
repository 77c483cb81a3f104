#!/usr/bin/env bash
# scan_window_wine_tests.sh: the Windows build's scan window (Win32 window, native EDIT field,
# message boxes) under Wine and Xvfb, driven as a scanner and a user would: scans accepted and refused,
# closing, the window's keys, dragging by the caption, a missing skin; then, under the ANSI code page 1252
# (no Chinese), every message box's caption and text in Chinese, the window's own drawn texts (its labels) as
# under 936, and a scan that comes through as typed.
#
# Usage: scan_window_wine_tests.sh SCAN_DRIVER_WIN_EXE X_HELPER FOCUS_PROBE_EXE TEXTS_PROBE_EXE   (the skin
#        folder lies beside the program; X_HELPER is tests/ui/x_helper of a Linux build, FOCUS_PROBE_EXE and
#        TEXTS_PROBE_EXE the Windows build's focus_probe_win.exe and window_texts_win.exe)
# A private prefix of the program's architecture is made for the run (win32 about 8 s, win64 about 13 s) and
# removed afterwards. Scans are typed by x_helper,
# which records when each key reached the X server: a case whose keys came near the quiet period apart is run
# again, up to three times. Where the focus moves inside the window, the focus probe is asked (Wine shows
# that nowhere on the X side); every other wait is a bounded poll of the X windows.
set -u
EXE=$(realpath "$1")
HELPER=$2
UI_FOCUS_PROBE=$(realpath "$3")
TEXTS_PROBE=$(realpath "$4")
HERE=$(dirname "$(realpath "$0")")
source "$HERE/ui_lib.sh"
ui_require Xvfb xdotool xprop wine || exit 77
[ -x "$HELPER" ] || { echo "skipped: no x_helper at $HELPER"; exit 77; }
source "$HERE/../../cmake/wine-env.sh"
source "$HERE/ui_wine_lib.sh"

CODE28=E1234567890ABCDEFGHIJ3210XYZ
# The locale of the program under test: zh_CN.UTF-8 gives the ANSI code page 936, en_US.UTF-8 gives 1252.
LOCALE=zh_CN.UTF-8
CLASS=$(basename "$EXE")  # Wine names a program's windows after it

ui_setup || exit 1
trap 'wine_stop; ui_cleanup' EXIT
LUMORA_WINE_ARCH=$(wine_arch_of "$EXE")
wine_start "$UI_WORK/prefix" || { echo "no Wine prefix"; exit 1; }

# Starts the program ($1, default the driver) and waits until its scan field has the keyboard; sets W.
open_scan() {
  ui_start_driver env LC_ALL=$LOCALE wine "${1:-$EXE}"
  W=$(ui_wine_wait_scan_window "$CLASS") || { W=""; return 1; }
}

# Waits (up to 5 s) for a visible window of the program whose _NET_WM_NAME is $1; prints its id.
wait_titled() { ui_wine_wait_titled "$CLASS" "$1"; }

titled_exists() {
  local id
  for id in $(xdotool search --onlyvisible --classname "$CLASS" 2>/dev/null); do
    [ "$(xprop -id "$id" -notype _NET_WM_NAME 2>/dev/null)" = "_NET_WM_NAME = \"$1\"" ] && return 0
  done
  return 1
}

# Waits (up to 5 s) until no visible window of the program is titled $1.
wait_untitled() {
  local _
  for _ in $(seq 100); do
    titled_exists "$1" || return 0
    sleep 0.05
  done
  return 1
}

# A click on the window's plain background takes the keyboard away from the field.
click_background() {
  xdotool mousemove --window "$W" 30 120 click 1
  ui_wine_wait_focus_class '!Edit' || echo "the field kept the keyboard after the click" >&2
}

UI_HELPER=("$HELPER")
type_scan() { ui_type_scan "$1"; }

case_scan_28() { type_scan "$CODE28"; }
case_four_bytes() { type_scan WXYZ; }
case_close_button() { xdotool mousemove --window "$W" 437 22 click 1; }
case_key_3_unfocused() { click_background; xdotool key 3; }
case_alt_f4() { xdotool key alt+F4; }
# A scanner's line end goes to the field and neither beeps nor ends the scan early.
case_return_ends_no_scan() { type_scan "$CODE28"$'\r'; }

open_and_do() { open_scan && "case_$1"; }

run_case() {
  local name=$1 want=$2
  ui_retry_stalled open_and_do "$name" || { ui_fail "$name" "no focused scan window"; ui_finish_driver 1; return; }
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
  type_scan AB1
  local box
  box=$(wait_titled 提示) || { ui_fail retry "no message box"; ui_finish_driver 1; return; }
  ui_wait_focus "$box" || ui_fail retry_box_focus "the box did not get the keyboard"
  xdotool key Return
  wait_untitled 提示 || ui_fail retry_box_goes "the box stayed after Return"
  ui_wine_wait_focus_class Edit || ui_fail retry_focus "the field did not get the keyboard back"
  sleep 0.3  # three quiet periods: time enough for a timer of the emptied field to raise a second box
  titled_exists 提示 && ui_fail retry_no_second_box "a box came back"
  type_scan "$CODE28"
  ui_expect_scan retry_then_scan "$CODE28" 10
}
check_retry

# Key 2 away from the field: a "提示" box and the window stays; key 1 brings the field back.
check_key_2_then_1() {
  open_scan || { ui_fail key_2 "no focused scan window"; return; }
  click_background
  xdotool key 2
  local box
  box=$(wait_titled 提示) || { ui_fail key_2 "no message box"; ui_finish_driver 1; return; }
  ui_wait_focus "$box" || ui_fail key_2_box_focus "the box did not get the keyboard"
  xdotool key Return
  wait_untitled 提示 || ui_fail key_2_box_goes "the box stayed after Return"
  ui_wait_focus "$W" || ui_fail key_2_window_stays "the scan window did not get the keyboard back"
  kill -0 "$UI_DRIVER_PID" 2>/dev/null || ui_fail key_2_window_stays "the program ended"
  xdotool key 1
  ui_wine_wait_focus_class Edit || ui_fail key_1_refocuses_field "key 1 did not give the field the keyboard"
  type_scan "$CODE28"
  ui_expect_scan key_1_refocuses_field "$CODE28" 10
}
check_key_2_then_1

# A drag in the caption moves the window (the system's own move on HTCAPTION): the button is let go once
# the window has followed the pointer.
check_caption_drag() {
  open_scan || { ui_fail caption_drag "no focused scan window"; return; }
  local before after x0 x1
  before=$(ui_geometry_after "$W" Position "")
  xdotool mousemove --window "$W" 120 20 mousedown 1 mousemove_relative --sync 40 30
  after=$(ui_geometry_after "$W" Position "$before")
  xdotool mouseup 1
  x0=${before%%,*} x1=${after%%,*}
  [ "$x1" -gt "$x0" ] && ui_pass "caption_drag_moves ($x0 -> $x1)" || ui_fail caption_drag_moves "$x0 -> $x1"
  ui_wait_focus "$W" || ui_fail caption_drag_focus "the scan window lost the keyboard"
  xdotool key alt+F4
  ui_expect_scan caption_drag_then_close "" 10
}
check_caption_drag

# No skin beside the program: a "提示" box and no scan window, then an empty text.
check_missing_skin() {
  mkdir -p "$UI_WORK/noskin"
  cp "$EXE" "$UI_WORK/noskin/"
  ui_start_driver env LC_ALL=$LOCALE wine "$UI_WORK/noskin/$CLASS"
  local box
  box=$(wait_titled 提示) || { ui_fail missing_skin "no message box"; ui_finish_driver 1; return; }
  ui_wait_focus "$box" || ui_fail missing_skin_box_focus "the box did not get the keyboard"
  xdotool key Return
  ui_expect_scan missing_skin "" 10
}
check_missing_skin

# Under the code page 1252 each box is found by its Chinese caption (_NET_WM_NAME), has the keyboard, shows
# its Chinese text (read with the wide calls inside Wine) and goes with Return. $1 names the case.
expect_box() {
  local name=$1 caption=$2 text=$3 box texts
  box=$(wait_titled "$caption") || { ui_fail "${name}_caption" "no box titled '$caption'"; return 1; }
  ui_pass "${name}_caption"
  ui_wait_focus "$box" || ui_fail "${name}_box_focus" "the box did not get the keyboard"
  texts=$(LC_ALL=$LOCALE wine "$TEXTS_PROBE" 2>/dev/null | tr -d '\r')
  if grep -qxF -- "$text" <<<"$texts"; then ui_pass "${name}_text"
  else ui_fail "${name}_text" "no line '$text' in the box: $(tr '\n' '|' <<<"$texts")"; fi
  xdotool key Return
  wait_untitled "$caption" || ui_fail "${name}_box_goes" "the box stayed after Return"
}

# Waits (up to 10 s) for the program's visible window of at least 100x100 that has the keyboard; sets W.
wait_focused_window() {
  local _ id size
  for _ in $(seq 200); do
    for id in $(xdotool search --onlyvisible --classname "$CLASS" 2>/dev/null); do
      size=$(xdotool getwindowgeometry "$id" 2>/dev/null | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
      if [ "${size:-0}" -ge 100 ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$id" ]; then W=$id; return 0; fi
    done
    sleep 0.05
  done
  return 1
}

# The hash of what the focused scan window W draws itself (window_texts_win.exe --pixels), once two reads
# (up to 20) agree: the window has painted.
settled_pixels() {
  local _ last="" now
  for _ in $(seq 20); do
    now=$(LC_ALL=$LOCALE wine "$TEXTS_PROBE" --pixels 2>/dev/null | tr -d '\r')
    [ -n "$now" ] && [ "$now" = "$last" ] && { echo "$now"; return 0; }
    last=$now
    sleep 0.1
  done
  return 1
}

# The scan window's picture (its labels drawn from the skin's Chinese texts) under the current LOCALE.
scan_window_pixels() {
  PIXELS=""
  if open_scan; then PIXELS=$(settled_pixels); xdotool key alt+F4; fi
  ui_finish_driver 10
}

check_code_page_1252() {
  scan_window_pixels
  local pixels_936=$PIXELS
  LOCALE=en_US.UTF-8
  scan_window_pixels
  if [ -n "$pixels_936" ] && [ "$PIXELS" = "$pixels_936" ]; then ui_pass "cp1252_labels ($PIXELS)"
  else ui_fail cp1252_labels "the window draws '$PIXELS' under 1252, '$pixels_936' under 936"; fi
  # A short scan: "请重新扫码"; then a scan comes through as it was typed.
  if open_scan; then
    type_scan AB1
    expect_box cp1252_retry 提示 请重新扫码
    ui_wine_wait_focus_class Edit || ui_fail cp1252_retry_focus "the field did not get the keyboard back"
    type_scan "$CODE28"
    ui_expect_scan cp1252_scan "$CODE28" 10
  else
    ui_fail cp1252_retry "no focused scan window"; ui_finish_driver 1
  fi
  # Key 2 away from the field: "暂不支持".
  if open_scan; then
    click_background
    xdotool key 2
    expect_box cp1252_not_supported 提示 暂不支持
    ui_wait_focus "$W" || ui_fail cp1252_not_supported_window "the scan window did not get the keyboard back"
    xdotool key alt+F4
    ui_expect_scan cp1252_not_supported_close "" 10
  else
    ui_fail cp1252_not_supported "no focused scan window"; ui_finish_driver 1
  fi
  # No skin: "找不到skin\UISkin2.xml".
  ui_start_driver env LC_ALL=$LOCALE wine "$UI_WORK/noskin/$CLASS"
  expect_box cp1252_missing_skin 提示 '找不到skin\UISkin2.xml'
  ui_expect_scan cp1252_missing_skin_ends "" 10
  # A skin without the scan field: key 1 gives "错误的配置文件" under the caption "错误" and ends the window.
  mkdir -p "$UI_WORK/nofield/skin"
  cp "$EXE" "$UI_WORK/nofield/"
  sed 's/name="sminfo"/name="nofield"/' "$(dirname "$EXE")/skin/UISkinLumoraQR.xml" >"$UI_WORK/nofield/skin/UISkinLumoraQR.xml"
  ui_start_driver env LC_ALL=$LOCALE wine "$UI_WORK/nofield/$CLASS"
  if wait_focused_window; then
    xdotool key 1
    expect_box cp1252_wrong_config 错误 错误的配置文件
  else
    ui_fail cp1252_wrong_config "no focused window without a scan field"
  fi
  ui_expect_scan cp1252_wrong_config_ends "" 10
  LOCALE=zh_CN.UTF-8
}
check_code_page_1252

echo "$UI_FAILURES failure(s)"
[ "$UI_FAILURES" -eq 0 ]
