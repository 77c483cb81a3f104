#!/usr/bin/env bash
# bench_scan_end.sh: how long after a scanner's last keystroke the scan window accepts the text
# (the quiet period is 100 ms). Not a test: it prints the figures.
#
# Usage: bench_scan_end.sh SCAN_DRIVER X_HELPER [RUNS]
# Each run types a 28-character code with 20 ms between keys (sent to the window by x_helper,
# which stamps the last key after the server has it) and times the window's destruction.
set -u
DRIVER=$(realpath "$1")
HELPER=$(realpath "$2")
RUNS=${3:-20}
source "$(dirname "$0")/ui_lib.sh"
ui_setup || exit 1

ui_start_driver "$DRIVER" --repeat "$RUNS"
"$HELPER" bench E1234567890ABCDEFGHIJ3210XYZ "$RUNS" 20
rc=$?
ui_finish_driver 10
accepted=$(grep -c 'bytes=28 ' "$UI_OUT")
echo "accepted scans: $accepted of $RUNS"
[ "$rc" -eq 0 ] && [ "$accepted" -eq "$RUNS" ]
