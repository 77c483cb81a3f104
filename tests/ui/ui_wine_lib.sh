# ui_wine_lib.sh: finding the windows of a Windows program under Wine and Xvfb (the scan window, message
# boxes by caption), for the scripts that drive the Windows build. Sourced after ui_lib.sh, not run.
#
# Wine names a program's X windows after its file (WM_CLASS "prog.exe"), and writes a title that the
# locale's code set cannot hold into WM_NAME as "?": windows are found by class and by _NET_WM_NAME.

# Waits (up to 10 s) for the visible top-level window of program $1 (file name) that is at least
# 100x100 (not one of Wine's 1x1 helper windows) and holds the keyboard focus; prints its id.
ui_wine_wait_scan_window() {
  local class=$1 _ id size
  for _ in $(seq 200); do
    for id in $(xdotool search --onlyvisible --classname "$class" 2>/dev/null); do
      size=$(xdotool getwindowgeometry "$id" 2>/dev/null | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
      if [ "${size%% *}" -ge 100 ] 2>/dev/null && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$id" ]; then
        sleep 0.2  # Wine hands the focus on to the EDIT field right after the window's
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
