#!/usr/bin/env bash
# win_kit_check.sh [DIST [LINUX_BUILD]]: the Windows kit as an integrator unpacks it: its files (the licence and
# the third-party notices among them), every text file outside x86/ and x64/ with CR LF line ends (the kit's
# rule, stated in its README.txt), and for each of x86/ and x64/: a DLL of that machine and bin/lumora-host.exe
# without DWARF sections, each matched by the PDB beside it (tests/win/pdb_check.sh), exports, imports, PE
# checksums and Control Flow Guard as tests/win/dll_file_checks.sh checks them,
# unsigned unless LUMORA_SIGN_CERT was set, samples/c/sample.c built with that mingw-w64 against the kit's header
# and the folder's libLumora.dll.a and run under Wine against the gateway simulator of LINUX_BUILD (default
# build/) on 127.0.0.1 (0000), and bin/lumora-host.exe --check against it (exit 0). Exit 77 when mingw-w64 or
# Wine is missing.
set -u
cd "$(dirname "$0")/../.."
root=$PWD
dist=$(realpath "${1:-dist}")
linux_build=$(realpath "${2:-build}")
for tool in i686-w64-mingw32-gcc x86_64-w64-mingw32-gcc llvm-objdump llvm-readobj osslsigncode wine; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
version=$(sed -n 's/^#define LUMORA_VERSION "\(.*\)"$/\1/p' include/lumora.h)
name=lumora-$version-windows
zip="$dist/$name.zip"
[ -f "$zip" ] || { echo "no kit $zip (bash scripts/package.sh --windows)"; exit 1; }
work=$(mktemp -d /tmp/lumora-kit.XXXXXX)
gateway=""
trap '[ -z "$gateway" ] || kill "$gateway" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
pass() { echo "ok   $1"; }
fail() { echo "FAIL $1: $2"; failures=$((failures + 1)); }

(cd "$work" && cmake -E tar xf "$zip")
kit="$work/$name"
for file in include/lumora.h samples/c/sample.c samples/python/sample.py samples/csharp/Sample.cs \
            samples/java/Lumora.java samples/java/Sample.java samples/delphi/Sample.dpr README.txt LICENSE \
            THIRD-PARTY-NOTICES.txt CHANGELOG.md docs/COMPATIBILITY.md; do
  [ -f "$kit/$file" ] && pass "kit $file" || fail "kit $file" "missing"
done
# The kit's text files (everything outside the two architectures' folders that is not binary) end every line,
# the last included, with CR LF; a line ending in LF alone or a lone CR is a fault.
texts=0 mixed=""
while IFS= read -r -d '' file; do
  LC_ALL=C grep -Iq . "$file" || continue
  texts=$((texts + 1))
  if LC_ALL=C grep -qv $'\r$' "$file" || [ "$(tail -c 2 "$file" | od -An -tx1 | tr -d ' ')" != 0d0a ] ||
     [ "$(LC_ALL=C tr -cd '\r' <"$file" | wc -c)" -ne "$(LC_ALL=C tr -cd '\n' <"$file" | wc -c)" ]; then
    mixed+=" ${file#"$kit/"}"
  fi
done < <(find "$kit" \( -path "$kit/x86" -o -path "$kit/x64" \) -prune -o -type f -print0)
[ -z "$mixed" ] && [ "$texts" -ge 7 ] && pass "$texts text files, every line ended by CR LF" ||
  fail line_ends "not CR LF throughout:${mixed:- (only $texts text files)}"
grep -q 'CR LF' "$kit/README.txt" && pass "README.txt states the line-end rule" || fail readme_rule "README.txt does not state it"

"$linux_build/lumora-gateway" --host 127.0.0.1 --port 0 >"$work/gateway.out" 2>&1 &
gateway=$!
for _ in $(seq 100); do grep -q '^listening on' "$work/gateway.out" 2>/dev/null && break; sleep 0.1; done
url=$(sed -n 's/^listening on //p' "$work/gateway.out" | head -n 1)
[ -n "$url" ] || { echo "the gateway simulator did not start"; exit 1; }
export LUMORA_APP_ID=DEMO0000000000000000000000000001 LUMORA_APP_KEY=00112233445566778899AABBCCDDEEFF
export LUMORA_LOG_DIR='Z:'"${work//\//\\}" WINEDEBUG=-all

# check_arch ARCH TRIPLET FORMAT: one folder of the kit.
check_arch() {
  local arch=$1 triplet=$2 format=$3 folder="$kit/$1" file status code
  for file in Lumora.dll Lumora.pdb skin/UISkinLumoraQR.xml Lumora.lib libLumora.dll.a bin/lumora-host.exe \
              bin/lumora-host.pdb; do
    [ -f "$folder/$file" ] && pass "$arch/$file" || fail "$arch/$file" "missing"
  done
  llvm-objdump -f "$folder/Lumora.dll" | grep -q "file format $format\$" && pass "$arch: $format" ||
    fail "$arch: machine" "Lumora.dll is not $format"
  if bash "$root/tests/win/pdb_check.sh" "$folder/Lumora.dll" "$folder/bin/lumora-host.exe" >"$work/pdb-$arch.out" 2>&1; then
    pass "$arch: Lumora.pdb and bin/lumora-host.pdb match their programs, no DWARF left"
  else
    fail "$arch: pdb" "$(cat "$work/pdb-$arch.out")"
  fi
  if bash "$root/tests/win/dll_file_checks.sh" "$triplet" "$folder/Lumora.dll" "$folder/bin/lumora-host.exe" \
       "$folder/libLumora.dll.a" "$folder/Lumora.lib" "$arch" >"$work/files-$arch.out" 2>&1; then
    pass "$arch: exports, imports, PE checksums and Control Flow Guard"
    grep -e 'checksum' "$work/files-$arch.out" | sed 's/^/     /'
  else
    fail "$arch: dll_file_checks" "$(grep FAIL "$work/files-$arch.out")"
  fi
  if [ -z "${LUMORA_SIGN_CERT:-}" ]; then
    llvm-readobj --file-headers "$folder/Lumora.dll" | grep -q 'CertificateTableSize: 0x0$' &&
      pass "$arch: unsigned (no LUMORA_SIGN_CERT)" || fail "$arch: signature" "signed though no certificate was given"
  fi

  # The C sample as a mingw host builds it, beside the folder's DLL and skin.
  mkdir -p "$work/app-$arch"
  if "$triplet-gcc" -Wall -Werror -O2 -I"$kit/include" -o "$work/app-$arch/sample.exe" "$kit/samples/c/sample.c" \
       "$folder/libLumora.dll.a" 2>"$work/cc-$arch.log"; then
    cp "$folder/Lumora.dll" "$work/app-$arch/"
    cp -r "$folder/skin" "$work/app-$arch/"
    bash "$root/cmake/wine-env.sh" run "$work/app-$arch/sample.exe" "$url" >"$work/sample-$arch.out" 2>&1
    code=$(tr -d '\r' <"$work/sample-$arch.out" | sed -n 's/^code //p')
    [ "$code" = 0000 ] && pass "$arch: sample under Wine: $code" || fail "$arch: sample_run" "$(tr -d '\r' <"$work/sample-$arch.out")"
  else
    cat "$work/cc-$arch.log"; fail "$arch: sample_build" "$triplet-gcc did not build it"
  fi
  status=0
  bash "$root/cmake/wine-env.sh" run "$folder/bin/lumora-host.exe" --check "$url" >"$work/check-$arch.out" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then pass "$arch: lumora-host.exe --check"; else fail "$arch: lumora_host_check" "exit $status: $(tr -d '\r' <"$work/check-$arch.out")"; fi
  tr -d '\r' <"$work/check-$arch.out" | sed 's/^/     /'
}

check_arch x86 i686-w64-mingw32 coff-i386
check_arch x64 x86_64-w64-mingw32 coff-x86-64
echo "$failures failure(s)"
[ "$failures" -eq 0 ]
