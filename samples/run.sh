#!/usr/bin/env bash
# run.sh [BUILD]: runs each sample host (C, Python with ctypes, C# with Mono) once against the gateway simulator
# on 127.0.0.1 and prints one line per sample, "NAME: CODE" (0000 when the call succeeded). BUILD is a Linux
# build folder (default build/; liblumora.so.1 and lumora-gateway are built there when missing). Exits 1 when
# a sample did not give 0000.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build}")

# Python and Mono, where this machine lacks them and may install them.
[ "$(id -u)" -ne 0 ] || bash scripts/install-deps.sh python3 mono-mcs mono-runtime libmono-system-runtime-serialization4.0-cil >/dev/null
if [ ! -e "$build/liblumora.so.1" ] || [ ! -x "$build/lumora-gateway" ]; then
  [ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j"$(nproc)" --target lumora lumora-gateway >/dev/null
fi

work=$(mktemp -d)
. tests/support/start_gateway.sh
trap 'stop_gateways; rm -rf "$work"' EXIT
start_gateway "$build/lumora-gateway" "$work/gateway.out" || exit 1
url=$GATEWAY_URL

# Demo credentials (public test values the simulator knows, not secrets); the C sample's texts in UTF-8 (the others
# use the UTF-8 entry whatever the code page); the log in the work folder, not beside python3 or mono.
export LUMORA_APP_ID=DEMO0000000000000000000000000001
export LUMORA_APP_KEY=00112233445566778899AABBCCDDEEFF
export LUMORA_CODEPAGE=UTF-8 LUMORA_LOG_DIR="$work"

run_c() {
  cc -Wall -Werror -o "$work/c-sample" samples/c/sample.c -Iinclude -L"$build" -llumora -Wl,-rpath,"$build" &&
    "$work/c-sample" "$url"
}
run_python() { LUMORA_LIBRARY="$build/liblumora.so.1" python3 samples/python/sample.py "$url"; }
run_csharp() {
  mcs -nologo -out:"$work/Sample.exe" -r:System.Runtime.Serialization.dll samples/csharp/Sample.cs &&
    cp samples/csharp/Sample.exe.config "$work/" && LD_LIBRARY_PATH="$build" mono "$work/Sample.exe" "$url"
}

failed=0
for sample in c python csharp; do
  status=0
  "run_$sample" >"$work/$sample.out" 2>&1 || status=$?
  code=$(sed -n 's/^code //p' "$work/$sample.out" | head -n 1)
  echo "$sample: ${code:-none}"
  if [ "$status" -ne 0 ] || [ "$code" != 0000 ]; then
    failed=1
    sed 's/^/    /' "$work/$sample.out"
  fi
done
exit "$failed"
