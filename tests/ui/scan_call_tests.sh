#!/usr/bin/env bash
# scan_call_tests.sh: whole calls that read the code from the scan window: lumora-host with a request
# that carries no QR code, against the gateway simulator's /echo on 127.0.0.1, the code typed into the
# window the way a keyboard-wedge scanner types it; then the result, the posted envelope and the log.
#
# Usage: scan_call_tests.sh [--wine] HOST LIBRARY GATEWAY X_HELPER [FOCUS_PROBE_EXE]
#   Linux:  lumora-host and liblumora.so.  --wine: lumora-host.exe and Lumora.dll, run under Wine (ACP 936)
#   in a private prefix of their architecture made for the run (8 to 13 s) and removed afterwards; FOCUS_PROBE_EXE is then the
#   Windows build's tests/ui/focus_probe_win.exe, which tells when the scan field has the keyboard.
#   The skin folder lies beside LIBRARY; GATEWAY is the Linux lumora-gateway and X_HELPER tests/ui/x_helper of
#   a Linux build (exit 77 when either is missing). The code is typed by x_helper, which records when each
#   key reached the X server: a call whose keys came near the quiet period apart (a stalled machine, not a
#   scanner) is made again, up to three times.
set -u
WINE=0
if [ "${1:-}" = --wine ]; then WINE=1; shift; fi
HOST=$(realpath "$1")
LIBRARY=$(realpath "$2")
GATEWAY=$3
HELPER=$4
UI_FOCUS_PROBE=${5:-}
HERE=$(dirname "$(realpath "$0")")
source "$HERE/ui_lib.sh"
ui_require Xvfb xdotool xprop || exit 77
[ -x "$GATEWAY" ] || { echo "skipped: no gateway simulator at $GATEWAY"; exit 77; }
[ -x "$HELPER" ] || { echo "skipped: no x_helper at $HELPER"; exit 77; }
# x_helper belongs to the build the emulator runs, or (under Wine) to the Linux build.
UI_HELPER=("${UI_EMULATOR[@]}" "$HELPER")
[ $WINE -eq 0 ] || UI_HELPER=("$HELPER")
if [ $WINE -eq 1 ]; then
  ui_require wine || exit 77
  source "$HERE/../../cmake/wine-env.sh"
  source "$HERE/ui_wine_lib.sh"
fi

CODE28=E1234567890ABCDEFGHIJ3210XYZ
# ASCII only, so the bytes are the same in every code page; no data.QrMode, so the window opens.
REQUEST='{"transType":"ec.query","data":{"patientName":"scan"}}'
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
  LUMORA_WINE_ARCH=$(wine_arch_of "$HOST")
  wine_start "$UI_WORK/prefix" || { echo "no Wine prefix"; exit 1; }
fi

# The simulator on a free port of 127.0.0.1, recording every body it receives.
start_gateway "$GATEWAY" "$UI_WORK/gateway.out" --record "$UI_WORK/bodies" || exit 1
URL=$GATEWAY_URL
touch "$UI_WORK/bodies"

# Each call runs from a folder of its own (host, library, skin), so that the log beside it is its own.
make_host_folder() {
  local dir="$UI_WORK/$1"
  mkdir -p "$dir"
  cp "$HOST" "$dir/"
  # lumora-host loads liblumora.so (the build's link name) or Lumora.dll beside itself.
  if [ $WINE -eq 1 ]; then cp "$LIBRARY" "$dir/"; else cp "$LIBRARY" "$dir/liblumora.so"; fi
  cp -r "$(dirname "$LIBRARY")/skin" "$dir/"
  echo "$dir"
}

# Starts the host in folder $1 with the request; its output goes to $UI_OUT.
start_call() {
  local program
  program="$1/$(basename "$HOST")"
  if [ $WINE -eq 1 ]; then
    ui_start_driver env LC_ALL=zh_CN.UTF-8 wine "$program" "$URL/echo" "$REQUEST"
  else
    ui_start_driver env LUMORA_CODEPAGE=UTF-8 "${UI_EMULATOR[@]}" "$program" "$URL/echo" "$REQUEST"
  fi
}

wait_scan_window() {
  if [ $WINE -eq 1 ]; then ui_wine_wait_scan_window "$(basename "$HOST")"; else ui_wait_scan_window; fi
}

# What each case types into the window.
type_scan_28() { ui_type_scan "$CODE28"; }
type_pause_after_10() { ui_type_scan "${CODE28:0:10}"; }
type_long_29() { ui_type_scan "${CODE28}9"; }
type_closed() { xdotool key alt+F4; }

# check_log_why NAME DIR PREFIX [SUFFIX]: the log of the call in DIR holds a line that starts with PREFIX
# and ends with SUFFIX (texts in UTF-8 here; the log is in GBK under Wine).
check_log_why() {
  local name=$1 dir=$2 prefix=$3 suffix=${4:-} lines
  if [ $WINE -eq 1 ]; then prefix=$(printf '%s' "$prefix" | iconv -f UTF-8 -t GBK); fi
  lines=$(cat "$dir"/dlllog\(Lumora\)/Lumoralog*.txt 2>/dev/null | tr -d '\r' | LC_ALL=C grep -F -- "] $prefix")
  if [ -n "$lines" ] && { [ -z "$suffix" ] || printf '%s' "$lines" | LC_ALL=C grep -qF -- "$suffix"; }; then
    ui_pass "${name}_log_why"
  else
    ui_fail "${name}_log_why" "no line '$3...$suffix' in the log: $(cat "$dir"/dlllog\(Lumora\)/Lumoralog*.txt)"
  fi
}

# run_call NAME CODE POSTED [MEMBER...]: the call's returned code, the members its result's data must
# hold, and how many envelopes reach the gateway (the simulator's record and the log's "senddata").
# One call of case $1 from a fresh host folder (CALL_DIR), typed at once its window has the keyboard; the
# simulator's record had CALL_BEFORE lines before it. Answers 1 without a scan window.
CALL_ATTEMPT=0
call_once() {
  CALL_ATTEMPT=$((CALL_ATTEMPT + 1))
  CALL_DIR=$(make_host_folder "$1.$CALL_ATTEMPT")
  CALL_BEFORE=$(wc -l <"$UI_WORK/bodies")
  start_call "$CALL_DIR"
  wait_scan_window >/dev/null && "type_$1"
}

run_call() {
  local name=$1 want_code=$2 want_posted=$3 dir before member
  shift 3
  ui_retry_stalled call_once "$name" || { ui_fail "$name" "no focused scan window"; ui_finish_driver 1; return; }
  ui_finish_driver 30 || { ui_fail "$name" "the host did not end"; return; }
  dir=$CALL_DIR before=$CALL_BEFORE
  local code result data
  code=$(sed -n 's/^code: //p' "$UI_OUT" | tr -d '\r')
  result=$(sed -n 's/^result: //p' "$UI_OUT" | tr -d '\r')
  ui_expect "${name}_code" "$code" "$want_code"
  if [ "$want_code" = 0000 ]; then
    data=$(printf '%s' "$result" | grep -o '"data":{[^}]*}')
    for member in "$@"; do
      case "$data" in
        *"$member"*) ui_pass "${name}_data $member" ;;
        *) ui_fail "${name}_data" "no $member in: $result" ;;
      esac
    done
  else
    case "$result" in
      "{\"code\":$want_code,\"codeMessage\":\""*) ui_pass "${name}_result" ;;
      *) ui_fail "${name}_result" "$result" ;;
    esac
  fi
  check_posted "$name" "$before" "$want_posted" "$dir"
  [ -z "${WHY:-}" ] || check_log_why "$name" "$dir" "$WHY"
}

# No skin beside the library: the window shows its message and closes; -2, and the log names the file.
check_missing_skin_call() {
  local dir code
  dir=$(make_host_folder missing_skin)
  rm -rf "$dir/skin"
  start_call "$dir"
  local box
  if [ $WINE -eq 1 ]; then
    box=$(ui_wine_wait_titled "$(basename "$HOST")" 提示)
  else
    box=$(ui_wait_box 提示)
  fi || { ui_fail missing_skin "no message box"; ui_finish_driver 1; return; }
  ui_wait_focus "$box" || ui_fail missing_skin_box_focus "the box did not get the keyboard"
  xdotool key Return
  ui_finish_driver 30 || { ui_fail missing_skin "the host did not end"; return; }
  code=$(sed -n 's/^code: //p' "$UI_OUT" | tr -d '\r')
  ui_expect missing_skin_code "$code" -2
  check_log_why missing_skin "$dir" "找不到扫码窗口的皮肤文件:" "UISkinLumoraQR.xml"
}

# No display at all (Linux): no window can be made; -2, and the log says so.
check_no_display_call() {
  local dir code
  dir=$(make_host_folder no_display)
  env -u DISPLAY LUMORA_CODEPAGE=UTF-8 "${UI_EMULATOR[@]}" "$dir/$(basename "$HOST")" "$URL/echo" "$REQUEST" \
    >"$UI_WORK/no_display.out" 2>&1
  code=$(sed -n 's/^code: //p' "$UI_WORK/no_display.out")
  ui_expect no_display_code "$code" -2
  check_log_why no_display "$dir" "扫码窗口无法打开(无可用显示)"
}

# The envelopes the gateway recorded since line $2, and the log's count of envelopes sent.
check_posted() {
  local name=$1 before=$2 want=$3 dir=$4 bodies sent
  bodies=$(tail -n +"$((before + 1))" "$UI_WORK/bodies")
  ui_expect "${name}_recorded" "$(printf '%s' "$bodies" | grep -c .)" "$want"
  if [ "$want" -gt 0 ]; then
    if printf '%s' "$bodies" | grep -q '"encData":"[0-9A-F]\{32,\}".*"transType":"qzt.cfc.local.code.query"' &&
       ! printf '%s' "$bodies" | grep -q '"data":'; then
      ui_pass "${name}_envelope_sealed"
    else
      ui_fail "${name}_envelope_sealed" "$bodies"
    fi
  fi
  sent=$(cat "$dir"/dlllog\(Lumora\)/Lumoralog*.txt 2>/dev/null | grep -c '\] senddata')
  ui_expect "${name}_log_senddata" "$sent" "$want"
}

run_call scan_28 0000 1 "\"ecQrCode\":\"$CODE28\"" '"QrMode":null' '"patientName":"scan"'
WHY='扫码长度错误(应为28位):10' run_call pause_after_10 -2 0
WHY='扫码长度错误(应为28位):29' run_call long_29 -2 0
WHY='扫码窗口已关闭,未扫码' run_call closed -2 0
check_missing_skin_call
[ $WINE -eq 1 ] || check_no_display_call

echo "$UI_FAILURES failure(s)"
[ "$UI_FAILURES" -eq 0 ]
