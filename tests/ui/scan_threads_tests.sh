#!/usr/bin/env bash
# scan_threads_tests.sh: calls from two threads of one host while a scan window is open, against the gateway
# simulator's /echo on 127.0.0.1: a call that needs no scan ends while the other thread's window waits for its
# code; and two calls that both need a scan open their windows one after the other, never two at once.
#
# Usage: scan_threads_tests.sh [--wine] DRIVER GATEWAY X_HELPER [FOCUS_PROBE_EXE]
#   DRIVER is tests/ui/threads_scan_driver of the build (--wine: the Windows build's .exe, run under Wine with
#   ACP 936 in a private prefix made for the run); its skin folder lies beside it. GATEWAY is the Linux
#   lumora-gateway and X_HELPER tests/ui/x_helper of a Linux build (exit 77 when either is missing).
set -u
WINE=0
if [ "${1:-}" = --wine ]; then WINE=1; shift; fi
DRIVER=$(realpath "$1")
GATEWAY=$2
HELPER=$3
UI_FOCUS_PROBE=${4:-}
HERE=$(dirname "$(realpath "$0")")
source "$HERE/ui_lib.sh"
ui_require Xvfb xdotool xprop || exit 77
[ -x "$GATEWAY" ] || { echo "skipped: no gateway simulator at $GATEWAY"; exit 77; }
[ -x "$HELPER" ] || { echo "skipped: no x_helper at $HELPER"; exit 77; }
UI_HELPER=("${UI_EMULATOR[@]}" "$HELPER")
[ $WINE -eq 0 ] || UI_HELPER=("$HELPER")
if [ $WINE -eq 1 ]; then
  ui_require wine || exit 77
  source "$HERE/../../cmake/wine-env.sh"
  source "$HERE/ui_wine_lib.sh"
fi

CODE28=E1234567890ABCDEFGHIJ3210XYZ
export LUMORA_APP_ID=DEMO0000000000000000000000000001 LUMORA_APP_KEY=00112233445566778899AABBCCDDEEFF
unset LUMORA_CA_BUNDLE

. "$(dirname "$0")/../support/start_gateway.sh"
stop_all() {
  stop_gateways
  [ $WINE -eq 1 ] && wine_stop
  ui_cleanup
}
ui_setup || exit 1
trap stop_all EXIT
if [ $WINE -eq 1 ]; then
  LUMORA_WINE_ARCH=$(wine_arch_of "$DRIVER")
  wine_start "$UI_WORK/prefix" || { echo "no Wine prefix"; exit 1; }
fi
start_gateway "$GATEWAY" "$UI_WORK/gateway.out" || exit 1
URL=$GATEWAY_URL

# The driver and its skin in a folder of the run's (under Wine the driver calls Lumora.dll, whose skin folder lies
# beside it); the log in the run's folder too.
mkdir -p "$UI_WORK/host" "$UI_WORK/log"
cp "$DRIVER" "$UI_WORK/host/"
cp -r "$(dirname "$DRIVER")/skin" "$UI_WORK/host/"
[ $WINE -eq 0 ] || cp "$(dirname "$DRIVER")/Lumora.dll" "$UI_WORK/host/"
PROGRAM="$UI_WORK/host/$(basename "$DRIVER")"
host_path() { if [ $WINE -eq 1 ]; then echo "Z:${1//\//\\}"; else echo "$1"; fi; }

start_driver() {
  if [ $WINE -eq 1 ]; then
    ui_start_driver env LC_ALL=zh_CN.UTF-8 LUMORA_LOG_DIR="$(host_path "$UI_WORK/log")" wine "$PROGRAM" "$@"
  else
    ui_start_driver env LUMORA_CODEPAGE=UTF-8 LUMORA_LOG_DIR="$UI_WORK/log" "${UI_EMULATOR[@]}" "$PROGRAM" "$@"
  fi
}

wait_scan_window() {
  if [ $WINE -eq 1 ]; then ui_wine_wait_scan_window "$(basename "$PROGRAM")"; else ui_wait_scan_window; fi
}

# The scan windows on the screen now (under Wine: the program's windows of a scan window's size).
count_scan_windows() {
  if [ $WINE -eq 0 ]; then
    xdotool search --onlyvisible --class '^SaoMaFrame$' 2>/dev/null | grep -c .
    return
  fi
  local id size count=0
  for id in $(xdotool search --onlyvisible --classname "$(basename "$PROGRAM")" 2>/dev/null); do
    size=$(xdotool getwindowgeometry "$id" 2>/dev/null | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
    [ "${size:-0}" -ge 100 ] 2>/dev/null && count=$((count + 1))
  done
  echo "$count"
}

# Waits (up to $2 s) for a line of the driver's output that matches $1.
wait_line() {
  local _
  for _ in $(seq $(($2 * 20))); do
    grep -q -- "$1" "$UI_OUT" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}

# A call beside the scan: the second thread's call ends while the first thread's window is open, then the
# first thread's scan ends its call.
beside_once() {
  rm -f "$UI_WORK/window-open"
  start_driver beside "$URL/echo" "$(host_path "$UI_WORK/window-open")"
  wait_scan_window >/dev/null || { ui_fail beside "no focused scan window"; return 1; }
  touch "$UI_WORK/window-open"
  if wait_line '^beside: ' 30; then
    ui_expect beside_code "$(sed -n 's/^beside: //p' "$UI_OUT" | tr -d '\r')" 0000
  else
    ui_fail beside_code "the call beside the scan did not end while the window was open: $(cat "$UI_OUT")"
  fi
  ui_expect beside_window_still_open "$(count_scan_windows)" 1
  wait_scan_window >/dev/null && ui_type_scan "$CODE28"
}
check_beside() {
  ui_retry_stalled beside_once || { ui_finish_driver 1; return; }
  ui_finish_driver 30 || { ui_fail beside_scan "the host did not end"; return; }
  ui_expect beside_scan "$(sed -n 's/^scan: //p' "$UI_OUT" | tr -d '\r')" "0000 ecQrCode=$CODE28"
}

# Two scans at once: one window, then the other once the first has closed.
two_once() {
  start_driver two "$URL/echo"
  wait_scan_window >/dev/null || { ui_fail two_first "no focused scan window"; return 1; }
  sleep 0.5  # time for a second window to show, were one to open beside the first
  ui_expect two_one_window_at_first "$(count_scan_windows)" 1
  ui_type_scan "$CODE28"
  wait_line '^scan [01]: ' 30 || { ui_fail two_first "the first scan's call did not end: $(cat "$UI_OUT")"; return 0; }
  wait_scan_window >/dev/null || { ui_fail two_second "no second scan window: $(cat "$UI_OUT")"; return 0; }
  ui_expect two_one_window_then "$(count_scan_windows)" 1
  ui_type_scan "$CODE28"
}
check_two() {
  ui_retry_stalled two_once || { ui_finish_driver 1; return; }
  ui_finish_driver 30 || { ui_fail two "the host did not end: $(cat "$UI_OUT")"; return; }
  ui_expect two_results "$(sed -n 's/^scan [01]: //p' "$UI_OUT" | tr -d '\r' | sort | uniq -c | sed 's/^ *//')" \
    "2 0000 ecQrCode=$CODE28"
}

check_beside
check_two
echo "$UI_FAILURES failure(s)"
[ "$UI_FAILURES" -eq 0 ]
