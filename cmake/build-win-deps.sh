#!/usr/bin/env bash
# build-win-deps.sh: builds static JsonCpp, libcurl, tinyxml2 and GoogleTest for 32- or 64-bit Windows into a cached prefix.
#
# Usage: build-win-deps.sh [--target TRIPLET] [--compiler clang|gcc] [PREFIX]   build (or reuse) the libraries
#        build-win-deps.sh [--target TRIPLET] [--compiler clang|gcc] --print-prefix  print the default PREFIX
# TRIPLET is i686-w64-mingw32 (the default, 32-bit) or x86_64-w64-mingw32 (64-bit). The C++ libraries are
# compiled by the compiler the module is built with (cmake/toolchain-mingw.cmake: clang, the default, or gcc;
# cmake/mingw-clang.sh says why); libcurl, in C, by mingw-w64's GCC. Each target and compiler has its own prefix.
#
# The sources are Debian 12's source packages, fetched with a private apt state so that the machine's apt
# sources stay untouched; curl gets Debian's patch series, then ours (cmake/curl-patches/series: Schannel's
# check of an IP address host, and a CA file that holds an intermediate authority). A stamp file in PREFIX
# makes a repeated run a no-op.
# Variables: LUMORA_DEPS_CACHE (folder of the default prefixes, default /var/cache/lumora-deps),
# LUMORA_DEPS_JOBS (parallel jobs, default nproc).
set -euo pipefail

# --- What is built -----------------------------------------------------------------------------------------
CURL_VERSION=7.88.1-10+deb12u15
CURL_LOCAL_VERSION=$CURL_VERSION+lumora1   # with our patches; raise it whenever cmake/curl-patches changes
JSONCPP_VERSION=1.9.5-4
TINYXML2_VERSION=9.0.0+dfsg-3.1
GTEST_SOURCE=/usr/src/googletest/googletest
CURL_SKIPPED_PATCHES="90_gnutls.patch 99_nss.patch"   # they only rename the library for autotools builds
CURL_CFG=-schannel-sspi-ipv6-zlib
TARGETS="i686-w64-mingw32 x86_64-w64-mingw32"
# Both targets' compilers and Wine; clang, lld and llvm build and inspect the shipped DLLs (CodeView and PDB,
# import libraries), osslsigncode signs them.
REQUIRED_PACKAGES="g++-mingw-w64-i686 mingw-w64-i686-dev g++-mingw-w64-x86-64-win32 mingw-w64-x86-64-dev
  wine wine32:i386 wine64 libz-mingw-w64-dev googletest make patch xz-utils clang lld llvm osslsigncode"

SCRIPT_PATH="$(readlink -f "${BASH_SOURCE[0]}")"
CURL_OWN_PATCHES="$(dirname "$SCRIPT_PATH")/curl-patches"
JOBS="${LUMORA_DEPS_JOBS:-$(nproc)}"
START_SECONDS=$SECONDS

say() { echo "build-win-deps: $*"; }
die() { echo "build-win-deps: error: $*" >&2; exit 1; }

# --- Prefix and stamp --------------------------------------------------------------------------------------
cache_root() {
  local root="${LUMORA_DEPS_CACHE:-/var/cache/lumora-deps}"
  if ! mkdir -p "$root" 2>/dev/null || [ ! -w "$root" ]; then
    root="${XDG_CACHE_HOME:-$HOME/.cache}/lumora-deps"
  fi
  echo "$root"
}

default_prefix() {
  local name="${TARGET}_curl-${CURL_LOCAL_VERSION}_jsoncpp-${JSONCPP_VERSION}_tinyxml2-${TINYXML2_VERSION}"
  if [ "$COMPILER" = gcc ]; then echo "$(cache_root)/$name"; else echo "$(cache_root)/${name}_$COMPILER"; fi
}

# Sets the tools of TRIPLET $1 and compiler $2: CXX_WIN (an array: the C++ compiler and its flags), AR_WIN.
use_target() {
  [[ " $TARGETS " == *" $1 "* ]] || die "unknown target $1 (one of: $TARGETS)"
  TARGET=$1 COMPILER=$2
  case "$COMPILER" in
    gcc) CXX_WIN=("$TARGET-g++-win32") ;;
    # shellcheck disable=SC2207  # the flags are words without blanks
    clang) CXX_WIN=(clang++ $(bash "$(dirname "$SCRIPT_PATH")/mingw-clang.sh" c++ "$TARGET")) ||
             die "no clang flags for $TARGET" ;;
    *) die "unknown compiler $COMPILER (clang or gcc)" ;;
  esac
  AR_WIN="$TARGET-ar"
  MINGW_SYSROOT="/usr/$TARGET"
}

# The version of the compiler CXX_WIN and of the package of GCC's runtime it builds on.
compiler_version() {
  local gcc="$TARGET-g++-win32"
  if [ "$COMPILER" = clang ]; then printf 'clang %s, ' "$(clang++ -dumpversion)"; fi
  echo "$("$gcc" -dumpfullversion) $(dpkg-query -W -f='${Version}' "$(dpkg-query -S "$(command -v "$gcc")" | cut -d: -f1)")"
}

# The stamp names everything the built files depend on; any change rebuilds the prefix.
stamp_text() {
  echo "curl $CURL_LOCAL_VERSION ($CURL_CFG; skipped: $CURL_SKIPPED_PATCHES)"
  echo "curl patches $(cat "$CURL_OWN_PATCHES"/series "$CURL_OWN_PATCHES"/*.patch | sha256sum | cut -c1-16)"
  echo "jsoncpp $JSONCPP_VERSION"
  echo "tinyxml2 $TINYXML2_VERSION"
  echo "googletest $(dpkg-query -W -f='${Version}' googletest)"
  echo "target $TARGET"
  echo "compiler $(compiler_version)"
  [ "$COMPILER" = gcc ] || echo "flags $(sha256sum "$(dirname "$SCRIPT_PATH")/mingw-clang.sh" | cut -c1-16)"
  echo "zlib $(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)"
  echo "recipe $(sha256sum "$SCRIPT_PATH" | cut -c1-16)"
}

is_current() { [ -f "$1/.stamp" ] && [ "$(cat "$1/.stamp")" = "$(stamp_text)" ]; }

# --- System packages ---------------------------------------------------------------------------------------
is_installed() { [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]; }

install_packages() {
  local missing=() p
  for p in $REQUIRED_PACKAGES; do is_installed "$p" || missing+=("$p"); done
  [ ${#missing[@]} -eq 0 ] && return 0
  [ "$(id -u)" -eq 0 ] || die "missing packages (${missing[*]}); run as root or install them"
  say "installing ${missing[*]}"
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# --- Source packages ---------------------------------------------------------------------------------------
# A deb-src copy of the machine's sources (or of Debian 12's archive when it has none in deb822 form).
write_sources() {
  local system=/etc/apt/sources.list.d/debian.sources
  if [ -f "$system" ]; then
    sed -E 's/^Types:.*/Types: deb-src/' "$system"
  else
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm bookworm-updates\n'
    printf 'Components: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n\n'
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian-security\nSuites: bookworm-security\n'
    printf 'Components: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n'
  fi
}

# apt-get with a private state: the sources file $1, lists and cache under the work folder.
private_apt() {
  local sources="$1"; shift
  apt-get -q -o Dir::Etc::SourceList="$sources" -o Dir::Etc::SourceParts=/nonexistent \
    -o Dir::State::Lists="$WORK/apt/lists" -o Dir::Cache="$WORK/apt/cache" -o APT::Sandbox::User=root "$@"
}

download_sources() {
  mkdir -p "$WORK/download" "$WORK/apt/lists/partial" "$WORK/apt/cache/archives/partial"
  write_sources >"$WORK/deb-src.sources"
  private_apt "$WORK/deb-src.sources" update >>"$LOG" 2>&1 || die "apt-get update of the deb-src lists failed ($LOG)"
  (cd "$WORK/download" && private_apt "$WORK/deb-src.sources" source --download-only \
    "curl=$CURL_VERSION" "libjsoncpp=$JSONCPP_VERSION" "tinyxml2=$TINYXML2_VERSION") >>"$LOG" 2>&1 ||
    die "the pinned source packages are not in the archive (a superseded version needs a new pin; $LOG)"
}

# Unpacks source package $1 at version $2 into $WORK/src/$1 (orig tarball, then the debian folder).
unpack_source() {
  local name="$1" version="$2" dir="$WORK/src/$1" file
  mkdir -p "$dir"
  for file in "$WORK/download/${name}_${version%-*}".orig.tar.*; do
    [[ "$file" == *.asc ]] || tar -xf "$file" -C "$dir" --strip-components=1
  done
  tar -xf "$WORK/download/${name}_${version}".debian.tar.* -C "$dir"
}

# Applies the series file $3 (default debian/patches/series of the package in $1; its patches beside it) to
# the package in $1, leaving out the patch names in $2.
apply_series() {
  local dir="$1" skipped=" $2 " series="${3:-$1/debian/patches/series}" name opts applied=0 left=0
  [ -f "$series" ] || { say "$(basename "$dir"): no patches"; return 0; }
  while read -r name opts; do
    case "$name" in ''|'#'*) continue ;; esac
    if [[ "$skipped" == *" $name "* ]]; then left=$((left + 1)); continue; fi
    patch -d "$dir" "${opts:--p1}" --batch --forward -s <"$(dirname "$series")/$name" >>"$LOG" 2>&1 ||
      die "patch $name does not apply to $(basename "$dir") (see $LOG)"
    applied=$((applied + 1))
  done < <(sed 's/#.*//' "$series")
  say "$(basename "$dir"): applied $applied patches of ${series#"$dir/"}, skipped $left"
}

# --- Builds (each runs in the background; output goes to the log) --------------------------------------------
build_jsoncpp() {
  local src="$WORK/src/libjsoncpp" obj="$WORK/obj/jsoncpp" f pids=()
  mkdir -p "$obj"
  for f in json_reader json_value json_writer; do
    "${CXX_WIN[@]}" -std=c++11 -O2 -DNDEBUG -I"$src/include" -c "$src/src/lib_json/$f.cpp" -o "$obj/$f.o" & pids+=($!)
  done
  for f in "${pids[@]}"; do wait "$f"; done
  "$AR_WIN" rcs "$STAGE/lib/libjsoncpp.a" "$obj"/*.o
  cp -r "$src/include/json" "$STAGE/include/"
}

build_curl() {
  local src="$WORK/src/curl"
  mkdir -p "$src/lib/$TARGET"   # the object folder; Makefile.mk creates it only for its 'all' target
  CC=gcc-win32 AR=ar CFLAGS=-O2 CPPFLAGS="-DHTTP_ONLY -DCURL_STATICLIB" \
    make -C "$src/lib" -f Makefile.mk -j"$JOBS" CROSSPREFIX="$TARGET-" CFG="$CURL_CFG" \
      ZLIB_PATH="$MINGW_SYSROOT" libcurl.a
  cp "$src/lib/libcurl.a" "$STAGE/lib/"
  mkdir -p "$STAGE/include/curl" && cp "$src/include/curl/"*.h "$STAGE/include/curl/"
}

build_tinyxml2() {
  local src="$WORK/src/tinyxml2" obj="$WORK/obj/tinyxml2"
  mkdir -p "$obj" "$STAGE/lib/cmake/tinyxml2"
  "${CXX_WIN[@]}" -std=c++11 -O2 -DNDEBUG -I"$src" -c "$src/tinyxml2.cpp" -o "$obj/tinyxml2.o"
  "$AR_WIN" rcs "$STAGE/lib/libtinyxml2.a" "$obj/tinyxml2.o"
  cp "$src/tinyxml2.h" "$STAGE/include/"
  write_tinyxml2_config >"$STAGE/lib/cmake/tinyxml2/tinyxml2-config.cmake"
}

# A package configuration so that find_package(tinyxml2) gives the same target name as on Debian.
write_tinyxml2_config() {
  cat <<'EOF'
# tinyxml2-config.cmake: the static tinyxml2 of this prefix as the imported target tinyxml2::tinyxml2.
get_filename_component(_tinyxml2_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(NOT TARGET tinyxml2::tinyxml2)
  add_library(tinyxml2::tinyxml2 STATIC IMPORTED)
  set_target_properties(tinyxml2::tinyxml2 PROPERTIES
    IMPORTED_LOCATION "${_tinyxml2_prefix}/lib/libtinyxml2.a"
    INTERFACE_INCLUDE_DIRECTORIES "${_tinyxml2_prefix}/include")
endif()
set(tinyxml2_VERSION 9.0.0)
unset(_tinyxml2_prefix)
EOF
}

# The cross compiler's win32 thread model has std::atomic but no std::mutex, which GoogleTest's thread-safe
# build on Windows needs only for its Notification. gtest's customisation header supplies that one class over
# Win32 Sleep, so gtest keeps its Win32 locks and death tests; every user of the headers sees the same setting.
write_gtest_port() {
  cat <<'EOF'
// gtest-port.h (customisation): a Notification without std::mutex, for the win32 thread model of mingw-w64.
#ifndef GOOGLETEST_INCLUDE_GTEST_INTERNAL_CUSTOM_GTEST_PORT_H_
#define GOOGLETEST_INCLUDE_GTEST_INTERNAL_CUSTOM_GTEST_PORT_H_

#include <atomic>

#define GTEST_HAS_PTHREAD 0
#define GTEST_HAS_NOTIFICATION_ 1

extern "C" __declspec(dllimport) void __stdcall Sleep(unsigned long milliseconds);

namespace testing {
namespace internal {

// Lets a controller thread hold back new threads until it notifies them.
class Notification {
 public:
  Notification() : notified_(false) {}
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;

  void Notify() { notified_.store(true); }
  void WaitForNotification() {
    while (!notified_.load()) Sleep(1);
  }

 private:
  std::atomic<bool> notified_;
};

}  // namespace internal
}  // namespace testing

#endif  // GOOGLETEST_INCLUDE_GTEST_INTERNAL_CUSTOM_GTEST_PORT_H_
EOF
}

build_gtest() {
  local obj="$WORK/obj/gtest" f pids=()
  mkdir -p "$obj"
  cp -r "$GTEST_SOURCE/include/gtest" "$STAGE/include/"
  write_gtest_port >"$STAGE/include/gtest/internal/custom/gtest-port.h"
  for f in gtest-all gtest_main; do
    "${CXX_WIN[@]}" -std=c++17 -O2 -DNDEBUG -I"$STAGE/include" -I"$GTEST_SOURCE" -c "$GTEST_SOURCE/src/$f.cc" \
      -o "$obj/$f.o" & pids+=($!)
  done
  for f in "${pids[@]}"; do wait "$f"; done
  "$AR_WIN" rcs "$STAGE/lib/libgtest.a" "$obj/gtest-all.o"
  "$AR_WIN" rcs "$STAGE/lib/libgtest_main.a" "$obj/gtest_main.o"
}

# Runs the four builds side by side; each writes its own log, shown when it fails.
build_all() {
  local name failed=0
  declare -A builds
  for name in jsoncpp curl tinyxml2 gtest; do
    "build_$name" >"$WORK/$name.log" 2>&1 & builds[$name]=$!
  done
  for name in "${!builds[@]}"; do
    if ! wait "${builds[$name]}"; then
      failed=1; echo "--- $name failed:" >&2; tail -n 30 "$WORK/$name.log" >&2
    fi
    cat "$WORK/$name.log" >>"$LOG"
  done
  [ $failed -eq 0 ] || die "build failed (full log: $LOG)"
}

# --- Main --------------------------------------------------------------------------------------------------
main() {
  local target=i686-w64-mingw32 compiler=clang
  while [ $# -gt 0 ]; do
    case "$1" in
      --target) target=${2:-}; shift 2 ;;
      --compiler) compiler=${2:-}; shift 2 ;;
      *) break ;;
    esac
  done
  use_target "$target" "$compiler"
  if [ "${1:-}" = "--print-prefix" ]; then default_prefix; return 0; fi
  PREFIX="$(readlink -m "${1:-$(default_prefix)}")"
  install_packages
  if is_current "$PREFIX"; then say "up to date: $PREFIX"; return 0; fi

  mkdir -p "$(dirname "$PREFIX")"
  exec 9>"$PREFIX.lock"
  flock 9
  if is_current "$PREFIX"; then say "up to date: $PREFIX"; return 0; fi   # built while we waited

  WORK="$PREFIX.work"; STAGE="$WORK/stage"; LOG="$WORK/build.log"
  rm -rf "$WORK" && mkdir -p "$STAGE/include" "$STAGE/lib"
  say "building into $PREFIX (log: $LOG)"
  download_sources
  unpack_source curl "$CURL_VERSION"
  unpack_source libjsoncpp "$JSONCPP_VERSION"
  unpack_source tinyxml2 "$TINYXML2_VERSION"
  apply_series "$WORK/src/curl" "$CURL_SKIPPED_PATCHES"
  apply_series "$WORK/src/curl" "" "$CURL_OWN_PATCHES/series"
  apply_series "$WORK/src/libjsoncpp" ""
  apply_series "$WORK/src/tinyxml2" ""
  build_all
  stamp_text >"$STAGE/.stamp"
  rm -rf "$PREFIX" && mv "$STAGE" "$PREFIX"
  rm -rf "$WORK"
  say "built $PREFIX in $((SECONDS - START_SECONDS)) s"
}

main "$@"
