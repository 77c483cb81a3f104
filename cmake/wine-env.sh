# wine-env.sh: starts, uses and stops a Wine prefix (win32 or win64) for running the Windows builds' programs.
#
# Sourced:  . cmake/wine-env.sh; wine_start /tmp/prefix; wine_run prog.exe args >out.txt; wine_stop
#           (LUMORA_WINE_ARCH=win64 before wine_start for 64-bit programs; wine_arch_of PROGRAM tells which)
# Run:      bash cmake/wine-env.sh run prog.exe args   (the cross builds' test emulator: a 32-bit program runs in
#           the shared win32 prefix $LUMORA_WINEPREFIX or /tmp/lumora-wine-<uid>, a 64-bit one in the shared
#           win64 prefix $LUMORA_WINEPREFIX64, else "$LUMORA_WINEPREFIX"64, else /tmp/lumora-wine64-<uid>;
#           each is created on first use and its wineserver ends itself a minute after the last program)
# 32-bit programs keep a prefix of their own (a win64 one would run them too): the 32-bit build is tested on
# the 32-bit system it has always been tested on, and the two builds' tests do not share a wineserver.
# Every program runs with LC_ALL=zh_CN.UTF-8, which gives the ANSI code page 936 (or $LUMORA_WINE_LC_ALL). Start
# Xvfb and set DISPLAY
# before wine_start when programs open windows. Output on a terminal is mangled: redirect it.

# The environment every Wine command of the prefix $1 needs; LUMORA_WINE_ARCH (win32, the default, or win64)
# is the prefix's architecture.
wine_use() {
  export WINEPREFIX="$1" WINEARCH="${LUMORA_WINE_ARCH:-win32}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
}

# Prints win64 when the program file $1 is a 64-bit (x86-64) PE file, else win32: the machine field of its PE
# header (at the offset that the DOS header holds at 0x3C).
wine_arch_of() {
  local offset machine
  offset=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ')
  machine=$( [ -n "$offset" ] && od -An -tx2 -j$((offset + 4)) -N2 "$1" 2>/dev/null | tr -d ' ')
  if [ "$machine" = 8664 ]; then echo win64; else echo win32; fi
}

# The shared prefix of the architecture $1 (win32 or win64).
wine_shared_prefix() {
  if [ "$1" = win64 ]; then
    echo "${LUMORA_WINEPREFIX64:-${LUMORA_WINEPREFIX:+${LUMORA_WINEPREFIX}64}}" | grep . ||
      echo "/tmp/lumora-wine64-$(id -u)"
  else
    echo "${LUMORA_WINEPREFIX:-/tmp/lumora-wine-$(id -u)}"
  fi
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

# The emulator entry: start the shared prefix of the program's architecture once (serialised between parallel
# tests), then run.
wine_emulate() {
  local prefix program="$1"
  [ -f "$program" ] || program="$program.exe"
  LUMORA_WINE_ARCH=$(wine_arch_of "$program")
  prefix=$(wine_shared_prefix "$LUMORA_WINE_ARCH")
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
