#!/usr/bin/env bash
# run.sh [BUILD [WIN32_BUILD WIN64_BUILD]]: runs each sample host once against the gateway simulator on 127.0.0.1
# and prints one line per sample, "NAME: CODE" (0000 when the call succeeded) or "NAME: skipped (WHY)":
#   c             samples/c/sample.c, LumoraTransEx
#   python        samples/python/sample.py (ctypes), LumoraTransUtf8
#   csharp        samples/csharp/Sample.cs under Mono, LumoraTransUtf8
#   java          samples/java/ (JNA), LumoraTransUtf8
#   delphi-win32  samples/delphi/Sample.dpr built by Free Pascal for Win32, LumoraTransW of the 32-bit DLL,
#   delphi-win64  and for Win64 against the 64-bit DLL, both under Wine
# BUILD is a Linux build folder (default build/; liblumora.so.1 and lumora-gateway are built there when missing);
# WIN32_BUILD and WIN64_BUILD are the Windows builds whose Lumora.dll the Delphi samples load (without them
# those two are skipped). SAMPLES="NAME..." runs only the samples named. Run as root, it installs the compilers
# and runtimes the samples need when missing. Exits 1 when a sample that ran did not give 0000.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build}")
win32_build=${2:+$(realpath -m "$2")}
win64_build=${3:+$(realpath -m "$3")}
samples=${SAMPLES:-c python csharp java delphi-win32 delphi-win64}

# What the samples need, where this machine lacks it and may install it: Python, Mono, a JDK with JNA, and Free
# Pascal with its sources (for the Windows units, cmake/build-fpc-win.sh).
if [ "$(id -u)" -eq 0 ]; then
  fpc_packages=$(bash cmake/build-fpc-win.sh --packages)
  # shellcheck disable=SC2086  # a list of package names
  bash scripts/install-deps.sh python3 mono-mcs mono-runtime libmono-system-runtime-serialization4.0-cil \
    default-jdk-headless libjna-java $fpc_packages >/dev/null
fi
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
# use the Unicode entries whatever the code page); the log in the work folder, not beside python3, mono or java.
export LUMORA_APP_ID=DEMO0000000000000000000000000001
export LUMORA_APP_KEY=00112233445566778899AABBCCDDEEFF
export LUMORA_CODEPAGE=UTF-8 LUMORA_LOG_DIR="$work"
# The library only: a folder that holds liblumora.so.1 and no development link, as an installed runtime has it.
mkdir "$work/lib"
cp "$build/liblumora.so.1" "$work/lib/"

# Each run_NAME prints the sample's output, or "skipped: WHY" and returns 77.
need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; return 77; }
  done
}
run_c() {
  need cc || return
  cc -Wall -Werror -o "$work/c-sample" samples/c/sample.c -Iinclude -L"$build" -llumora -Wl,-rpath,"$build" &&
    "$work/c-sample" "$url"
}
run_python() {
  need python3 || return
  LUMORA_LIBRARY="$work/lib/liblumora.so.1" python3 samples/python/sample.py "$url"
}
run_csharp() {
  need mcs mono || return
  mcs -nologo -out:"$work/Sample.exe" -r:System.Runtime.Serialization.dll samples/csharp/Sample.cs &&
    LD_LIBRARY_PATH="$work/lib" timeout 60 mono "$work/Sample.exe" "$url"
}
run_java() {
  need javac java || return
  local jna=/usr/share/java/jna.jar
  [ -f "$jna" ] || { echo "skipped: $jna is missing (libjna-java)"; return 77; }
  mkdir -p "$work/java" &&
    javac -nowarn -encoding UTF-8 -d "$work/java" -cp "$jna" samples/java/Lumora.java samples/java/Sample.java &&
    timeout 60 java -Djna.library.path="$work/lib" -cp "$jna:$work/java" Sample "$url"
}
# run_delphi OS BUILD: the Delphi sample compiled by Free Pascal for OS (win32, win64) and run under Wine beside
# BUILD's Lumora.dll and skin.
run_delphi() {
  local os=$1 dll_build=$2 prefix compiler units folder="$work/delphi-$1"
  [ -n "$dll_build" ] || { echo "skipped: no Windows build given"; return 77; }
  [ -f "$dll_build/Lumora.dll" ] || { echo "skipped: $dll_build/Lumora.dll is missing"; return 77; }
  need ppcx64 wine || return
  prefix=$(bash cmake/build-fpc-win.sh) || return
  case $os in
    win32) compiler=$prefix/bin/ppcross386 units=$prefix/units/i386-win32 ;;
    win64) compiler=ppcx64 units=$prefix/units/x86_64-win64 ;;
  esac
  mkdir -p "$folder"
  cp "$dll_build/Lumora.dll" "$folder/"
  cp -r "$dll_build/skin" "$folder/skin"
  "$compiler" -n -T"$os" -Fu"$units" -FE"$folder" samples/delphi/Sample.dpr >"$folder/compile.log" 2>&1 ||
    { cat "$folder/compile.log"; return 1; }
  LUMORA_LOG_DIR="Z:${work//\//\\}" timeout 120 bash cmake/wine-env.sh run "$folder/Sample.exe" "$url"
}
run_delphi-win32() { run_delphi win32 "$win32_build"; }
run_delphi-win64() { run_delphi win64 "$win64_build"; }

failed=0
for sample in $samples; do
  status=0
  "run_$sample" >"$work/$sample.out" 2>&1 || status=$?
  if [ "$status" -eq 77 ]; then
    echo "$sample: skipped ($(sed -n 's/^skipped: //p' "$work/$sample.out" | head -n 1))"
    continue
  fi
  code=$(sed -n 's/^code //p' "$work/$sample.out" | tr -d '\r' | head -n 1)
  echo "$sample: ${code:-none}"
  # A sample that checks the characters of the result says "differs" when one was lost.
  if [ "$status" -ne 0 ] || [ "$code" != 0000 ] || grep -q '^codeMessage differs' "$work/$sample.out"; then
    failed=1
    sed 's/^/    /' "$work/$sample.out"
  fi
done
exit "$failed"
