#!/usr/bin/env bash
# test-arm64.sh: builds for aarch64 Linux in build-arm64, runs the tests under qemu-user, compares with the x86 build.
#
# Usage: bash scripts/test-arm64.sh [LINUX_BUILD]   (default build/, as scripts/test.sh leaves it; its
#        lumora-gateway, lumora-host and liblumora.so are brought up to date there)
# Installs what it needs (scripts/install-deps.sh for the machine's own build, cmake/arm64-deps.sh for the cross
# build; both are no-ops when done). The arm64 programs run under cmake/qemu-aarch64.sh: the whole suite on the
# emulated processor "max" (it has the SM4 and AES instructions), the SM4 tests and the comparison once more on
# "cortex-a57" (AES, no SM4), so that every SM4 path runs and is chosen once. Xvfb, xdotool and the gateway
# simulator the tests start are native.
#
# Left out under qemu: SoakTest.TenThousandCallsInARowKeepMemoryAndDescriptorsFlat. Its memory check measures the
# emulator: qemu-user 7.2 keeps some 280 KB for every thread the program has started and joined, and libcurl
# starts one per call for its resolver, so 10,000 calls grow by about 1.8 GB whatever the module does. It runs in
# the x86 suites.
set -euo pipefail
cd "$(dirname "$0")/.."
linux_build=${1:-build}
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
started=$SECONDS
qemu_run=$PWD/cmake/qemu-aarch64.sh
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

echo "== dependencies"
bash scripts/install-deps.sh
bash cmake/arm64-deps.sh

echo "== $linux_build (the native gateway simulator, the x86 side of the comparison)"
[ -f "$linux_build/CMakeCache.txt" ] || cmake -S . -B "$linux_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$linux_build" -j"$jobs" --target lumora lumora-host lumora-gateway codepage_dump json_member \
  refusing_port
gateway=$(readlink -f "$linux_build/lumora-gateway")

echo "== build-arm64"
cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMORA_GATEWAY_PROGRAM="$gateway" -DLUMORA_BUILD_BENCH=ON >/dev/null
cmake --build build-arm64 -j"$jobs"
built=$SECONDS

echo "== arm64 tests under qemu-user (cpu max)"
# The soak and the load-unload cycles measure memory, which under qemu-user is the emulator's (README).
(cd build-arm64 && QEMU_CPU=max ctest --output-on-failure -j"$jobs" --timeout 300 \
  -E '^(SoakTest\.TenThousandCallsInARowKeepMemoryAndDescriptorsFlat|(thousand_cycles\.)?UnloadTest\..*)$') ||
  fail "the arm64 suite"
tested=$SECONDS

# The SM4 bulk test on each emulated processor: the path it must choose, and the paths it must skip.
echo "== SM4 paths on each emulated processor"
check_sm4_paths() {  # cpu, the chosen path, the parameter names that must be skipped (a regular expression)
  local cpu=$1 chosen=$2 skipped=$3 out
  out=$(QEMU_CPU=$cpu "$qemu_run" build-arm64/tests/sm4_bulk_test/sm4_bulk_test 2>&1) || fail "sm4_bulk_test on $cpu"
  grep -qx "chosen SM4 path: $chosen" <<<"$out" || fail "$cpu: the chosen path is not $chosen"
  local skips
  skips=$({ grep '^\[  SKIPPED \] Paths/' <<<"$out" || true; } | sed 's|.*/||; s| .*||' | sort -u | tr '\n' ' ')
  [[ "$skips" =~ ^$skipped$ ]] || fail "$cpu: skipped paths '$skips'"
  echo "$cpu: chosen $chosen, $(grep -c '^\[       OK \]' <<<"$out") passed, skipped: ${skips:-none}"
}
check_sm4_paths max arm-sm4e ''
check_sm4_paths cortex-a57 neon-aes 'arm_sm4e '

echo "== arm64 build against the x86 build"
for cpu in max cortex-a57; do
  QEMU_CPU=$cpu bash tests/win/host_compare.sh --arm64 build-arm64 "$linux_build" || fail "host_compare on $cpu"
done
compared=$SECONDS

echo "== SM4 paths' speed under qemu-user (ratios to the plain path; emulated rates are not the hardware's)"
for cpu in max cortex-a57; do
  echo "-- cpu $cpu"
  QEMU_CPU=$cpu "$qemu_run" build-arm64/bench/lumora-sm4-paths --rounds 3 || fail "lumora-sm4-paths on $cpu"
done

echo "test-arm64: build $((built - started)) s, tests $((tested - built)) s, SM4 paths and comparison" \
  "$((compared - tested)) s, speed $((SECONDS - compared)) s; $failures failure(s)"
[ $failures -eq 0 ]
