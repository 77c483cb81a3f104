#!/usr/bin/env bash
# pdb_check.sh PROGRAM...: each Windows program (Lumora.dll, lumora-host.exe) as a debugger and a symbol server
# meet it with its PDB beside it: the program's CodeView debug directory names the PDB by its file name alone
# and holds the GUID and age that the PDB's own header holds (llvm-readobj, llvm-pdbutil), the program has no
# time stamp and no DWARF sections left, and the PDB has the functions with their lines under C:\lumora (for
# Lumora.dll its two entries in module\exports.cpp). Exit 77 when llvm-pdbutil is missing.
set -uo pipefail
for tool in llvm-readobj llvm-pdbutil llvm-objdump; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The GUID as llvm-pdbutil prints it, from the 16 bytes of the debug directory (the first three fields are
# little-endian): {33221100-5544-7766-8899-AABBCCDDEEFF}.
guid_of_bytes() {
  local b=($(tr -d '()' <<<"$1"))
  echo "{${b[3]}${b[2]}${b[1]}${b[0]}-${b[5]}${b[4]}-${b[7]}${b[6]}-${b[8]}${b[9]}-${b[10]}${b[11]}${b[12]}${b[13]}${b[14]}${b[15]}}"
}

for program in "$@"; do
  name=$(basename "$program") pdb="${program%.*}.pdb"
  [ -f "$pdb" ] || { fail "$name: no $(basename "$pdb") beside it"; continue; }
  directory=$(llvm-readobj --coff-debug-directory "$program")
  summary=$(llvm-pdbutil dump --summary "$pdb")
  [ "$(grep -c 'Type: CodeView' <<<"$directory")" -eq 1 ] || fail "$name: not one CodeView debug entry"
  named=$(sed -n 's/^ *PDBFileName: //p' <<<"$directory")
  [ "$named" = "$(basename "$pdb")" ] || fail "$name names its PDB '$named', not $(basename "$pdb")"
  guid=$(guid_of_bytes "$(sed -n 's/^ *PDBGUID: //p' <<<"$directory")")
  pdb_guid=$(sed -n 's/^ *GUID: //p' <<<"$summary")
  [ "$guid" = "$pdb_guid" ] || fail "$name: GUID $guid, its PDB's $pdb_guid"
  age=$(sed -n 's/^ *PDBAge: //p' <<<"$directory") pdb_age=$(sed -n 's/^ *Age: //p' <<<"$summary")
  [ -n "$age" ] && [ "$age" = "$pdb_age" ] || fail "$name: age '$age', its PDB's '$pdb_age'"
  grep -q 'Has Debug Info: true' <<<"$summary" || fail "$(basename "$pdb") has no debug information"
  stamp=$(llvm-readobj --file-headers "$program" | sed -n 's/^ *TimeDateStamp: .*(\(0x[0-9A-Fa-f]*\))/\1/p')
  [ "$stamp" = 0x0 ] || fail "$name carries a time stamp ($stamp)"
  llvm-objdump -h "$program" | grep -q ' \.debug_' && fail "$name keeps DWARF sections"
  echo "$name: $(basename "$pdb") $pdb_guid age $pdb_age"
done

# The entries of Lumora.dll: procedures with line information from the module's own source.
for program in "$@"; do
  [ "$(basename "$program")" = Lumora.dll ] || continue
  pdb="${program%.*}.pdb"
  symbols=$(llvm-pdbutil dump --symbols "$pdb")
  for entry in LumoraTrans LumoraTransEx; do
    grep -qE "S_GPROC32 .*\`$entry\`" <<<"$symbols" || fail "$(basename "$pdb") lacks the procedure $entry"
  done
  lines=$(llvm-pdbutil dump -l "$pdb")
  grep -qiF 'C:\lumora\module\exports.cpp' <<<"$lines" ||
    fail "$(basename "$pdb") has no lines of C:\\lumora\\module\\exports.cpp"
done

[ $failures -eq 0 ] || { echo "pdb_check: $failures failed"; exit 1; }
echo "pdb_check: passed"
