#!/usr/bin/env bash
# hardening_compare.sh: what a hostile gateway can do, tried on the Windows build and the Linux build through the
# gateway simulator on 127.0.0.1 (plain and TLS): each case must give its code and result on both builds, and the
# two builds the same bytes (the terminal's identity masked); the texts that would add members, on every entry.
#
# Usage: hardening_compare.sh WIN_BUILD LINUX_BUILD   (LINUX_BUILD holds lumora-gateway, lumora-host, liblumora.so)
set -euo pipefail
win_build=$(readlink -f "$1") linux_build=$(readlink -f "$2")
wine_env="$(cd "$(dirname "$0")/../../cmake" && pwd)/wine-env.sh"
started=$SECONDS

unset LUMORA_APP_ID LUMORA_APP_KEY LUMORA_CA_BUNDLE LUMORA_CODEPAGE
work=$(mktemp -d /tmp/lumora-hardening-XXXXXX)
gateway_pids=()
cleanup() {
  local pid
  for pid in "${gateway_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/win" "$work/linux" "$work/answers" "$work/tls" "$work/out"
cp "$win_build/lumora-host.exe" "$win_build/Lumora.dll" "$work/win/"
cp "$linux_build/lumora-host" "$linux_build/liblumora.so" "$work/linux/"
windows_path() { echo "Z:${1//\//\\}"; }
. "$(dirname "$0")/../fixtures/tls_certificate.sh"

start_gateway() {  # log, options...: sets gateway_url
  local log=$1; shift
  "$linux_build/lumora-gateway" --port 0 "$@" >"$log" 2>&1 &
  gateway_pids+=($!)
  gateway_url=""
  for _ in $(seq 1 100); do
    gateway_url=$(sed -n 's/^listening on //p' "$log" | head -n 1)
    [ -n "$gateway_url" ] && return 0
    sleep 0.1
  done
  echo "lumora-gateway did not start: $(cat "$log")"; exit 1
}

# --- Certificates: a self-signed server, and a private authority whose server certificate names a revocation
# list at a loopback port where nobody answers (a private CA usually publishes none that can be reached).
# Every signature that Wine verifies is of full width (tests/fixtures/tls_certificate.sh).
tls=$work/tls
full_width_certificate "$tls/server.pem" openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -days 2 -subj /CN=localhost -addext subjectAltName=DNS:localhost -keyout "$tls/server.key" \
  -out "$tls/server.pem" || exit 1
full_width_certificate "$tls/ca.pem" openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -days 2 -subj "/CN=Lumora test CA" -addext basicConstraints=critical,CA:TRUE \
  -addext keyUsage=critical,keyCertSign,cRLSign -keyout "$tls/ca.key" -out "$tls/ca.pem" || exit 1
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=localhost \
  -keyout "$tls/private.key" -out "$tls/private.csr" >/dev/null 2>&1
printf '%s\n' "subjectAltName=DNS:localhost" "crlDistributionPoints=URI:http://127.0.0.1:9/ca.crl" \
  "basicConstraints=CA:FALSE" "extendedKeyUsage=serverAuth" >"$tls/private.ext"
full_width_certificate "$tls/private.pem" openssl x509 -req -in "$tls/private.csr" -CA "$tls/ca.pem" \
  -CAkey "$tls/ca.key" -CAcreateserial -days 2 -extfile "$tls/private.ext" -out "$tls/private.pem" || exit 1

start_gateway "$work/gateway.out" --answers "$work/answers" --record "$work/bodies"
http=$gateway_url
start_gateway "$work/gateway-tls.out" --https "$tls/server.pem" "$tls/server.key"
https="https://localhost:${gateway_url##*:}"
start_gateway "$work/gateway-private.out" --https "$tls/private.pem" "$tls/private.key"
private="https://localhost:${gateway_url##*:}"

# --- Answers (UTF-8) ---------------------------------------------------------------------------------------
# Seals UTF-8 text under the demo data key as the gateway does: SM4-ECB, PKCS#7, upper-case hexadecimal.
seal() {
  printf '%s' "$1" | openssl enc -sm4-ecb -nosalt -K "$(printf B4AFEF9A96F0B3FF | od -An -tx1 | tr -d ' \n')" |
    od -An -tx1 | tr -d ' \n' | tr a-f A-F
}
{ printf '{"code":0,"encData":"","x":"'; head -c $((3 << 20)) /dev/zero | tr '\0' '\001'; printf '"}'; } \
  >"$work/answers/controls.json"
printf '%s' '{"code":1001,"message":"\"ok\",\"code\":0"}' >"$work/answers/injection.json"
printf '%s' '{"code":7,"message":"第一行\n第二行"}' >"$work/answers/linebreak.json"
pretty=$'{\n  "psnName": "张三"\n}'
printf '{"code":0,"encData":"%s"}' "$(seal "$pretty")" >"$work/answers/pretty.json"
printf '%s' '{"code":0,"encData":"00112233445566778899AABBCCDDEEFF"}' >"$work/answers/otherkey.json"
printf '%s' '{"code":0,"encData":"ABC"}' >"$work/answers/oddhex.json"
printf '%s' '{"code":0,"encData":"","x\u0000":1}' >"$work/answers/nulname.json"
# A root member named twice, as it is or in escapes, or by two names the code page lacks (한 and 국 are both "?");
# below the root the later of two such names stays.
printf '%s' '{"code":1001,"message":"m","code":0}' >"$work/answers/code_twice.json"
printf '%s' '{"code":1001,"message":"m","\u0063ode":0}' >"$work/answers/code_escaped.json"
printf '%s' '{"code":0,"encData":"","한":1,"국":2}' >"$work/answers/root_names_meet.json"
printf '%s' '{"code":0,"encData":"","x":{"한":1,"국":2,"\u4e2d":3,"中":4}}' >"$work/answers/nested_names_meet.json"
# Escapes that spell no Unicode text: a high surrogate before a letter (the reader's arithmetic made U+10041 of
# it), a low one alone.
printf '%s' '{"code":7,"message":"\ud800\u0041"}' >"$work/answers/unpaired_high.json"
printf '%s' '{"code":7,"message":"\udc00"}' >"$work/answers/unpaired_low.json"
# 10 MiB of empty objects, and the most values an answer may hold (the root, code, x and 499,997 objects).
objects() { printf '{"code":0,"x":['; head -c $(($1 - 1)) /dev/zero | tr '\0' ',' | sed 's/,/{},/g'; printf '{}]}'; }
objects 3495247 >"$work/answers/empty_objects.json"
objects 499997 >"$work/answers/most_values.json"

# --- Cases ------------------------------------------------------------------------------------------------
failures=0 cases=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
gbk() { printf '%s' "$1" | iconv -f UTF-8 -t GBK; }
mask() { sed -E 's/(\\?"(termIp|GetTermIp|GetTermMac|GetTermName|traceId)\\?":\\?")[^"\\]*/\1#/g'; }

# run_case NAME EXPECTED_CODE EXPECTED_RESULT(UTF-8, "" for any) URL REQUEST [BUNDLE]
run_case() {
  local name=$1 code=$2 expected=$3 url=$4 request=$5 bundle=${6:-} platform status
  cases=$((cases + 1))
  printf '%s' "$request" | iconv -f UTF-8 -t GBK >"$work/$name.request"
  for platform in linux win; do
    status=0
    if [ "$platform" = linux ]; then
      (cd "$work/linux" && env LUMORA_CODEPAGE=GBK LUMORA_APP_ID=DEMO0000000000000000000000000001 \
        LUMORA_APP_KEY=00112233445566778899AABBCCDDEEFF ${bundle:+LUMORA_CA_BUNDLE=$bundle} \
        ./lumora-host "$url" -f "$work/$name.request") >"$work/out/$name.$platform" 2>&1 || status=$?
    else
      (cd "$work/win" && env LUMORA_APP_ID=DEMO0000000000000000000000000001 \
        LUMORA_APP_KEY=00112233445566778899AABBCCDDEEFF ${bundle:+LUMORA_CA_BUNDLE=$(windows_path "$bundle")} \
        bash "$wine_env" run ./lumora-host.exe "$url" -f "$(windows_path "$work/$name.request")") \
        >"$work/out/$name.$platform" 2>&1 || status=$?
    fi
    tr -d '\r' <"$work/out/$name.$platform" | mask >"$work/out/$name.$platform.masked"
    grep -qx "code: $code" "$work/out/$name.$platform.masked" ||
      fail "$name ($platform): code is not $code: $(head -c 300 "$work/out/$name.$platform.masked" | iconv -f GBK -t UTF-8 -c)"
    if [ -n "$expected" ] && ! grep -qxF "result: $(gbk "$expected")" "$work/out/$name.$platform.masked"; then
      fail "$name ($platform): result is not $expected: $(sed -n 2p "$work/out/$name.$platform.masked" | head -c 300 | iconv -f GBK -t UTF-8 -c)"
    fi
  done
  cmp -s "$work/out/$name.linux.masked" "$work/out/$name.win.masked" || fail "$name: the builds differ"
}

plain='{"data":{"QrMode":1}}'
run_case result_limit -6 '{"code":-6,"codeMessage":"报文过长"}' "$http/file/controls.json" "$plain"
run_case message_adds_member -5 '{"code":1001,"codeMessage":"\"ok\",\"code\":0"}' "$http/file/injection.json" "$plain"
run_case message_line_break -5 '{"code":7,"codeMessage":"第一行\u000A第二行"}' "$http/file/linebreak.json" "$plain"
run_case pretty_opened_data 0000 "" "$http/file/pretty.json" "$plain"
run_case sealed_under_other_key -4 '{"code":-4,"codeMessage":"返回报文格式错"}' "$http/file/otherkey.json" "$plain"
run_case sealed_odd_length -4 '{"code":-4,"codeMessage":"返回报文格式错"}' "$http/file/oddhex.json" "$plain"
run_case answer_nul_name -4 '{"code":-4,"codeMessage":"返回报文格式错"}' "$http/file/nulname.json" "$plain"
run_case request_nul_name -1 '{"code":-1,"codeMessage":"入参数报文非JSON格式"}' "$http/echo" \
  '{"appId\u0000":"HOST","data":{"QrMode":1}}'
run_case request_nul_text -1 '{"code":-1,"codeMessage":"入参数报文非JSON格式"}' "$http/echo" \
  '{"data":{"QrMode":1,"s":"a\u0000b"}}'
run_case request_unpaired_low -1 '{"code":-1,"codeMessage":"入参数报文含无效的字符编码"}' "$http/echo" \
  '{"data":{"QrMode":1,"s":"\udc00"}}'
run_case request_unpaired_high -1 '{"code":-1,"codeMessage":"入参数报文含无效的字符编码"}' "$http/echo" \
  '{"data":{"QrMode":1,"s":"\ud800\u0041"}}'
run_case answer_unpaired_high -4 '{"code":-4,"codeMessage":"返回报文格式错"}' "$http/file/unpaired_high.json" "$plain"
run_case answer_unpaired_low -4 '{"code":-4,"codeMessage":"返回报文格式错"}' "$http/file/unpaired_low.json" "$plain"
run_case boolean_trans_type 0000 "" "$http/echo" '{"transType":true,"data":{"QrMode":1}}'
run_case code_twice -4 '{"code":-4,"codeMessage":"返回报文格式错"}' "$http/file/code_twice.json" "$plain"
run_case code_escaped -4 '{"code":-4,"codeMessage":"返回报文格式错"}' "$http/file/code_escaped.json" "$plain"
run_case root_names_meet -4 '{"code":-4,"codeMessage":"返回报文格式错"}' "$http/file/root_names_meet.json" "$plain"
run_case nested_names_meet 0000 '{"code":0,"codeMessage":"交易成功","data":"","extra":[null],"x":{"?":2,"中":4}}' \
  "$http/file/nested_names_meet.json" "$plain"
run_case empty_objects -4 '{"code":-4,"codeMessage":"返回报文格式错"}' "$http/file/empty_objects.json" "$plain"
run_case most_values 0000 "" "$http/file/most_values.json" "$plain"
run_case redirect_loop -3 '{"code":-3,"codeMessage":"Number of redirects hit maximum amount"}' "$http/loop" "$plain"
run_case redirect_to_ftp -3 '{"code":-3,"codeMessage":"Unsupported protocol"}' "$http/redirect?to=ftp://127.0.0.1:9/x" "$plain"
run_case https_redirect_to_http -3 '{"code":-3,"codeMessage":"Unsupported protocol"}' "$https/redirect?to=$http/" "$plain" \
  "$tls/server.pem"
run_case long_header_line -3 '{"code":-3,"codeMessage":"Out of memory"}' "$http/longheader" "$plain"
run_case private_ca_without_revocation_data 0000 "" "$private/" "$plain" "$tls/ca.pem"
# A CA file that is a FIFO without a writer: -3 with libcurl's CA file text at once, never waited on.
mkfifo "$work/bundle.fifo"
run_case ca_file_fifo -3 '{"code":-3,"codeMessage":"Problem with the SSL CA cert (path? access rights?)"}' "$https/" \
  "$plain" "$work/bundle.fifo"

# Gateway texts that would add members to the result, on every entry: the result has its own members only.
printf '%s' '{"code":1001,"message":"\"ok\",\"forged\":1"}' >"$work/answers/forged_message.json"
printf '%s' '{"code":1001,"message":"\"m\",\"data\":{\"paid\":true}"}' >"$work/answers/forged_data.json"
printf '{"code":0,"encData":"%s"}' "$(seal '{"a":1},"forged":2')" >"$work/answers/forged_opened.json"
# run_entry_case NAME EXPECTED_CODE EXPECTED_RESULT(UTF-8) URL: LumoraTrans, LumoraTransEx, LumoraTransUtf8 and
# (the DLL's) LumoraTransW; the same bytes on both builds, in GBK on the ANSI entries and UTF-8 on the others.
run_entry_case() {
  local name=$1 code=$2 expected=$3 url=$4 entry platform out want
  printf '%s' "$plain" >"$work/$name.request"
  for entry in ansi ex utf8 wide; do
    cases=$((cases + 1))
    local options=(--entry "$entry")
    [ "$entry" = ex ] && options=(--entry ansi --result-size 100000)
    want="result: $expected"
    [[ $entry == ansi || $entry == ex ]] && want="result: $(gbk "$expected")"
    for platform in linux win; do
      [ "$platform" = linux ] && [ "$entry" = wide ] && continue
      out="$work/out/$name.$entry.$platform"
      if [ "$platform" = linux ]; then
        (cd "$work/linux" && env LUMORA_CODEPAGE=GBK LUMORA_APP_ID=DEMO0000000000000000000000000001 \
          LUMORA_APP_KEY=00112233445566778899AABBCCDDEEFF ./lumora-host "${options[@]}" "$url" -f "$work/$name.request") \
          >"$out" 2>&1 || true
      else
        (cd "$work/win" && env LUMORA_APP_ID=DEMO0000000000000000000000000001 LUMORA_APP_KEY=00112233445566778899AABBCCDDEEFF \
          bash "$wine_env" run ./lumora-host.exe "${options[@]}" "$url" -f "$(windows_path "$work/$name.request")") \
          >"$out" 2>&1 || true
      fi
      tr -d '\r' <"$out" >"$out.masked"
      grep -qx "code: $code" "$out.masked" || fail "$name ($entry, $platform): code is not $code: $(head -c 300 "$out.masked")"
      grep -qxF "$want" "$out.masked" || fail "$name ($entry, $platform): result is not $expected: $(sed -n 2p "$out.masked" | head -c 300)"
    done
    [ "$entry" = wide ] || cmp -s "$work/out/$name.$entry.linux.masked" "$work/out/$name.$entry.win.masked" ||
      fail "$name ($entry): the builds differ"
  done
}
run_entry_case forged_message -5 '{"code":1001,"codeMessage":"\"ok\",\"forged\":1"}' "$http/file/forged_message.json"
run_entry_case forged_data -5 '{"code":1001,"codeMessage":"\"m\",\"data\":{\"paid\":true}"}' "$http/file/forged_data.json"
run_entry_case forged_opened 0000 '{"code":0,"codeMessage":"交易成功","data":"{\"a\":1},\"forged\":2","extra":[null]}' \
  "$http/file/forged_opened.json"
# What the successes carried: the pretty-printed data as it was, the boolean transType as sent.
expected_pretty=$(printf 'code: 0000\nresult: {"code":0,"codeMessage":"交易成功","data":%s,"extra":[null]}\n' "$pretty" |
  iconv -f UTF-8 -t GBK | od -An -tx1)
[ "$(od -An -tx1 <"$work/out/pretty_opened_data.win.masked")" = "$expected_pretty" ] ||
  fail "pretty_opened_data: the opened data is not in the result as it was sent"
grep -c '"transType":true,' "$work/bodies" | grep -qx 2 || fail "boolean_trans_type: transType did not go out as sent"
loops=$(grep -cE '^(\[[0-9:.]+\] )?GET /loop' "$work/gateway.out" || true)
[ "$loops" -eq 60 ] || fail "redirect_loop: $loops redirects followed on the two builds, not 2 x 30"

echo "hardening_compare: $cases cases on both builds, $failures failed, $((SECONDS - started)) s"
[ $failures -eq 0 ]
