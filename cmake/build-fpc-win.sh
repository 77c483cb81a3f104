#!/usr/bin/env bash
# build-fpc-win.sh: builds Free Pascal's Windows targets from Debian's Free Pascal sources into a cached prefix,
# for the Delphi sample host (samples/delphi/): a cross compiler for i386-win32 and the few run-time units a
# console program needs, for i386-win32 and x86_64-win64. Prints the prefix.
#
# Usage: build-fpc-win.sh [--print-prefix | --packages]   (--packages: the Debian packages it needs)
# Debian packages the compiler for Linux only (no Windows units): the x86-64 compiler (ppcx64) builds the win64
# units itself, and builds ppcross386 from the compiler's sources for win32. Free Pascal's internal assembler
# and linker serve both Windows targets, so no binutils for Windows are needed. Takes a few seconds on 2 cores.
# The prefix holds:
#   bin/ppcross386                       the i386 compiler (ppcx64 is Debian's)
#   units/i386-win32/, units/x86_64-win64/  system, objpas, the start-up unit, fpintres, uuchar
# Compile with: ppcross386 -n -Twin32 -FuPREFIX/units/i386-win32 ...  or  ppcx64 -n -Twin64 -FuPREFIX/units/x86_64-win64
# (-n: without the machine's fpc.cfg, whose unit paths are Linux ones). A stamp file makes a repeated run a
# no-op; each build runs in a fresh folder of its own and is moved into place whole.
# Variables: LUMORA_DEPS_CACHE (folder of the prefixes, default /var/cache/lumora-deps).
set -euo pipefail

FPC_VERSION=3.2.2
REQUIRED_PACKAGES="fp-compiler-$FPC_VERSION fp-units-rtl-$FPC_VERSION fpc-source-$FPC_VERSION"
SOURCE=/usr/share/fpcsrc/$FPC_VERSION
LINUX_UNITS=/usr/lib/x86_64-linux-gnu/fpc/$FPC_VERSION/units/x86_64-linux
MESSAGES=/usr/lib/x86_64-linux-gnu/fpc/$FPC_VERSION/msg/errore.msg

say() { echo "build-fpc-win: $*" >&2; }
die() { say "error: $*"; exit 1; }

cache_root() {
  local root="${LUMORA_DEPS_CACHE:-/var/cache/lumora-deps}"
  if ! mkdir -p "$root" 2>/dev/null || [ ! -w "$root" ]; then
    root="${XDG_CACHE_HOME:-$HOME/.cache}/lumora-deps"
    mkdir -p "$root"
  fi
  echo "$root"
}

# The prefix is named by the Debian version of the sources it is built from.
prefix_name() {
  local package
  package=$(dpkg-query -W -f='${Version}' "fpc-source-$FPC_VERSION" 2>/dev/null) || package=unknown
  echo "fpc-${package}-win"
}

# build_compiler WORK: ppcross386 from the compiler's sources. Debian leaves out the generated message texts;
# msg2inc makes them from the message file the Linux compiler ships.
build_compiler() {
  local work=$1
  cp -r "$SOURCE/compiler" "$work/compiler"
  mkdir -p "$work/compiler/units" "$work/bin"
  (
    cd "$work/compiler"
    ppcx64 -n -Fu"$LINUX_UNITS/rtl" -FEutils utils/msg2inc.pp >"$work/msg2inc.log" 2>&1 ||
      { cat "$work/msg2inc.log" >&2; exit 1; }
    ./utils/msg2inc "$MESSAGES" msg msg >"$work/msg2inc.log" 2>&1 || { cat "$work/msg2inc.log" >&2; exit 1; }
    ppcx64 -n -O2 -Xs -dI386 -Fu"$LINUX_UNITS/rtl" -Fux86 -Fui386 -Fusystems -Fii386 -Fix86 -Fi. -FUunits \
      -FE"$work/bin" -o"$work/bin/ppcross386" pp.pas >"$work/compiler.log" 2>&1 ||
      { tail -n 20 "$work/compiler.log" >&2; exit 1; }
  )
  rm -rf "$work/compiler" "$work"/*.log
}

# build_units COMPILER OS CPU STARTUP OUT: the units a console program of the target needs.
build_units() {
  local compiler=$1 os=$2 cpu=$3 startup=$4 out=$5 rtl=$SOURCE/rtl log
  mkdir -p "$out"
  log=$(dirname "$out")/$os.log
  local common=(-n -T"$os" -FE"$out" -Fu"$out" -Fi"$rtl/inc" -Fi"$rtl/$cpu" -Fi"$rtl/win" -Fi"$rtl/$os")
  (
    cd "$rtl/$os"
    "$compiler" "${common[@]}" -Us -Sg system.pp &&
      "$compiler" "${common[@]}" -Fi"$rtl/objpas" "$rtl/objpas/objpas.pp" &&
      "$compiler" "${common[@]}" "$startup.pp" &&
      "$compiler" "${common[@]}" "$rtl/inc/fpintres.pp" &&
      "$compiler" "${common[@]}" "$rtl/inc/uuchar.pp"
  ) >"$log" 2>&1 || { tail -n 20 "$log" >&2; exit 1; }
  rm -f "$log"
}

main() {
  local prefix
  prefix="$(cache_root)/$(prefix_name)"
  case ${1:-} in
    --print-prefix) echo "$prefix"; return ;;
    --packages) echo "$REQUIRED_PACKAGES"; return ;;
  esac
  if [ -f "$prefix/.stamp" ]; then echo "$prefix"; return; fi
  command -v ppcx64 >/dev/null || die "ppcx64 is missing (install $REQUIRED_PACKAGES)"
  [ -d "$SOURCE/rtl" ] && [ -d "$SOURCE/compiler" ] || die "$SOURCE is missing (install fpc-source-$FPC_VERSION)"
  [ -f "$MESSAGES" ] || die "$MESSAGES is missing"
  local started=$SECONDS
  WORK=$(mktemp -d "$(dirname "$prefix")/.fpc-win-build.XXXXXX")
  trap 'rm -rf "$WORK"' EXIT
  local work=$WORK
  build_compiler "$work"
  build_units ppcx64 win64 x86_64 sysinit "$work/units/x86_64-win64"
  build_units "$work/bin/ppcross386" win32 i386 sysinitpas "$work/units/i386-win32"
  touch "$work/.stamp"
  # Another run may have finished first: then its prefix stays and this one is dropped.
  mv -T "$work" "$prefix" 2>/dev/null || [ -f "$prefix/.stamp" ] || die "cannot move the build to $prefix"
  chmod 755 "$prefix"
  say "built $prefix in $((SECONDS - started)) s"
  echo "$prefix"
}

main "$@"
