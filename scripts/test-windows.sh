#!/usr/bin/env bash
# test-windows.sh: builds Lumora.dll, lumora-host.exe and the Windows tests for 32-bit (build-win) and 64-bit
# Windows (build-win64) with clang and lld for mingw-w64, as the kit ships them, runs each build's tests under
# Wine, then compares each Windows build with the Linux build through the gateway simulator.
#
# Usage: bash scripts/test-windows.sh [LINUX_BUILD]   (default build/, as scripts/test.sh leaves it; its
#        lumora-gateway, lumora-host and liblumora.so are built there when missing)
# Installs the Windows packages and builds the static third-party libraries once per target
# (cmake/build-win-deps.sh; both are no-ops when done). Wine runs in the shared prefixes of cmake/wine-env.sh
# (win32: $LUMORA_WINEPREFIX or /tmp/lumora-wine-<uid>; win64: $LUMORA_WINEPREFIX64, else
# "$LUMORA_WINEPREFIX"64, else /tmp/lumora-wine64-<uid>), created on first use.
set -euo pipefail
cd "$(dirname "$0")/.."
linux_build=${1:-build}
jobs=$(nproc)

echo "== Windows dependencies"
# The packages cmake/build-win-deps.sh needs (installed here, waiting for a package lock another install holds):
# both targets' compilers and Wine, and clang, lld and llvm that build the DLLs, their PDBs and import libraries.
if [ "$(id -u)" -eq 0 ]; then
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  win_packages=$(sed -n '/^REQUIRED_PACKAGES="/,/"$/p' cmake/build-win-deps.sh | sed 's/^REQUIRED_PACKAGES="//; s/"$//')
  bash scripts/install-deps.sh $win_packages
fi
bash cmake/build-win-deps.sh --target i686-w64-mingw32
bash cmake/build-win-deps.sh --target x86_64-w64-mingw32

if [ ! -x "$linux_build/lumora-gateway" ] || [ ! -f "$linux_build/liblumora.so" ] || [ ! -x "$linux_build/lumora-host" ] ||
   [ ! -x "$linux_build/codepage_dump" ] || [ ! -x "$linux_build/json_member" ] || [ ! -x "$linux_build/refusing_port" ] ||
   [ ! -x "$linux_build/x_helper" ]; then
  echo "== $linux_build (the Linux side of the comparison, and the gateway simulator)"
  [ -f "$linux_build/CMakeCache.txt" ] || cmake -S . -B "$linux_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$linux_build" -j"$jobs" --target lumora lumora-host lumora-gateway codepage_dump json_member \
    refusing_port x_helper
fi
linux_build=$(cd "$linux_build" && pwd)

# The two builds: folder and toolchain.
builds=("build-win cmake/toolchain-mingw32.cmake" "build-win64 cmake/toolchain-mingw64.cmake")
started_win=$SECONDS
for entry in "${builds[@]}"; do
  read -r folder toolchain <<<"$entry"
  echo "== $folder"
  cmake -S . -B "$folder" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLUMORA_GATEWAY_PROGRAM="$linux_build/lumora-gateway" -DLUMORA_X_HELPER_PROGRAM="$linux_build/x_helper" >/dev/null
  cmake --build "$folder" -j"$jobs"
done
built=$SECONDS

for entry in "${builds[@]}"; do
  read -r folder _ <<<"$entry"
  echo "== $folder: Windows tests under Wine"
  (cd "$folder" && ctest --output-on-failure -j"$jobs" --timeout 300)
  echo "== $folder against the Linux build"
  bash tests/win/host_compare.sh "$folder" "$linux_build"
  echo "== $folder: what a hostile gateway can do, on both builds"
  bash tests/win/hardening_compare.sh "$folder" "$linux_build"
  echo "== $folder: lumora-host.exe --check's TLS handshake under Schannel, and a -3's libcurl line in the log"
  bash tests/win/tls_check_win.sh "$folder" "$linux_build"
done
echo "== the Delphi sample host, built by Free Pascal for Win32 and Win64, against each DLL under Wine"
SAMPLES="delphi-win32 delphi-win64" bash samples/run.sh "$linux_build" build-win build-win64
echo "test-windows: build $((built - started_win)) s, Wine tests $((SECONDS - built)) s"
