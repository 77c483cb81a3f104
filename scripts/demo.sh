#!/usr/bin/env bash
# demo.sh: installs what is needed, builds, and runs one real transaction with lumora-host against the
# gateway simulator on 127.0.0.1, then shows the result and the day's log.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target lumora lumora-host lumora-gateway

# Demo credentials: public test values that the simulator knows by default, not secrets.
export LUMORA_APP_ID=DEMO0000000000000000000000000001
export LUMORA_APP_KEY=00112233445566778899AABBCCDDEEFF

work=$(mktemp -d)
. tests/support/start_gateway.sh
trap 'stop_gateways; rm -rf "$work"' EXIT
start_gateway ./build/lumora-gateway "$work/gateway.out" || exit 1
url=$GATEWAY_URL

# A request that carries its voucher code (QrMode set), so no scan window is needed.
request='{"transType":"ec.query","orgId":"H00000000001","data":{"QrMode":"1","ecQrCode":"6201HQ0000000000000000000001","businessType":"01101"}}'
echo "== request"; echo "$request"
echo "== call (LumoraTrans through lumora-host, gateway $url)"
status=0
./build/lumora-host "$url" "$request" || status=$?
sleep 0.2
echo "== what the gateway simulator received and opened"
cat "$work/gateway.out"
echo "== the module's log: build/dlllog(Lumora)/Lumoralog$(date +%Y%m%d).txt (last call)"
tail -n 7 "build/dlllog(Lumora)/Lumoralog$(date +%Y%m%d).txt"
exit "$status"
