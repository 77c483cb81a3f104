#!/usr/bin/env bash
# sign_check.sh Lumora.dll: scripts/sign-windows.sh as scripts/package.sh uses it, with a throwaway code-signing
# certificate made here by openssl (a private CA and its signer; no time-stamp server, nothing leaves the
# machine): unset settings leave the file as it was; one setting alone is refused; both sign it with SHA-256,
# and osslsigncode verifies the signature against that CA (and refuses it against an unrelated one); the
# signature leaves the DLL's PDB reference as it was and its PE checksum valid; the key appears in no output. Exit 77 when osslsigncode
# or openssl is missing.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
for tool in osslsigncode openssl llvm-readobj; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
work=$(mktemp -d /tmp/lumora-sign.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
sign() { bash "$root/scripts/sign-windows.sh" "$@" >>"$work/output.txt" 2>&1; }
unset LUMORA_SIGN_CERT LUMORA_SIGN_KEY LUMORA_SIGN_TIMESTAMP_URL

# --- A private CA, a code-signing certificate under it, and an unrelated CA ------------------------------------
make_ca() {  # NAME
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Lumora test $1" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
    -keyout "$work/$1.key" -out "$work/$1.pem" >/dev/null 2>&1
}
make_ca ca && make_ca unrelated || { echo "openssl could not make the CAs"; exit 1; }
openssl req -newkey rsa:2048 -nodes -subj "/CN=Lumora test signer" -keyout "$work/signer.key" \
  -out "$work/signer.csr" >/dev/null 2>&1
printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature" "extendedKeyUsage=codeSigning" \
  >"$work/signer.ext"
openssl x509 -req -in "$work/signer.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial -days 2 \
  -extfile "$work/signer.ext" -out "$work/signer.pem" >/dev/null 2>&1 || { echo "openssl could not sign"; exit 1; }
cat "$work/signer.pem" "$work/ca.pem" >"$work/chain.pem"

cp "$1" "$work/unsigned.dll"
cp "$1" "$work/Lumora.dll"

# --- Unset: nothing is signed; one of the two: refused ----------------------------------------------------------
sign "$work/Lumora.dll" || fail "unset settings: the script failed"
cmp -s "$work/Lumora.dll" "$work/unsigned.dll" || fail "unset settings: the file changed"
grep -q 'left unsigned' "$work/output.txt" || fail "unset settings: no word of the unsigned file"
LUMORA_SIGN_CERT="$work/chain.pem" sign "$work/Lumora.dll" && fail "a certificate without a key: not refused"
cmp -s "$work/Lumora.dll" "$work/unsigned.dll" || fail "a certificate without a key: the file changed"

# --- Both: signed, verified against the CA, refused against another ---------------------------------------------
LUMORA_SIGN_CERT="$work/chain.pem" LUMORA_SIGN_KEY="$work/signer.key" sign "$work/Lumora.dll" ||
  fail "signing failed: $(tail -n 5 "$work/output.txt")"
osslsigncode verify -CAfile "$work/ca.pem" -in "$work/Lumora.dll" >"$work/verify.txt" 2>&1 ||
  fail "the signature does not verify against its CA: $(tail -n 5 "$work/verify.txt")"
grep -qi 'Signature verification: ok' "$work/verify.txt" || fail "osslsigncode did not say the signature is ok"
grep -qiE 'digest algorithm.*SHA256' "$work/verify.txt" || fail "the signature is not SHA-256"
grep -q 'Lumora test signer' "$work/verify.txt" || fail "the signer is not the test certificate"
# The build wrote the PE checksum, and signing writes it anew for the signed file.
! grep -qi 'invalid PE checksum' "$work/verify.txt" && grep -qi 'PE checksum' "$work/verify.txt" ||
  fail "the signed file's PE checksum is not valid: $(grep -i checksum "$work/verify.txt" | tr '\n' ' ')"
osslsigncode verify -CAfile "$work/unrelated.pem" -in "$work/Lumora.dll" >"$work/verify-unrelated.txt" 2>&1 &&
  fail "the signature verifies against an unrelated CA"
debug_entry() { llvm-readobj --coff-debug-directory "$1" | grep -E 'PDBGUID|PDBAge|PDBFileName'; }
[ "$(debug_entry "$work/Lumora.dll")" = "$(debug_entry "$work/unsigned.dll")" ] ||
  fail "signing changed the DLL's PDB reference"

# --- The key in no output ------------------------------------------------------------------------------------
key_line=$(sed -n 2p "$work/signer.key")
grep -qF -e "$key_line" -e "$work/signer.key" "$work/output.txt" && fail "the output names the key or shows it"

cat "$work/output.txt" | sed "s|$work|WORK|g"
[ $failures -eq 0 ] || { echo "sign_check: $failures failed"; exit 1; }
echo "sign_check: passed"
