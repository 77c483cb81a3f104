#!/usr/bin/env bash
# screenshots_wine.sh: takes the pictures of the Windows build's scan window and of its "请重新扫码" box
# under Wine and Xvfb (PNG, cut to the scan window like screenshots.sh) for the documentation.
#
# Usage: screenshots_wine.sh SCAN_DRIVER_WIN_EXE OUTPUT_FOLDER   (the skin folder lies beside the program)
# A private 32-bit prefix is made for the run (about 8 s) and removed afterwards.
set -u
EXE=$(realpath "$1")
OUT=$(realpath "$2")
HERE=$(dirname "$(realpath "$0")")
source "$HERE/ui_lib.sh"
ui_require Xvfb xdotool xprop wine import convert || exit 77
source "$HERE/../../cmake/wine-env.sh"
source "$HERE/ui_wine_lib.sh"
CLASS=$(basename "$EXE")

ui_setup || exit 1
trap 'wine_stop; ui_cleanup' EXIT
wine_start "$UI_WORK/prefix" || { echo "no Wine prefix"; exit 1; }
# Wine draws the caption buttons of its own windows (the message box's close box) with the Marlett font;
# Debian's Wine does not put its fonts into a new prefix, and without it the box shows a letter "r".
MARLETT=/usr/share/wine/fonts/marlett.ttf  # Debian package fonts-wine
if [ -f "$MARLETT" ]; then
  cp "$MARLETT" "$WINEPREFIX/drive_c/windows/Fonts/"
else
  echo "note: $MARLETT is missing (fonts-wine): the message box's close box shows as \"r\""
fi

# The rectangle of window $1 as "x y w h".
rect_of() {
  local geometry x y w h
  geometry=$(xdotool getwindowgeometry "$1")
  read -r x y < <(echo "$geometry" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')
  read -r w h < <(echo "$geometry" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
  echo "$x $y $w $h"
}

# The crop geometry of the windows given: the scan window, grown to hold a box that would stick out
# of it (an ownerless box is centred on the screen, not on the scan window).
crop_of() {
  local id x y w h left=100000 top=100000 right=0 bottom=0
  for id in "$@"; do
    read -r x y w h < <(rect_of "$id")
    [ "$x" -lt "$left" ] && left=$x
    [ "$y" -lt "$top" ] && top=$y
    [ $((x + w)) -gt "$right" ] && right=$((x + w))
    [ $((y + h)) -gt "$bottom" ] && bottom=$((y + h))
  done
  echo "$((right - left))x$((bottom - top))+$left+$top"
}

# Cut to the windows, then set on a light grey margin (Xvfb's own desktop is black).
shoot() {
  local name=$1
  shift
  import -window root -crop "$(crop_of "$@")" +repage "$UI_WORK/shot.png"
  convert "$UI_WORK/shot.png" -bordercolor '#E5E7EB' -border 14 "$OUT/$name"
}

ui_start_driver env LC_ALL=zh_CN.UTF-8 wine "$EXE"
W=$(ui_wine_wait_scan_window "$CLASS") || { echo "no scan window"; exit 1; }
sleep 0.3
shoot scan-window-windows.png "$W"

xdotool type --delay 20 AB1
BOX=$(ui_wine_wait_titled "$CLASS" 提示) || { echo "no message box"; exit 1; }
sleep 0.3
shoot scan-message-windows.png "$W" "$BOX"
xdotool key Return
sleep 0.5
xdotool key alt+F4
ui_finish_driver 10
ls -l "$OUT/scan-window-windows.png" "$OUT/scan-message-windows.png"
