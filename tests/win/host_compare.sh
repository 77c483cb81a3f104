#!/usr/bin/env bash
# host_compare.sh: the Windows (or arm64) build against the Linux build through one gateway simulator on 127.0.0.1.
#
# For each case the same request bytes (GBK) go through lumora-host.exe and Lumora.dll under Wine (ACP 936) and
# through the Linux lumora-host and liblumora.so with LUMORA_CODEPAGE=GBK. The exit status, the returned code, the
# result text, the posted envelope and the sealed data the gateway opened must be byte-identical, once the
# members that differ by machine or by moment are masked: the timestamp and the terminal's identity (termIp,
# GetTermIp, GetTermMac, GetTermName), the envelope's encData, which seals termIp (its opened text is compared
# instead), and the simulator's own traceId, taken from its clock. Then: the messages are GBK bytes, the Windows
# log lies beside the host executable with CR LF line ends, and the two logs hold the same lines.
# Every character of code page 936 (all pairs, 0x80, 0xFF) goes out in a request and comes back in answers; the
# host gets back its own bytes. Before the calls, codepage_dump's answers for every character and for the
# malformed inputs around them must be identical on both builds.
# With --arm64 the other build is an aarch64 Linux build whose lumora-host and liblumora.so run under qemu-user
# (cmake/qemu-aarch64.sh) with LUMORA_CODEPAGE=GBK, compared the same way; its log has LF line ends.
#
# Usage: host_compare.sh WIN_BUILD LINUX_BUILD   (each holds codepage_dump; LINUX_BUILD also lumora-gateway,
#        lumora-host, liblumora.so and refusing_port)
#        host_compare.sh --arm64 ARM64_BUILD LINUX_BUILD
# LUMORA_KEEP_COMPARE=1 keeps the work folder (/tmp/lumora-compare-*) with each case's outputs.
set -euo pipefail
other=win
if [ "${1:-}" = --arm64 ]; then other=arm64; shift; fi
other_build=$(readlink -f "$1") linux_build=$(readlink -f "$2")
wine_env="$(cd "$(dirname "$0")/../../cmake" && pwd)/wine-env.sh"
qemu_run="$(cd "$(dirname "$0")/../../cmake" && pwd)/qemu-aarch64.sh"
started=$SECONDS

# Each case sets the module's settings itself.
unset LUMORA_APP_ID LUMORA_APP_KEY LUMORA_CA_BUNDLE LUMORA_CODEPAGE
work=$(mktemp -d /tmp/lumora-compare-XXXXXX)
. "$(dirname "$0")/../support/start_gateway.sh"
. "$(dirname "$0")/../fixtures/tls_certificate.sh"
cleanup() {
  stop_gateways
  [ -n "${LUMORA_KEEP_COMPARE:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

# --- Hosts beside their modules, each in a folder of its own (so that each log folder is its own) ---------------
mkdir -p "$work/$other" "$work/linux" "$work/req" "$work/answers" "$work/data" "$work/tls" "$work/out" "$work/u"
if [ "$other" = win ]; then
  cp "$other_build/lumora-host.exe" "$other_build/Lumora.dll" "$work/win/"
  cp -r "$other_build/skin" "$work/win/"
else
  cp "$other_build/lumora-host" "$other_build/liblumora.so" "$work/arm64/"
fi
cp "$linux_build/lumora-host" "$linux_build/liblumora.so" "$work/linux/"

# The Windows form of a path under /, as Wine's drive Z: shows it.
windows_path() { echo "Z:${1//\//\\}"; }

# --- Gateways -----------------------------------------------------------------------------------------------
# Starts lumora-gateway with the given options; sets gateway_url to its address.
start_simulator() {
  start_gateway "$linux_build/lumora-gateway" "$@" || exit 1
  gateway_url=$GATEWAY_URL
}

# The trusted certificate's signature must be of full width, or Wine fails to verify it (tls_certificate.sh).
full_width_certificate "$work/tls/server.pem" openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 \
  -nodes -days 2 -subj /CN=localhost -addext subjectAltName=DNS:localhost -keyout "$work/tls/server.key" \
  -out "$work/tls/server.pem" || exit 1
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=unrelated \
  -keyout "$work/tls/other.key" -out "$work/tls/other.pem" >/dev/null 2>&1

start_simulator "$work/gateway.out" --record "$work/bodies" --answers "$work/answers" --data-dir "$work/data"
http=$gateway_url
start_simulator "$work/gateway-tls.out" --record "$work/bodies" --https "$work/tls/server.pem" "$work/tls/server.key"
https="https://localhost:${gateway_url##*:}"
start_refusing_port "$work/refusing.out" "$linux_build/refusing_port" || exit 1
closed=$REFUSING_URL

# --- Requests (GBK bytes) and gateway answers (UTF-8) -------------------------------------------------------
gbk() { printf '%s' "$1" | iconv -f UTF-8 -t GBK; }
code28=6201HQ0000000000000000000001
gbk "{\"transType\":\"ec.query\",\"data\":{\"QrMode\":\"1\",\"ecQrCode\":\"$code28\",\"patientName\":\"张三\"},\"extra\":{\"dept\":\"内科\"}}" >"$work/req/query"
gbk "{\"transType\":\"ec.query\",\"data\":{\"QrMode\":\"1\",\"ecQrCode\":\"$code28\",\"note\":\"中文测试：医保电子凭证（一）\"}}" >"$work/req/chinese"
gbk '{"transType":"EC.QUERY","appId":"HOSTGIVEN","version":"9","data":{"QrMode":false}}' >"$work/req/other"
gbk '{"data":{"QrMode":"1"}}' >"$work/req/plain"
gbk '入参 not JSON {' >"$work/req/notjson"
printf '%s' '{"code":2002,"message":"凭证号 한 无效"}' >"$work/answers/refused.json"
printf '%s' '{"code":"0","message":"text code"}' >"$work/answers/textcode.json"
printf '%s' '{"code":0,"message":"成功","extra":{"出院":"是"}}' >"$work/answers/nodata.json"

# Every character of code page 936: in GBK as the host writes it in JSON (a second byte 0x5C as "\\"), and in
# UTF-8 for the answers. In the request it stands in the sealed data and in the envelope (extra).
LUMORA_CODEPAGE=GBK "$linux_build/codepage_dump" --characters "$work/all.gbk" "$work/all.utf8"
{ printf '%s' "{\"transType\":\"ec.query\",\"data\":{\"QrMode\":\"1\",\"ecQrCode\":\"$code28\",\"all\":\""
  cat "$work/all.gbk"; printf '%s' '"},"extra":{"all":"'; cat "$work/all.gbk"; printf '%s' '"}}'; } >"$work/req/allchars"
{ printf '%s' '{"code":0,"encData":"","all":"'; cat "$work/all.utf8"; printf '%s' '"}'; } >"$work/answers/allchars.json"
{ printf '%s' '{"code":3,"message":"'; cat "$work/all.utf8"; printf '%s' '"}'; } >"$work/answers/allrefused.json"

# --- Running a case on both builds --------------------------------------------------------------------------
failures=0 cases=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Masks the members that differ by machine or by moment, in plain and in escaped (nested) JSON text. The arm64
# build runs on this machine, so only the moment's members are masked there and the terminal's identity and the
# sealed encData must be the same bytes. The log's "libcurl: " line after a -3 is libcurl's own wording, which
# differs by TLS library and holds the milliseconds a connection took: only its presence is compared.
mask() {
  if [ "$other" = arm64 ]; then
    sed -E 's/(\\?"(timestamp|traceId)\\?":\\?")[^"\\]*/\1#/g; s/^((\[[^]]*\] )?libcurl: ).*/\1#/'
  else
    sed -E 's/(\\?"(timestamp|termIp|GetTermIp|GetTermMac|GetTermName|traceId)\\?":\\?")[^"\\]*/\1#/g;
            s/("encData":")[0-9A-F]*/\1#/g; s/^((\[[^]]*\] )?libcurl: ).*/\1#/'
  fi
}

count_lines() { if [ -f "$1" ]; then wc -l <"$1"; else echo 0; fi; }

# New lines of $1 after line $2, masked; gateway logs contribute their "opened data" lines.
new_lines() { tail -n +"$(($2 + 1))" "$1" | tr -d '\r' | mask; }
opened_lines() { cat "$work"/gateway*.out | { grep '^  opened data: ' || true; } | mask; }

# One platform's run: $1 linux|win|arm64; settings in $settings (KEY=VALUE, values "@path" are files under $work).
run_host() {
  local platform=$1; shift
  local assignments=() entry value
  for entry in $settings; do
    value=${entry#*=}
    if [[ "$value" == @* ]]; then
      value="$work/${value#@}"
      [ "$platform" = win ] && value=$(windows_path "$value")
    fi
    assignments+=("${entry%%=*}=$value")
  done
  if [ "$platform" = linux ]; then
    (cd "$work/linux" && env LUMORA_CODEPAGE=GBK "${assignments[@]}" ./lumora-host "$@")
  elif [ "$platform" = arm64 ]; then
    (cd "$work/arm64" && env LUMORA_CODEPAGE=GBK "${assignments[@]}" "$qemu_run" ./lumora-host "$@")
  else
    (cd "$work/win" && env "${assignments[@]}" bash "$wine_env" run ./lumora-host.exe "$@")
  fi
}

# run_case NAME EXPECTED_CODE URL REQUEST [HOST OPTIONS...]; settings for the case in $settings.
run_case() {
  local name=$1 expected=$2 url=$3 request=$4 platform status; shift 4
  cases=$((cases + 1))
  for platform in linux "$other"; do
    local bodies_before opened_before
    bodies_before=$(count_lines "$work/bodies")
    opened_before=$(opened_lines | wc -l)
    local request_path="$work/req/$request"
    [ "$platform" = win ] && request_path=$(windows_path "$request_path")
    status=0
    run_host "$platform" "$@" -f "$request_path" "$url" >"$work/out/$name.$platform.raw" 2>&1 || status=$?
    tail -n +"$((bodies_before + 1))" "$work/bodies" >"$work/out/$name.$platform.envelopes" 2>/dev/null || true
    { echo "exit $status"; tr -d '\r' <"$work/out/$name.$platform.raw" | mask
      echo "-- envelopes"; new_lines "$work/bodies" "$bodies_before"
      echo "-- opened"; opened_lines | tail -n +"$((opened_before + 1))"; } >"$work/out/$name.$platform"
  done
  if ! cmp -s "$work/out/$name.linux" "$work/out/$name.$other"; then
    fail "$name: the builds differ"
    diff "$work/out/$name.linux" "$work/out/$name.$other" | head -n 20 | iconv -f GBK -t UTF-8 -c || true
  fi
  grep -qx "code: $expected" "$work/out/$name.$other" ||
    fail "$name: code is not $expected: $(head -n 3 "$work/out/$name.$other")"
}

# --- The conversion itself: every character and the malformed inputs around them ----------------------------
LUMORA_CODEPAGE=GBK "$linux_build/codepage_dump" "$work/codepage.linux"
if [ "$other" = win ]; then
  (cd "$work" && bash "$wine_env" run "$other_build/codepage_dump.exe" "$(windows_path "$work/codepage.win")")
else
  LUMORA_CODEPAGE=GBK "$qemu_run" "$other_build/codepage_dump" "$work/codepage.arm64"
fi
if cmp -s "$work/codepage.linux" "$work/codepage.$other"; then
  echo "code page 936: $(wc -l <"$work/codepage.linux") conversions identical on both builds"
else
  fail "the code-page conversions differ"
  diff "$work/codepage.linux" "$work/codepage.$other" | head -n 20 || true
fi

demo="LUMORA_APP_ID=DEMO0000000000000000000000000001 LUMORA_APP_KEY=00112233445566778899AABBCCDDEEFF"
settings=$demo
run_case success 0000 "$http/" query
run_case echo_chinese 0000 "$http/echo" chinese
run_case other_fields_replaced 0000 "$http/echo" other
run_case refuse -5 "$http/refuse?code=1001" plain
run_case refuse_negative -5 "$http/refuse?code=-1" plain
run_case refused_lacking_gbk -5 "$http/file/refused.json" plain
run_case text_code -4 "$http/file/textcode.json" plain
run_case no_enc_data 0000 "$http/file/nodata.json" plain
run_case nonjson -4 "$http/nonjson" plain
run_case status500 0000 "$http/status500" query
run_case gzip 0000 "$http/gzip" query
run_case redirect -5 "$http/redirect" query   # followed with a GET and no body: refused
run_case empty -4 "$http/empty" plain
run_case request_not_json -1 "$http/" notjson
run_case connection_refused -3 "$closed/" plain
run_case result_buffer_small -6 "$http/" query --result-size 10
run_case result_buffer_fits 0000 "$http/" query --result-size 100000
run_case repeated_calls 0000 "$http/echo" chinese --repeat 3
run_case all_characters_echo 0000 "$http/echo" allchars
run_case all_characters_answer 0000 "$http/file/allchars.json" plain
run_case all_characters_refused -5 "$http/file/allrefused.json" plain
settings="LUMORA_APP_ID= LUMORA_APP_KEY=00112233445566778899AABBCCDDEEFF"
run_case settings_missing -6 "$http/" query
settings="LUMORA_APP_ID=lower0000000000000000000000000001 LUMORA_APP_KEY=00112233445566778899AABBCCDDEEFF"
run_case settings_malformed -6 "$http/" query
settings="$demo LUMORA_CA_BUNDLE=@tls/server.pem"
run_case tls_trusted 0000 "$https/" query
settings="$demo LUMORA_CA_BUNDLE=@tls/other.pem"
run_case tls_unrelated_ca -3 "$https/" query

# --- GBK messages, the other build's log -----------------------------------------------------------------
gbk_in() { grep -qF "$(gbk "$2")" "$work/out/$1.$other" || fail "$1: no GBK text \"$2\" in the result"; }
gbk_in refuse "凭证已失效"
gbk_in success "交易成功"
gbk_in connection_refused "服务器连接失败。"
gbk_in tls_unrelated_ca "客户端验证服务端证书失败。"
gbk_in request_not_json "入参数报文非JSON格式"
gbk_in echo_chinese "中文测试：医保电子凭证（一）"

# Every character: the gateway got UTF-8 (in the envelope and in the sealed data), and the host gets back exactly
# the text it wrote, wherever the characters come back (the echoed data, an answer member, the refusal's message).
has_bytes() { LC_ALL=C grep -qF -f "$2" "$1"; }
for platform in "$other" linux; do
  has_bytes "$work/out/all_characters_echo.$platform.envelopes" "$work/all.utf8" ||
    fail "all_characters_echo ($platform): the envelope lacks the characters in UTF-8"
  has_bytes "$work/out/all_characters_echo.$platform" "$work/all.utf8" ||
    fail "all_characters_echo ($platform): the gateway did not open the characters in UTF-8"
  for name in all_characters_echo all_characters_answer all_characters_refused; do
    has_bytes "$work/out/$name.$platform.raw" "$work/all.gbk" || fail "$name ($platform): the host's bytes do not come back"
  done
done

# The terminal members that the comparison masks, as the other build filled them in.
envelope=$(cat "$work/out/success.$other.envelopes")
grep -qE '"GetTermIp":"([0-9]{1,3}\.){3}[0-9]{1,3}"' <<<"$envelope" || fail "GetTermIp is not a dotted IPv4 address"
grep -qE '"GetTermMac":"([0-9a-f]{12})?"' <<<"$envelope" || fail "GetTermMac is not 12 lower-case digits or empty"
grep -qF "\"GetTermName\":\"$(hostname)\"" <<<"$envelope" || fail "GetTermName is not the host name $(hostname)"

day_file="dlllog(Lumora)/Lumoralog$(date +%Y%m%d).txt"
other_log="$work/$other/$day_file" linux_log="$work/linux/$day_file"
if [ ! -f "$other_log" ]; then
  fail "no log beside the $other build's host: $other_log"
else
  if [ "$other" = win ]; then
    LC_ALL=C grep -q $'[^\r]$' "$other_log" && fail "the Windows log has a line without CR LF"
    LC_ALL=C grep -q $'^\r$' "$other_log" && fail "the Windows log has an empty line"
  else
    LC_ALL=C grep -q $'\r' "$other_log" && fail "the arm64 log has a CR"
  fi
  # The same lines as the Linux log, once the time prefixes and the masked members are set aside.
  strip_log() { tr -d '\r' <"$1" | sed -E 's/^\[[0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{3}\] //' | mask; }
  if ! cmp -s <(strip_log "$linux_log") <(strip_log "$other_log"); then
    fail "the logs differ"
    diff <(strip_log "$linux_log") <(strip_log "$other_log") | head -n 20 | iconv -f GBK -t UTF-8 -c || true
  fi
  echo "$other log: $(LC_ALL=C grep -c '' "$other_log") lines, beside the host"
fi

# --- The Unicode entries: the same UTF-8 texts whatever the host's code page ---------------------------------
# LumoraTransUtf8 on Linux under GBK and under no code page (no setting, no locale: UTF-8); on the DLL
# LumoraTransUtf8 and LumoraTransW (lumora-host --entry utf8|wide) under ACP 936 and ACP 1252; on the arm64 build
# LumoraTransUtf8 under GBK and none. Every run of a case gives the same exit status, code, result, envelopes
# and opened data. The gateway gets the characters in UTF-8 (texts with quotes, backslashes or control bytes in
# the module's own form, as from the ANSI entries), and the result, read by a strict JSON reader (each name
# once), gives back exactly the texts the gateway sent: all of code page 936, the 118 characters whose second
# byte is 0x5C, characters beyond it (€ é 한 😀 𠀀), quotes, backslashes, tabs and line breaks.
if [ "$other" = win ]; then unicode_variants="win-936-utf8 win-936-wide win-1252-utf8 win-1252-wide"
else unicode_variants="arm64-gbk arm64-none"; fi
for variant in linux-gbk linux-none $unicode_variants; do
  mkdir -p "$work/u-$variant"
  case $variant in
    win-*) cp "$other_build/lumora-host.exe" "$other_build/Lumora.dll" "$work/u-$variant/"; cp -r "$other_build/skin" "$work/u-$variant/" ;;
    arm64-*) cp "$other_build/lumora-host" "$other_build/liblumora.so" "$work/u-$variant/" ;;
    *) cp "$linux_build/lumora-host" "$linux_build/liblumora.so" "$work/u-$variant/" ;;
  esac
done
LUMORA_CODEPAGE=GBK "$linux_build/codepage_dump" --second-backslash "$work/u/s118.lines"
cut -d' ' -f2 "$work/u/s118.lines" | tr -d '\n' >"$work/u/s118"
[ "$(wc -l <"$work/u/s118.lines")" -eq 118 ] || fail "the code page does not have 118 characters whose second byte is 0x5C"
printf '%s' '€ é 한 😀 𠀀' >"$work/u/outside"
printf 'q"uote back\\slash tab\t line\nbreak 淺\n 誠u4e2d' >"$work/u/specials"
specials_json='q\"uote back\\slash tab\t line\nbreak 淺\n 誠u4e2d'   # the same, as a JSON writer writes it
s118=$(cat "$work/u/s118") outside=$(cat "$work/u/outside") all=$(cat "$work/all.utf8")
printf '%s' "{\"transType\":\"ec.query\",\"data\":{\"QrMode\":\"1\",\"ecQrCode\":\"$code28\",\"all\":\"$all\",\"s118\":\"$s118\",\"outside\":\"$outside\"},\"extra\":{\"s118\":\"$s118\",\"outside\":\"$outside\"}}" >"$work/req/u_chars"
printf '%s' "{\"data\":{\"QrMode\":\"1\",\"note\":\"$specials_json\"}}" >"$work/req/u_specials"
printf '%s' "{\"code\":0,\"encData\":\"\",\"all\":\"$all\",\"s118\":\"$s118\",\"note\":\"$specials_json\",\"q\\\"name\":\"$outside\",\"extra\":{\"note\":\"$specials_json\"}}" >"$work/answers/u_answer.json"
printf '%s' "{\"code\":3,\"message\":\"$s118 $specials_json $outside\"}" >"$work/answers/u_refused.json"
printf '%s %s %s' "$s118" "$(cat "$work/u/specials")" "$outside" >"$work/u/refused_message"
printf '%s' "{\"note\":\"$specials_json\",\"s118\":\"$s118\",\"outside\":\"$outside\"}" >"$work/data/u_data.json"

# One run through a Unicode entry: $1 the variant, then lumora-host's arguments (-f FILE under $work/req).
run_unicode_host() {
  local variant=$1; shift
  local args=("$@")
  if [[ $variant == win-* ]]; then
    args[${#args[@]}-2]=$(windows_path "${args[${#args[@]}-2]}")
    local locale=zh_CN.UTF-8
    [[ $variant == win-1252-* ]] && locale=en_US.UTF-8
    (cd "$work/u-$variant" && env $demo LUMORA_WINE_LC_ALL=$locale bash "$wine_env" run ./lumora-host.exe --entry "${variant##*-}" "${args[@]}")
  else
    local page=(LUMORA_CODEPAGE=GBK) emulate=()
    [[ $variant == *-none ]] && page=(-u LUMORA_CODEPAGE -u LC_ALL -u LC_CTYPE -u LANG)
    [[ $variant == arm64-* ]] && emulate=("$qemu_run")
    (cd "$work/u-$variant" && env "${page[@]}" $demo "${emulate[@]}" ./lumora-host --entry utf8 "${args[@]}")
  fi
}

# run_unicode_case NAME EXPECTED_CODE URL REQUEST: every variant, compared with the first.
run_unicode_case() {
  local name=$1 expected=$2 url=$3 request=$4 variant status bodies_before opened_before
  cases=$((cases + 1))
  for variant in linux-gbk linux-none $unicode_variants; do
    bodies_before=$(count_lines "$work/bodies")
    opened_before=$(opened_lines | wc -l)
    status=0
    run_unicode_host "$variant" -f "$work/req/$request" "$url" >"$work/out/$name.$variant.raw" 2>&1 || status=$?
    tail -n +"$((bodies_before + 1))" "$work/bodies" >"$work/out/$name.$variant.envelopes" 2>/dev/null || true
    { echo "exit $status"; tr -d '\r' <"$work/out/$name.$variant.raw" | mask
      echo "-- envelopes"; new_lines "$work/bodies" "$bodies_before"
      echo "-- opened"; opened_lines | tail -n +"$((opened_before + 1))"; } >"$work/out/$name.$variant"
    if [ "$variant" != linux-gbk ] && ! cmp -s "$work/out/$name.linux-gbk" "$work/out/$name.$variant"; then
      fail "$name: $variant differs from linux-gbk"
      diff "$work/out/$name.linux-gbk" "$work/out/$name.$variant" | head -n 10 || true
    fi
    grep -qx "code: $expected" "$work/out/$name.$variant" ||
      fail "$name ($variant): code is not $expected: $(head -c 300 "$work/out/$name.$variant")"
  done
}

# expect_member CASE PATH FILE: in every variant's result of CASE, the member PATH read strictly is FILE's bytes.
expect_member() {
  local variant
  for variant in linux-gbk linux-none $unicode_variants; do
    "$linux_build/json_member" "$work/out/$1.$variant.raw" "$2" >"$work/out/$1.$variant.member" ||
      { fail "$1 ($variant): the result is not strict JSON with $2"; continue; }
    cmp -s "$work/out/$1.$variant.member" "$3" || fail "$1 ($variant): $2 is not the text sent"
  done
}

run_unicode_case u_chars 0000 "$http/echo" u_chars
run_unicode_case u_specials 0000 "$http/echo" u_specials
run_unicode_case u_answer 0000 "$http/file/u_answer.json" u_specials
run_unicode_case u_refused -5 "$http/file/u_refused.json" u_specials
run_unicode_case u_data 0000 "$http/data/u_data.json" u_specials
for variant in linux-gbk $unicode_variants; do
  for text in s118 outside; do
    has_bytes "$work/out/u_chars.$variant.envelopes" "$work/u/$text" || fail "u_chars ($variant): the envelope lacks $text in UTF-8"
  done
  has_bytes "$work/out/u_chars.$variant" "$work/all.utf8" || fail "u_chars ($variant): the gateway did not open every character"
done
expected_opened=$(printf '  opened data: {"QrMode":"1","note":q"uote back\\slash tab\\u0009 line\\u000Abreak 淺\\u000A 誠u4e2d,"termIp":"#"}')
sed -E 's/("termIp":")[^"]*/\1#/' "$work/out/u_specials.linux-gbk" | grep -qxF "$expected_opened" || fail "u_specials: the gateway did not get the module's form"
printf '%s' "$all" >"$work/u/all"
expect_member u_chars data.all "$work/u/all"
expect_member u_chars data.s118 "$work/u/s118"
expect_member u_chars data.outside "$work/u/outside"
expect_member u_answer all "$work/u/all"
expect_member u_answer s118 "$work/u/s118"
expect_member u_answer note "$work/u/specials"
expect_member u_answer 'q"name' "$work/u/outside"
expect_member u_answer extra.0.note "$work/u/specials"
expect_member u_refused codeMessage "$work/u/refused_message"
expect_member u_data data.note "$work/u/specials"
expect_member u_data data.s118 "$work/u/s118"
expect_member u_data data.outside "$work/u/outside"
printf 'code\ncodeMessage\n' >"$work/u/refusal_names"
for variant in linux-gbk linux-none $unicode_variants; do
  "$linux_build/json_member" "$work/out/u_refused.$variant.raw" . --names | cmp -s - "$work/u/refusal_names" ||
    fail "u_refused ($variant): the refusal has members other than code and codeMessage"
done
# The log of a Unicode call is in UTF-8, the host's code page for the call.
for variant in $unicode_variants; do
  has_bytes "$work/u-$variant/$day_file" "$work/u/s118" || fail "$variant: the log does not hold the request in UTF-8"
done
if [ "$other" = win ]; then
  # --check names the risk of a code page without Chinese, as a warning.
  status=0
  (cd "$work/u-win-1252-wide" && env $demo LUMORA_WINE_LC_ALL=en_US.UTF-8 bash "$wine_env" run ./lumora-host.exe --check) \
    >"$work/out/check-1252" 2>&1 || status=$?
  grep -qx 'warn code page: ANSI code page 1252; Chinese text would be lost: use LumoraTransW or LumoraTransUtf8' \
    <(tr -d '\r' <"$work/out/check-1252") || fail "--check under ACP 1252: no warning line: $(grep 'code page' "$work/out/check-1252")"
  [ $status -eq 0 ] || fail "--check under ACP 1252 fails ($status) on the code page's warning: $(grep FAIL "$work/out/check-1252")"
fi

echo "host_compare: $cases cases on both builds, $failures failed, $((SECONDS - started)) s"
[ $failures -eq 0 ]
