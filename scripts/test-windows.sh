#!/usr/bin/env bash
# test-windows.sh: builds Lumora.dll, lumora-host.exe and the Windows tests with mingw-w64 in build-win, runs the
# tests under Wine, then compares the Windows build with the Linux build through the gateway simulator.
#
# Usage: bash scripts/test-windows.sh [LINUX_BUILD]   (default build/, as scripts/test.sh leaves it; its
#        lumora-gateway, lumora-host and liblumora.so are built there when missing)
# Installs the Windows packages and builds the static third-party libraries once (cmake/build-win-deps.sh;
# both are no-ops when done). Wine runs in the shared prefix of cmake/wine-env.sh ($LUMORA_WINEPREFIX or
# /tmp/lumora-wine-<uid>), created on first use.
set -euo pipefail
cd "$(dirname "$0")/.."
linux_build=${1:-build}
jobs=$(nproc)

echo "== Windows dependencies"
# The packages cmake/build-win-deps.sh needs (installed here, waiting for a package lock another install holds),
# and llvm, lld and clang for the MSVC-style import library and the link test of an MSVC-style host.
if [ "$(id -u)" -eq 0 ]; then
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  win_packages=$(sed -n '/^REQUIRED_PACKAGES="/,/"$/p' cmake/build-win-deps.sh | sed 's/^REQUIRED_PACKAGES="//; s/"$//')
  bash scripts/install-deps.sh $win_packages llvm lld clang
fi
bash cmake/build-win-deps.sh

if [ ! -x "$linux_build/lumora-gateway" ] || [ ! -f "$linux_build/liblumora.so" ] || [ ! -x "$linux_build/lumora-host" ] ||
   [ ! -x "$linux_build/codepage_dump" ] || [ ! -x "$linux_build/refusing_port" ] || [ ! -x "$linux_build/x_helper" ]; then
  echo "== $linux_build (the Linux side of the comparison, and the gateway simulator)"
  [ -f "$linux_build/CMakeCache.txt" ] || cmake -S . -B "$linux_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$linux_build" -j"$jobs" --target lumora lumora-host lumora-gateway codepage_dump refusing_port \
    x_helper
fi
linux_build=$(cd "$linux_build" && pwd)

echo "== build-win"
started_win=$SECONDS
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMORA_GATEWAY_PROGRAM="$linux_build/lumora-gateway" -DLUMORA_X_HELPER_PROGRAM="$linux_build/x_helper" >/dev/null
cmake --build build-win -j"$jobs"
built=$SECONDS

echo "== Windows tests under Wine"
(cd build-win && ctest --output-on-failure -j"$jobs" --timeout 300)
echo "== Windows build against the Linux build"
bash tests/win/host_compare.sh build-win "$linux_build"
echo "== What a hostile gateway can do, on both builds"
bash tests/win/hardening_compare.sh build-win "$linux_build"

echo "test-windows: build $((built - started_win)) s, Wine tests $((SECONDS - built)) s"
