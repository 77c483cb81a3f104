#!/usr/bin/env bash
# screenshots.sh: takes the pictures of the scan window and of its "请重新扫码" box under Xvfb
# (PNG, cut to the scan window) for the documentation.
#
# Usage: screenshots.sh SCAN_DRIVER OUTPUT_FOLDER
set -u
DRIVER=$(realpath "$1")
OUT=$(realpath "$2")
source "$(dirname "$0")/ui_lib.sh"
ui_setup || exit 1

# The scan window's rectangle as an ImageMagick crop geometry.
crop_of() {
  local geometry x y w h margin=0
  geometry=$(xdotool getwindowgeometry "$1")
  read -r x y < <(echo "$geometry" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')
  read -r w h < <(echo "$geometry" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
  echo "$((w + 2 * margin))x$((h + 2 * margin))+$((x - margin))+$((y - margin))"
}

# Cut to the window, then set on a light grey margin (Xvfb's own desktop is black).
shoot() {
  import -window root -crop "$(crop_of "$W")" +repage "$UI_WORK/shot.png"
  convert "$UI_WORK/shot.png" -bordercolor '#E5E7EB' -border 14 "$OUT/$1"
}

ui_start_driver "$DRIVER"
W=$(ui_wait_scan_window) || { echo "no scan window"; exit 1; }
sleep 0.3
shoot scan-window-linux.png

xdotool type --delay 20 AB1
ui_wait_box 提示 >/dev/null || { echo "no message box"; exit 1; }
sleep 0.3
shoot scan-message-linux.png
xdotool key Return
sleep 0.2
xdotool key alt+F4
ui_finish_driver 5
ls -l "$OUT/scan-window-linux.png" "$OUT/scan-message-linux.png"
