#!/usr/bin/env bash
# tls_check_win.sh WIN_BUILD LINUX_BUILD: lumora-host.exe --check under Wine (Schannel) against https simulators
# of LINUX_BUILD with self-signed certificates (tests/fixtures/make_tls_files.sh): the TLS line holds with the
# server's own certificate as LUMORA_CA_BUNDLE and names the fault with an unrelated bundle (unknown authority),
# an expired certificate (expired) and a URL of another name (wrong name); a server addressed by IP is trusted
# when its certificate names that address, and a bundle holding only the intermediate authority of a chain is
# trusted, as on Linux (tests/integration/host_check.sh has the same rows); then a -3 call whose log gives
# libcurl's error buffer and the host and port on the line after the transport's text; a FIFO as the bundle.
# Without a bundle Wine's Schannel does not verify the system store, so no case here can vouch for that path.
set -u
win_build=$(readlink -f "$1") linux_build=$(readlink -f "$2")
root="$(cd "$(dirname "$0")/../.." && pwd)"
unset LUMORA_APP_ID LUMORA_APP_KEY LUMORA_CA_BUNDLE LUMORA_CODEPAGE
work=$(mktemp -d /tmp/lumora-tls-win.XXXXXX)
. "$root/tests/support/start_gateway.sh"
trap 'stop_gateways; rm -rf "$work"' EXIT
failures=0
pass() { echo "ok   $1"; }
fail() { echo "FAIL $1: $2"; failures=$((failures + 1)); }
windows_path() { echo "Z:${1//\//\\}"; }

mkdir -p "$work/host"
cp "$win_build/lumora-host.exe" "$win_build/Lumora.dll" "$work/host/"
cp -r "$win_build/skin" "$work/host/"
bash "$root/tests/fixtures/make_tls_files.sh" "$work/tls" || exit 1
start_gateway "$linux_build/lumora-gateway" "$work/gateway-tls.out" --https "$work/tls/server.pem" "$work/tls/server.key" ||
  exit 1
port=${GATEWAY_URL##*:}
start_gateway "$linux_build/lumora-gateway" "$work/gateway-expired.out" --https "$work/tls/expired.pem" \
  "$work/tls/expired.key" || exit 1
expired_port=${GATEWAY_URL##*:}
# serve_tls NAME: a simulator serving tls/NAME.pem and its key; its port in $tls_port.
serve_tls() {
  start_gateway "$linux_build/lumora-gateway" "$work/gateway-$1.out" --https "$work/tls/$1.pem" "$work/tls/$1.key" ||
    exit 1
  tls_port=${GATEWAY_URL##*:}
}
serve_tls ip; ip_port=$tls_port
serve_tls otherip; otherip_port=$tls_port
serve_tls chain; chain_port=$tls_port
serve_tls leaf; leaf_port=$tls_port
# The IPv6 loopback address, where the machine has one.
ipv6_port=""
if start_gateway "$linux_build/lumora-gateway" "$work/gateway-ipv6.out" --host ::1 --https "$work/tls/ip.pem" \
  "$work/tls/ip.key" 2>/dev/null; then ipv6_port=${GATEWAY_URL##*:}; fi
demo=(LUMORA_APP_ID=DEMO0000000000000000000000000001 LUMORA_APP_KEY=00112233445566778899AABBCCDDEEFF
  LUMORA_LOG_DIR="$(windows_path "$work/log")")

# run_host BUNDLE ARGS...: lumora-host.exe with the demo settings and LUMORA_CA_BUNDLE=tls/BUNDLE; output in $out.
run_host() {
  local bundle=$1; shift
  out=$(cd "$work/host" && env "${demo[@]}" LUMORA_CA_BUNDLE="$(windows_path "$work/tls/$bundle")" \
    bash "$root/cmake/wine-env.sh" run ./lumora-host.exe "$@" 2>&1 | tr -d '\r')
}

while IFS='|' read -r name url bundle want; do
  run_host "$bundle" --check "$url"
  line=$(grep '^[a-zA-Z ]\{4\} TLS: ' <<<"$out")
  [[ "$line" == "$want"* ]] && pass "check_$name: $line" || fail "check_$name" "want '$want...': $out"
done <<CASES
trusted|https://localhost:$port/|server.pem|ok   TLS: localhost:$port: the certificate is trusted
unrelated_bundle|https://localhost:$port/|other.pem|FAIL TLS: unknown authority:
expired|https://localhost:$expired_port/|expired.pem|FAIL TLS: expired:
wrong_name|https://127.0.0.1:$port/|server.pem|FAIL TLS: wrong name:
ip_address|https://127.0.0.1:$ip_port/|ip.pem|ok   TLS: 127.0.0.1:$ip_port: the certificate is trusted
ip_certificate_by_name|https://localhost:$ip_port/|ip.pem|FAIL TLS: wrong name:
ip_other_address|https://127.0.0.1:$otherip_port/|otherip.pem|FAIL TLS: wrong name:
chain_root|https://localhost:$chain_port/|root.pem|ok   TLS: localhost:$chain_port: the certificate is trusted
chain_intermediate_only|https://localhost:$chain_port/|intermediate.pem|ok   TLS: localhost:$chain_port: the certificate is trusted
leaf_alone_intermediate_only|https://localhost:$leaf_port/|intermediate.pem|ok   TLS: localhost:$leaf_port: the certificate is trusted
leaf_alone_root|https://localhost:$leaf_port/|root.pem|FAIL TLS: unknown authority:
CASES

if [ -n "$ipv6_port" ]; then
  run_host ip.pem --check "https://[::1]:$ipv6_port/"
  line=$(grep '^[a-zA-Z ]\{4\} TLS: ' <<<"$out")
  want="ok   TLS: [::1]:$ipv6_port: the certificate is trusted"
  [[ "$line" == "$want"* ]] && pass "check_ipv6_address: $line" || fail check_ipv6_address "want '$want...': $out"
else
  echo "skip check_ipv6_address: no IPv6 loopback address"
fi

# A -3: the transport's text, then libcurl's error buffer with the host and port.
mkdir -p "$work/log"
run_host other.pem https://localhost:$port/ '{"data":{"QrMode":"1"}}'
log=$(cat "$work/log"/*/Lumoralog*.txt 2>/dev/null | tr -d '\r' | sed -E 's/^\[[0-9:]{12}\] //')
failed_text=$(printf '%s' "网络连接失败" | iconv -f UTF-8 -t GBK)
detail=$(grep -a -A2 -F "$failed_text" <<<"$log" | sed -n 3p)
if [[ "$detail" == "libcurl: "*" (localhost:$port)" ]]; then pass "log_detail: $detail"
else fail log_detail "no 'libcurl: ... (localhost:$port)' line after the transport's text: $(iconv -f GBK -t UTF-8 -c <<<"$log")"; fi

# A CA file that is a FIFO without a writer: refused at once with its reason, by --check and by a call (-3 with
# libcurl's CA file text, the reason in the log's detail), never waited on.
mkfifo "$work/tls/bundle.fifo"
fifo_reason="CA file $(windows_path "$work/tls/bundle.fifo") is not a regular file"
out=$(cd "$work/host" && env "${demo[@]}" LUMORA_CA_BUNDLE="$(windows_path "$work/tls/bundle.fifo")" \
  timeout 120 bash "$root/cmake/wine-env.sh" run ./lumora-host.exe --check "https://localhost:$port/" 2>&1 | tr -d '\r')
if grep -qxF "FAIL LUMORA_CA_BUNDLE: $fifo_reason: https calls fail (-3)" <<<"$out" &&
   grep -qF "libcurl: $fifo_reason (localhost:$port)" <<<"$out"; then pass check_bundle_fifo
else fail check_bundle_fifo "want the bundle and the TLS lines to name '$fifo_reason': $out"; fi
rm -f "$work/log"/*/Lumoralog*.txt
out=$(cd "$work/host" && env "${demo[@]}" LUMORA_CA_BUNDLE="$(windows_path "$work/tls/bundle.fifo")" \
  timeout 120 bash "$root/cmake/wine-env.sh" run ./lumora-host.exe "https://localhost:$port/" '{"data":{"QrMode":"1"}}' \
  2>&1 | tr -d '\r')
log=$(cat "$work/log"/*/Lumoralog*.txt 2>/dev/null | tr -d '\r')
if grep -qF 'result: {"code":-3,"codeMessage":"Problem with the SSL CA cert (path? access rights?)"}' <<<"$out" &&
   grep -qF "libcurl: $fifo_reason (localhost:$port)" <<<"$log"; then pass call_bundle_fifo
else fail call_bundle_fifo "want -3 with libcurl's CA file text and '$fifo_reason' in the log: $out"; fi

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
