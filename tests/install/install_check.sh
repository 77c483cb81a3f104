#!/usr/bin/env bash
# install_check.sh BUILD: `cmake --install --prefix` of a Linux build into a fresh folder, then what an integrator
# relies on: the files and links, the SONAME, the two exported symbols and nothing else, the manual pages, a C
# host and samples/c/sample.c built with `pkg-config --cflags --libs lumora` (lumora.pc finds its prefix from its
# own folder: again after the install is moved) and a host through find_package(Lumora 1.0 CONFIG), the hosts
# run, and the installed skin found from the installed library.
set -u
build=$(realpath "$1")
work=$(mktemp -d /tmp/lumora-install.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
pass() { echo "ok   $1"; }
fail() { echo "FAIL $1: $2"; failures=$((failures + 1)); }
expect() { if [ "$2" = "$3" ]; then pass "$1"; else fail "$1" "got '$2', want '$3'"; fi; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
version=$(sed -n 's/^#define LUMORA_VERSION "\(.*\)"$/\1/p' "$prefix/include/lumora.h")
for file in include/lumora.h lib/liblumora.so.1 lib/liblumora.so lib/pkgconfig/lumora.pc \
            lib/cmake/Lumora/LumoraConfig.cmake lib/cmake/Lumora/LumoraConfigVersion.cmake \
            share/lumora/skin/UISkinLumoraQR.xml bin/lumora-host bin/lumora-gateway share/man/man1/lumora-host.1 \
            share/man/man1/lumora-gateway.1; do
  [ -e "$prefix/$file" ] && pass "installed $file" || fail "installed $file" "missing"
done
expect link_so "$(readlink "$prefix/lib/liblumora.so")" liblumora.so.1
expect soname "$(readelf -d "$prefix/lib/liblumora.so.1" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')" liblumora.so.1
# Defined dynamic symbols: the two functions (and the version node's name), no C++ runtime or library symbol.
expect exports "$(nm -D --defined-only "$prefix/lib/liblumora.so.1" | awk '{print $3}' | sort | tr '\n' ' ')" \
  "LUMORA_1 LumoraTrans@@LUMORA_1 LumoraTransEx@@LUMORA_1 "

# A host that needs no gateway: without settings every call ends with -6 and a result that says why.
cat >"$work/host.c" <<'C'
#include <stdio.h>
#include <string.h>
#include "lumora.h"
int main(void) {
  char result[256];
  const char* code = LumoraTransEx("http://127.0.0.1:9/", "{\"data\":{\"QrMode\":1}}", result, sizeof result);
  printf("%s %s %d\n", LUMORA_VERSION, code, strncmp(result, "{\"code\":-6,", 11) == 0);
  return 0;
}
C
run_host() { env -u LUMORA_APP_ID -u LUMORA_APP_KEY LUMORA_LOG_DIR="$work" "$@"; }
sample=$(dirname "$0")/../../samples/c/sample.c
# pkg_config_build NAME PREFIX: the host and the C sample built with lumora.pc of PREFIX as it lies there.
pkg_config_build() {
  local name=$1 at=$2 flags
  flags=$(PKG_CONFIG_PATH="$at/lib/pkgconfig" pkg-config --cflags --libs lumora)
  [[ "$flags" == "-I$at/lib/pkgconfig/../../include -L$at/lib/pkgconfig/../../lib -llumora"* ]] &&
    pass "${name}_flags" || fail "${name}_flags" "'$flags' does not name $at"
  if cc -o "$work/host-$name" "$work/host.c" $flags -Wl,-rpath,"$at/lib" 2>"$work/cc.log" &&
     cc -Wall -Werror -o "$work/sample-$name" "$sample" $flags -Wl,-rpath,"$at/lib" 2>>"$work/cc.log"; then
    expect "${name}_host" "$(run_host "$work/host-$name")" "$version -6 1"
  else
    fail "${name}_build" "$(cat "$work/cc.log")"
  fi
}
pkg_config_build pkg_config "$prefix"

mkdir -p "$work/cmake-host"
cp "$work/host.c" "$work/cmake-host/"
cat >"$work/cmake-host/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.18)
project(cmake_host C)
find_package(Lumora 1.0 CONFIG REQUIRED)
add_executable(host host.c)
target_link_libraries(host PRIVATE Lumora::lumora)
CM
if cmake -S "$work/cmake-host" -B "$work/cmake-host/build" -DCMAKE_PREFIX_PATH="$prefix" >"$work/cm.log" 2>&1 &&
   cmake --build "$work/cmake-host/build" >>"$work/cm.log" 2>&1; then
  expect cmake_package_host "$(run_host "$work/cmake-host/build/host")" "$version -6 1"
else
  fail cmake_package_host "$(cat "$work/cm.log")"
fi
# A request for another major version is refused.
sed -i 's/Lumora 1.0 CONFIG/Lumora 2.0 CONFIG/' "$work/cmake-host/CMakeLists.txt"
cmake -S "$work/cmake-host" -B "$work/cmake-host/build2" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null 2>&1 &&
  fail cmake_package_major "Lumora 2.0 was found" || pass cmake_package_major

# The install moved as a whole: lumora.pc follows it.
mv "$prefix" "$work/moved"
pkg_config_build pkg_config_moved "$work/moved"

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
