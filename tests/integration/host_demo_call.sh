#!/usr/bin/env bash
# host_demo_call.sh: lumora-host loads the shipped library with dlopen and makes real calls against the
# gateway simulator on 127.0.0.1: a success, a refusal, a scan without a window, the UTF-8 entry, and the log
# beside the host.
set -euo pipefail
host=$1 gateway=$2 library=$3
# A cross build's host runs under an emulator (LUMORA_TEST_EMULATOR, set by CTest there).
read -r -a emulator <<<"${LUMORA_TEST_EMULATOR:-}"
work=$(mktemp -d)
. "$(dirname "$0")/../support/start_gateway.sh"
trap 'stop_gateways; rm -rf "$work"' EXIT

# The host runs from a folder of its own so that its log folder is its own.
cp "$host" "$work/lumora-host"
export LUMORA_APP_ID=DEMO0000000000000000000000000001 LUMORA_APP_KEY=00112233445566778899AABBCCDDEEFF
export LUMORA_CODEPAGE=UTF-8
unset DISPLAY  # no scan window here: a scan then gives an empty text
start_gateway "$gateway" "$work/gateway.out" --record "$work/bodies" || exit 1
url=$GATEWAY_URL

fail() { echo "FAIL: $*"; exit 1; }
call() { "${emulator[@]}" "$work/lumora-host" --library "$library" "$@" >"$work/out" 2>&1 || true; cat "$work/out"; }

call "$url" '{"transType":"ec.query","data":{"QrMode":"1","ecQrCode":"6201HQ0000000000000000000001"}}'
grep -q '^code: 0000$' "$work/out" || fail "success call"
grep -q '"codeMessage":"交易成功"' "$work/out" || fail "success message"
grep -q '6201HQ0000000000000000000001' "$work/out" || fail "the voucher code comes back in the demo data"

call "$url/refuse?code=1001" '{"data":{"QrMode":"1"}}'
grep -q '^code: -5$' "$work/out" || fail "refusal code"
grep -q '^result: {"code":1001,"codeMessage":"凭证已失效"}$' "$work/out" || fail "refusal result"

call "$url" '{"data":{}}'
grep -q '^code: -2$' "$work/out" || fail "a scan that gives no text"

call --result-size 10 "$url" '{"data":{"QrMode":"1"}}'
grep -q '^code: -6$' "$work/out" || fail "LumoraTransEx with a small buffer"

# The UTF-8 entry under a GBK host code page: the text still goes and comes in UTF-8.
LUMORA_CODEPAGE=GBK call --entry utf8 "$url/refuse?code=7&message=%E6%B7%BA%F0%9F%98%80" '{"data":{"QrMode":"1"}}'
grep -q '^result: {"code":7,"codeMessage":"淺😀"}$' "$work/out" || fail "LumoraTransUtf8 through --entry utf8"
call --entry wide "$url" '{"data":{"QrMode":"1"}}'
grep -q '^lumora-host: LumoraTransW not found in ' "$work/out" || fail "--entry wide names the DLL's entry"

[ "$(wc -l <"$work/bodies")" -eq 4 ] || fail "four envelopes posted (the scan failure posts nothing)"
log="$work/dlllog(Lumora)/Lumoralog$(date +%Y%m%d).txt"
[ -f "$log" ] || fail "no log beside the host: $log"
grep -q '\] senddata$' "$log" || fail "log stages"
echo "host_demo_call: 6 passed, 0 failed"
