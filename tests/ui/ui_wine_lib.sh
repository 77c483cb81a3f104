# ui_wine_lib.sh: finding the windows of a Windows program under Wine and Xvfb (the scan window, message
# boxes by caption), for the scripts that drive the Windows build. Sourced after ui_lib.sh, not run.
#
# Wine names a program's X windows after its file (WM_CLASS "prog.exe"), and writes a title that the
# locale's code set cannot hold into WM_NAME as "?": windows are found by class and by _NET_WM_NAME.

# UI_FOCUS_PROBE: tests/ui/focus_probe_win.exe of the Windows build, set by the script that sources this file.
# Waits (up to 10 s) until the control with the keyboard focus in the foreground window is of class $1, or with
# "!" before it of another class (a Wine start of the probe each time, some 0.15 s): Wine hands the focus on
# inside a window in its own message loop, which shows nowhere on the X side.
ui_wine_wait_focus_class() {
  local want=$1 _ class
  for _ in $(seq 60); do
    class=$(LC_ALL=zh_CN.UTF-8 wine "$UI_FOCUS_PROBE" 2>/dev/null | tr -d '\r')
    if [ "${want:0:1}" = "!" ]; then [ -n "$class" ] && [ "$class" != "${want:1}" ] && return 0
    else [ "$class" = "$want" ] && return 0; fi
    sleep 0.05
  done
  return 1
}

# Waits (up to 10 s) for the visible top-level window of program $1 (file name) that is at least
# 100x100 (not one of Wine's 1x1 helper windows) and holds the keyboard focus, and (up to 10 s more) for its
# scan field, the EDIT control, to have the focus; prints its id.
ui_wine_wait_scan_window() {
  local class=$1 _ id size
  for _ in $(seq 200); do
    for id in $(xdotool search --onlyvisible --classname "$class" 2>/dev/null); do
      size=$(xdotool getwindowgeometry "$id" 2>/dev/null | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
      if [ "${size%% *}" -ge 100 ] 2>/dev/null && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$id" ]; then
        ui_wine_wait_focus_class Edit || return 1
        echo "$id"
        return 0
      fi
    done
    sleep 0.05
  done
  return 1
}

# Waits (up to 5 s) for a visible window of program $1 whose _NET_WM_NAME is $2; prints its id.
ui_wine_wait_titled() {
  local class=$1 title=$2 _ id
  for _ in $(seq 100); do
    for id in $(xdotool search --onlyvisible --classname "$class" 2>/dev/null); do
      [ "$(xprop -id "$id" -notype _NET_WM_NAME 2>/dev/null)" = "_NET_WM_NAME = \"$title\"" ] &&
        { echo "$id"; return 0; }
    done
    sleep 0.05
  done
  return 1
}
