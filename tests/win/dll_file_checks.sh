#!/usr/bin/env bash
# dll_file_checks.sh: Lumora.dll and lumora-host.exe as built: the DLL exports exactly LumoraTrans, LumoraTransEx,
# LumoraTransUtf8 and LumoraTransW
# under plain names, its resources are filed under language 0x0804, both files import only DLLs that ship with
# Windows, and the import libraries define the symbols a host's compiler references (x86: the stdcall names).
# Both files carry a valid PE checksum (as osslsigncode computes it) and, when built by clang, a load-config
# directory with Control Flow Guard: instrumented, a table of valid call targets, the check pointer in .00cfg
# (x64: the dispatch pointer too), every export among the valid call targets, and the image marked GUARD_CF.
# Usage: dll_file_checks.sh TRIPLET Lumora.dll lumora-host.exe libLumora.dll.a Lumora.lib x86|x64
set -euo pipefail
triplet=$1 dll=$2 host=$3 implibs=("$4" "$5") arch=${6:-x86}
objdump="$triplet-objdump" nm="$triplet-nm"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# DLLs that are part of Windows (compared without letter case).
system_dlls=" kernel32.dll user32.dll gdi32.dll advapi32.dll msvcrt.dll ws2_32.dll netapi32.dll crypt32.dll"
system_dlls+=" iphlpapi.dll bcrypt.dll secur32.dll comctl32.dll ole32.dll oleaut32.dll shell32.dll shlwapi.dll version.dll "

imports_of() { "$objdump" -p "$1" | sed -n 's/^\tDLL Name: //p'; }

check_imports() {
  local file=$1 name
  while read -r name; do
    [[ "$system_dlls" == *" ${name,,} "* ]] || fail "$(basename "$file") imports $name, which is not a system DLL"
  done < <(imports_of "$file")
  echo "$(basename "$file") imports: $(imports_of "$file" | tr '\n' ' ')"
}

# The names of the export table, one a line.
exports_of() { "$objdump" -p "$1" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\t\[ *[0-9]*\] //p'; }

exports=$(exports_of "$dll" | sort | tr '\n' ' ')
[ "$exports" = "LumoraTrans LumoraTransEx LumoraTransUtf8 LumoraTransW " ] || fail "exports are '$exports'"
echo "Lumora.dll exports: $exports"
if [ "$arch" = x64 ]; then
  format=pei-x86-64 name_type=name
  import_symbols="__imp_LumoraTrans LumoraTrans __imp_LumoraTransEx LumoraTransEx __imp_LumoraTransUtf8 LumoraTransUtf8
    __imp_LumoraTransW LumoraTransW"
else
  format=pei-i386
  import_symbols="__imp__LumoraTrans@12 _LumoraTrans@12 __imp__LumoraTransEx@16 _LumoraTransEx@16
    __imp__LumoraTransUtf8@16 _LumoraTransUtf8@16 __imp__LumoraTransW@16 _LumoraTransW@16"
  name_type=undecorate
fi
"$objdump" -f "$dll" | grep -q "file format $format\$" || fail "Lumora.dll is not a $format file"

# Every resource (version block and manifest) under Chinese (Simplified, PRC), 0x0804 = 2052.
languages=$(llvm-readobj --coff-resources "$dll" | sed -n 's/.*Language: (ID \([0-9]*\)).*/\1/p' | sort -u | tr '\n' ' ')
[ "$languages" = "2052 " ] || fail "resources are filed under languages '$languages', not 2052 (0x0804)"

check_imports "$dll"
check_imports "$host"

# check_image FILE: the PE checksum, and Control Flow Guard unless the file was built by GCC (no CodeView).
check_image() {
  local file=$1 name headers checksum verify config flags count
  name=$(basename "$file")
  headers=$(llvm-readobj --file-headers "$file")
  # The optional header's CheckSum, 88 bytes after the "PE" signature (whose offset the DOS header holds at 0x3C).
  checksum=$(od -An -tx4 -j$(($(od -An -tu4 -j60 -N4 "$file") + 88)) -N4 "$file" | tr -d ' ')
  verify=$(osslsigncode verify -in "$file" 2>&1 || true)   # fails on an unsigned file, after the checksums
  if [ "${checksum:-0}" = 00000000 ] || [[ "$verify" == *"invalid PE checksum"* ]] || [[ "$verify" != *"PE checksum"* ]]; then
    fail "$name: PE checksum $checksum is not the file's ($(grep -i 'checksum' <<<"$verify" | tr -s ' \n' ' '))"
  fi
  [[ "$(llvm-readobj --coff-debug-directory "$file")" == *"Type: CodeView"* ]] || { echo "$name: checksum $checksum"; return; }
  config=$(llvm-readobj --coff-load-config "$file")
  flags=$(sed -n 's/^ *GuardFlags: //p' <<<"$config")
  count=$(sed -n 's/^ *GuardCFFunctionCount: //p' <<<"$config")
  [[ "$config" == *"LoadConfig ["* ]] || fail "$name has no load-config directory"
  (( ${flags:-0} & 0x100 && ${flags:-0} & 0x400 )) ||
    fail "$name: GuardFlags '$flags' lack CF_INSTRUMENTED and CF_FUNCTION_TABLE_PRESENT"
  [ "${count:-0}" -gt 0 ] || fail "$name: no Control Flow Guard function table"
  [[ "$headers" == *IMAGE_DLL_CHARACTERISTICS_GUARD_CF* ]] || fail "$name is not marked GUARD_CF"
  [ "$(sed -n 's/^ *GuardCFCheckFunction: //p' <<<"$config")" != 0x0 ] || fail "$name: no check function pointer"
  if [ "$arch" = x64 ]; then
    [ "$(sed -n 's/^ *GuardCFCheckDispatch: //p' <<<"$config")" != 0x0 ] || fail "$name: no dispatch function pointer"
  fi
  [[ "$(llvm-objdump -h "$file")" == *" .00cfg "* ]] || fail "$name has no .00cfg section for the guard pointers"
  # A host running with Control Flow Guard calls the entries through GetProcAddress pointers: each export must be
  # a valid call target.
  local base rva target targets
  base=$(sed -n 's/^ *ImageBase: //p' <<<"$headers")
  targets=" $(sed -n '/GuardFidTable \[/,/\]/p' <<<"$config" | grep -o '0x[0-9A-Fa-f]*' | tr '\n' ' ') "
  for rva in $(llvm-readobj --coff-exports "$file" | sed -n 's/^ *RVA: //p' | grep -vx 0x0); do
    target=$(printf '0x%X' $((base + rva)))
    [[ "$targets" == *" $target "* ]] || fail "$name: the export at $target is not a valid call target"
  done
  echo "$name: checksum $checksum, Control Flow Guard (flags $flags, $count valid call targets)"
}
check_image "$dll"
check_image "$host"

for lib in "${implibs[@]}"; do
  symbols=$("$nm" "$lib" 2>/dev/null)
  for symbol in $import_symbols; do
    grep -q " $symbol\$" <<<"$symbols" || fail "$(basename "$lib") lacks $symbol"
  done
  # The import is by the plain name, from Lumora.dll: written out (binutils), or the symbol's name, on x86 the
  # stdcall name undecorated (llvm-dlltool's short import members).
  if [[ "$lib" == *.lib ]]; then
    members=$(llvm-readobj "$lib" 2>/dev/null)
    [ "$(grep -c "Name type: $name_type\$" <<<"$members")" -eq 4 ] || fail "$(basename "$lib") does not import by '$name_type'"
    [ "$(grep -c 'Type: code' <<<"$members")" -eq 4 ] || fail "$(basename "$lib") lacks the four code imports"
  else
    strings "$lib" | grep -qx 'LumoraTrans' || fail "$(basename "$lib") does not import the plain name LumoraTrans"
  fi
  strings "$lib" | grep -q 'Lumora.dll' || fail "$(basename "$lib") does not name Lumora.dll"
done

[ $failures -eq 0 ] || { echo "dll_file_checks: $failures failed"; exit 1; }
echo "dll_file_checks: passed"
