#!/usr/bin/env bash
# run-bench-win.sh: builds Lumora.dll and lumora-bench-win in Release (the mingw-w64 cross build) and runs the
# bench under Wine against the Linux build's gateway simulator on 127.0.0.1: the Windows rows of
# docs/PERFORMANCE.md, then the wall of calls from 1, 4, 8 and 16 threads at once against a 200 ms gateway.
#
#   bench/run-bench-win.sh [--pairs N]
#
# Build folders: $LUMORA_BENCH_WIN_BUILD (default build-perf-win) for Windows, $LUMORA_BENCH_BUILD (default
# build-perf, as bench/run-bench.sh) for the simulator. Wine runs in the prefix of cmake/wine-env.sh
# ($LUMORA_WINEPREFIX). The rows go to stdout, the progress to stderr.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
linux_build=${LUMORA_BENCH_BUILD:-$root/build-perf}
win_build=${LUMORA_BENCH_WIN_BUILD:-$root/build-perf-win}

cmake -S "$root" -B "$linux_build" -DCMAKE_BUILD_TYPE=Release -DLUMORA_BUILD_BENCH=ON >/dev/null
cmake --build "$linux_build" --target lumora-gateway -j "$(nproc)" >/dev/null
bash "$root/cmake/build-win-deps.sh" >/dev/null
cmake -S "$root" -B "$win_build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw32.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DLUMORA_BUILD_BENCH=ON -DLUMORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$win_build" --target lumora lumora-bench-win lumora-threads-bench-win -j "$(nproc)" >/dev/null

folder=$(mktemp -d /tmp/lumora-bench-win-XXXXXX)
# shellcheck source=tests/support/start_gateway.sh
. "$root/tests/support/start_gateway.sh"
trap 'stop_gateways; rm -rf "$folder"' EXIT
start_gateway "$linux_build/lumora-gateway" "$folder/gateway.out" --quiet --record "$folder/bodies.txt"

# The demo credentials the simulator knows by default; the log goes to the temporary folder (Z: is Wine's /).
export LUMORA_APP_ID=DEMO0000000000000000000000000001 LUMORA_APP_KEY=00112233445566778899AABBCCDDEEFF
export LUMORA_LOG_DIR="Z:$folder"
status=0
bash "$root/cmake/wine-env.sh" run "$win_build/lumora-bench-win.exe" "$GATEWAY_URL/" "Z:$folder/bodies.txt" "$@" || status=$?
# Calls from several threads at once against a simulator that answers in 200 ms.
start_gateway "$linux_build/lumora-gateway" "$folder/gateway-slow.out" --quiet --latency 200
echo
bash "$root/cmake/wine-env.sh" run "$win_build/lumora-threads-bench-win.exe" "$GATEWAY_URL/" || status=$?
exit $status
