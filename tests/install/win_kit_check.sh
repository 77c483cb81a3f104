#!/usr/bin/env bash
# win_kit_check.sh [DIST [LINUX_BUILD]]: the Windows kit as an integrator unpacks it: its files (the licence and
# the third-party notices among them), a stripped
# Lumora.dll that names its debug file, samples/c/sample.c built with mingw-w64 against the kit's header and
# lib/libLumora.dll.a and run under Wine against the gateway simulator of LINUX_BUILD (default build/) on
# 127.0.0.1 (0000), and bin/lumora-host.exe --check against it (exit 0). Exit 77 when mingw-w64 or Wine is missing.
set -u
cd "$(dirname "$0")/../.."
root=$PWD
dist=$(realpath "${1:-dist}")
linux_build=$(realpath "${2:-build}")
for tool in i686-w64-mingw32-gcc i686-w64-mingw32-objdump wine; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
version=$(sed -n 's/^#define LUMORA_VERSION "\(.*\)"$/\1/p' include/lumora.h)
zip="$dist/lumora-$version-win32.zip"
[ -f "$zip" ] || { echo "no kit $zip (bash scripts/package.sh --windows)"; exit 1; }
work=$(mktemp -d /tmp/lumora-kit.XXXXXX)
gateway=""
trap '[ -z "$gateway" ] || kill "$gateway" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
pass() { echo "ok   $1"; }
fail() { echo "FAIL $1: $2"; failures=$((failures + 1)); }

(cd "$work" && cmake -E tar xf "$zip")
kit="$work/lumora-$version-win32"
for file in Lumora.dll skin/UISkinLumoraQR.xml include/lumora.h lib/Lumora.lib lib/libLumora.dll.a \
            bin/lumora-host.exe samples/c/sample.c samples/python/sample.py samples/csharp/Sample.cs README.txt \
            LICENSE THIRD-PARTY-NOTICES.txt; do
  [ -f "$kit/$file" ] && pass "kit $file" || fail "kit $file" "missing"
done
sections=$(i686-w64-mingw32-objdump -h "$kit/Lumora.dll")
grep -q '\.debug_' <<<"$sections" && fail stripped "Lumora.dll holds debug sections" || pass stripped
grep -q '\.gnu_debuglink' <<<"$sections" && [ -f "$dist/Lumora.dll.debug" ] && pass debug_file_beside ||
  fail debug_file_beside "no .gnu_debuglink or no dist/Lumora.dll.debug"
grep -q $'\r$' "$kit/README.txt" && pass readme_crlf || fail readme_crlf "README.txt has no CR LF line ends"

"$linux_build/lumora-gateway" --host 127.0.0.1 --port 0 >"$work/gateway.out" 2>&1 &
gateway=$!
for _ in $(seq 100); do grep -q '^listening on' "$work/gateway.out" 2>/dev/null && break; sleep 0.1; done
url=$(sed -n 's/^listening on //p' "$work/gateway.out" | head -n 1)
[ -n "$url" ] || { echo "the gateway simulator did not start"; exit 1; }

# The C sample as a mingw host builds it, beside the kit's DLL and skin.
mkdir -p "$work/app"
i686-w64-mingw32-gcc -Wall -Werror -O2 -I"$kit/include" -o "$work/app/sample.exe" "$kit/samples/c/sample.c" \
  "$kit/lib/libLumora.dll.a" 2>"$work/cc.log" || { cat "$work/cc.log"; fail sample_build "mingw-w64 did not build it"; }
cp "$kit/Lumora.dll" "$work/app/"
cp -r "$kit/skin" "$work/app/"
export LUMORA_APP_ID=DEMO0000000000000000000000000001 LUMORA_APP_KEY=00112233445566778899AABBCCDDEEFF
export LUMORA_LOG_DIR='Z:'"${work//\//\\}" WINEDEBUG=-all
if [ -f "$work/app/sample.exe" ]; then
  bash "$root/cmake/wine-env.sh" run "$work/app/sample.exe" "$url" >"$work/sample.out" 2>&1
  code=$(tr -d '\r' <"$work/sample.out" | sed -n 's/^code //p')
  [ "$code" = 0000 ] && pass "sample under Wine: $code" || fail sample_run "$(tr -d '\r' <"$work/sample.out")"
fi
bash "$root/cmake/wine-env.sh" run "$kit/bin/lumora-host.exe" --check "$url" >"$work/check.out" 2>&1
status=$?
if [ "$status" -eq 0 ]; then pass "lumora-host.exe --check"; else fail lumora_host_check "exit $status: $(tr -d '\r' <"$work/check.out")"; fi
tr -d '\r' <"$work/check.out" | sed 's/^/     /'
echo "$failures failure(s)"
[ "$failures" -eq 0 ]
