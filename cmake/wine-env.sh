# wine-env.sh: starts, uses and stops a 32-bit Wine prefix for running the Windows build's programs.
#
# Sourced:  . cmake/wine-env.sh; wine_start /tmp/prefix; wine_run prog.exe args >out.txt; wine_stop
# Run:      bash cmake/wine-env.sh run prog.exe args   (the cross build's test emulator: shares one prefix,
#           $LUMORA_WINEPREFIX or /tmp/lumora-wine-<uid>, created on first use; its wineserver ends itself
#           a minute after the last program)
# Every program runs with LC_ALL=zh_CN.UTF-8, which gives the ANSI code page 936 (or $LUMORA_WINE_LC_ALL). Start Xvfb and set DISPLAY
# before wine_start when programs open windows. Output on a terminal is mangled: redirect it.

# The environment every Wine command of the prefix $1 needs.
wine_use() {
  export WINEPREFIX="$1" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
}

# Runs a command with /dev/null as its standard streams and every other inherited descriptor closed. The
# wineserver and the prefix's services (started by the first Wine process of a server) keep what they inherit
# for the server's lifetime: a caller's output pipe or lock file would stay open, and its reader would wait.
run_detached() {
  (
    for fd in "/proc/$BASHPID/fd/"*; do
      fd="${fd##*/}"
      [ "$fd" -gt 2 ] && eval "exec $fd>&-" 2>/dev/null
    done
    exec "$@" </dev/null >/dev/null 2>&1
  )
}

# Starts the wineserver of prefix $1 (persistent, or for $2 seconds after its last program), creates the
# prefix on first use and starts its services. Sets WINE_BOOT_SECONDS to the time wineboot -i took (0 when
# the prefix existed).
wine_start() {
  local prefix="$1" linger="${2:-}" started=$SECONDS fresh=0
  wine_use "$prefix"
  mkdir -p "$prefix"
  run_detached wineserver -p"$linger" && fresh=1   # non-zero: the server was running already
  WINE_BOOT_SECONDS=0
  if [ -f "$prefix/.lumora-ready" ]; then
    [ $fresh -eq 0 ] || run_detached wineboot || return 1
    return 0
  fi
  run_detached wineboot -i || return 1
  if [ -n "${DISPLAY:-}" ]; then
    # Wine then places and focuses its windows itself, and closes them in 0.7 s instead of 2 s.
    run_detached wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f || return 1
  fi
  touch "$prefix/.lumora-ready"
  # shellcheck disable=SC2034  # read by the caller
  WINE_BOOT_SECONDS=$((SECONDS - started))
}

# Runs a Windows program in the started prefix; the exit status is the program's. LUMORA_WINE_LC_ALL chooses
# another ANSI code page for it (en_US.UTF-8: 1252).
wine_run() {
  LC_ALL=${LUMORA_WINE_LC_ALL:-zh_CN.UTF-8} wine "$@"
}

# Ends every Wine process of the prefix in use and its wineserver.
wine_stop() {
  wineserver -k 2>/dev/null || true
}

# The emulator entry: start the shared prefix once (serialised between parallel tests), then run.
wine_emulate() {
  local prefix="${LUMORA_WINEPREFIX:-/tmp/lumora-wine-$(id -u)}"
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    wine_start "$prefix" 60
  ) 9>"$prefix.lock" || { echo "wine-env.sh: cannot start the Wine prefix $prefix" >&2; return 1; }
  wine_use "$prefix"
  wine_run "$@"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  if [ "${1:-}" != "run" ] || [ $# -lt 2 ]; then
    echo "usage: bash $0 run PROGRAM [ARGS...]" >&2
    exit 2
  fi
  shift
  wine_emulate "$@"
fi
