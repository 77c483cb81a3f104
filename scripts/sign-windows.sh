#!/usr/bin/env bash
# sign-windows.sh FILE...: signs Windows programs in place with Authenticode (osslsigncode, SHA-256) when
# LUMORA_SIGN_CERT (a PEM certificate chain, the signer's first) and LUMORA_SIGN_KEY (its PEM key, unencrypted)
# are set; with a time stamp from LUMORA_SIGN_TIMESTAMP_URL when that is set as well. With neither set nothing
# is signed; with only one set it fails. The key's path and contents are never printed.
set -euo pipefail
say() { echo "sign-windows: $*"; }
die() { echo "sign-windows: error: $*" >&2; exit 1; }

[ $# -gt 0 ] || die "usage: bash scripts/sign-windows.sh FILE..."
cert=${LUMORA_SIGN_CERT:-} key=${LUMORA_SIGN_KEY:-} timestamp=${LUMORA_SIGN_TIMESTAMP_URL:-}
if [ -z "$cert" ] && [ -z "$key" ]; then
  say "LUMORA_SIGN_CERT and LUMORA_SIGN_KEY are not set: $# file(s) left unsigned"
  exit 0
fi
[ -n "$cert" ] && [ -n "$key" ] || die "LUMORA_SIGN_CERT and LUMORA_SIGN_KEY must be set together"
[ -r "$cert" ] || die "LUMORA_SIGN_CERT is not a readable file"
[ -r "$key" ] || die "LUMORA_SIGN_KEY is not a readable file"
command -v osslsigncode >/dev/null || die "osslsigncode is not installed"

options=(-certs "$cert" -key "$key" -h sha256 -n "Lumora voucher-query module")
[ -z "$timestamp" ] || options+=(-ts "$timestamp")
for file in "$@"; do
  # osslsigncode's own messages may name its arguments; they stay in a private log, shown without the key's
  # path when it fails.
  log=$(mktemp) signed="$file.signed"
  rm -f "$signed"
  if ! osslsigncode sign "${options[@]}" -in "$file" -out "$signed" >"$log" 2>&1; then
    sed "s|$key|LUMORA_SIGN_KEY|g" "$log" | grep -v -e 'PRIVATE KEY' >&2 || true
    rm -f "$log" "$signed"
    die "signing $(basename "$file") failed"
  fi
  rm -f "$log"
  mv "$signed" "$file"
  say "signed $file (SHA-256${timestamp:+, time-stamped})"
done
