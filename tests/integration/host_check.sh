#!/usr/bin/env bash
# host_check.sh HOST GATEWAY LIBRARY REFUSING_PORT: lumora-host's arguments (each bad one named, exit 2, a
# --check URL whose port is no TCP port among them), --version, and lumora-host --check against the gateway
# simulator on 127.0.0.1 under a private Xvfb: all checks hold with good settings, each wrong setting fails its
# own line, named, with exit 1, a missing display is a warning unless --scan is given, and https simulators with
# self-signed certificates (tests/fixtures/make_tls_files.sh) give a TLS line that holds with the right bundle
# and names the fault otherwise.
set -u
host=$(realpath "$1")
gateway=$(realpath "$2")
library=$(realpath "$3")
refusing_port=$(realpath "$4")  # tests/support/refusing_port, for the gateway that refuses
source "$(dirname "$0")/../ui/ui_lib.sh"
. "$(dirname "$0")/../support/start_gateway.sh"
# A cross build's host runs under an emulator (LUMORA_TEST_EMULATOR, set by CTest there).
read -r -a emulator <<<"${LUMORA_TEST_EMULATOR:-}"
ui_require Xvfb || exit 77
stop_all() { stop_gateways; ui_cleanup; }
ui_setup || exit 1
trap stop_all EXIT
start_gateway "$gateway" "$UI_WORK/gateway.out" || exit 1
url=$GATEWAY_URL
bash "$(dirname "$0")/../fixtures/make_tls_files.sh" "$UI_WORK/tls" || exit 1
start_gateway "$gateway" "$UI_WORK/gateway-tls.out" --https "$UI_WORK/tls/server.pem" "$UI_WORK/tls/server.key" || exit 1
https_port=${GATEWAY_URL##*:}
start_gateway "$gateway" "$UI_WORK/gateway-expired.out" --https "$UI_WORK/tls/expired.pem" "$UI_WORK/tls/expired.key" ||
  exit 1
expired_port=${GATEWAY_URL##*:}
# serve_tls NAME: a simulator serving tls/NAME.pem and its key; its port in $tls_port.
serve_tls() {
  start_gateway "$gateway" "$UI_WORK/gateway-$1.out" --https "$UI_WORK/tls/$1.pem" "$UI_WORK/tls/$1.key" || exit 1
  tls_port=${GATEWAY_URL##*:}
}
serve_tls ip; ip_port=$tls_port
serve_tls otherip; otherip_port=$tls_port
serve_tls chain; chain_port=$tls_port
serve_tls leaf; leaf_port=$tls_port
# The IPv6 loopback address, where the machine has one.
ipv6_port=""
if start_gateway "$gateway" "$UI_WORK/gateway-ipv6.out" --host ::1 --https "$UI_WORK/tls/ip.pem" "$UI_WORK/tls/ip.key" \
  2>/dev/null; then ipv6_port=${GATEWAY_URL##*:}; fi

# The host runs from a folder of its own with the library and skin beside it, as a build has them.
mkdir -p "$UI_WORK/host"
cp "$host" "$UI_WORK/host/lumora-host"
cp "$library" "$UI_WORK/host/liblumora.so"
cp -r "$(dirname "$library")/skin" "$UI_WORK/host/"
good=(LUMORA_APP_ID=DEMO0000000000000000000000000001 LUMORA_APP_KEY=00112233445566778899AABBCCDDEEFF
  LUMORA_CODEPAGE=UTF-8 LUMORA_LOG_DIR="$UI_WORK" XDG_STATE_HOME="$UI_WORK/state" DISPLAY="$DISPLAY")
start_refusing_port "$UI_WORK/refusing.out" "${emulator[@]}" "$refusing_port" || exit 1

# Bad arguments: exit 2, and the message names what was wrong.
while IFS='|' read -r name args want; do
  out=$("${emulator[@]}" "$UI_WORK/host/lumora-host" $args 2>&1 >/dev/null)
  status=$?
  if [ "$status" -eq 2 ] && [[ "$(head -n1 <<<"$out")" == *"$want"* ]]; then ui_pass "args_$name"
  else ui_fail "args_$name" "exit $status, '$(head -n1 <<<"$out")', want exit 2 naming '$want'"; fi
done <<'CASES'
negative_result_size|--result-size -5 http://127.0.0.1:9/ {}|--result-size needs a number of bytes from 1 to 1073741824, not '-5'
letters_result_size|--result-size abc http://127.0.0.1:9/ {}|not 'abc'
zero_result_size|--result-size 0 http://127.0.0.1:9/ {}|not '0'
trailing_result_size|--result-size 12k http://127.0.0.1:9/ {}|not '12k'
repeat|--repeat -1 http://127.0.0.1:9/ {}|--repeat needs a count
unknown_option|--bogus http://127.0.0.1:9/ {}|unknown option --bogus
missing_value|http://127.0.0.1:9/ {} --library|--library needs a value
check_with_request|--check http://127.0.0.1:9/ {}|--check takes one URL at most
scan_without_check|--scan http://127.0.0.1:9/ {}|--scan goes with --check
unknown_entry|--entry latin1 http://127.0.0.1:9/ {}|--entry needs ansi, utf8 or wide, not 'latin1'
check_port_beyond_65535|--check http://127.0.0.1:99999/|the port '99999' of http://127.0.0.1:99999/ is not a number from 1 to 65535
check_port_beyond_32_bits|--check http://127.0.0.1:4294967376/|the port '4294967376'
check_port_zero|--check https://localhost:0/|the port '0'
check_port_not_digits|--check http://[::1]:8o80/|the port '8o80'
check_port_url_password|--check https://u:SECRET@127.0.0.1:99999/|the port '99999' of https://127.0.0.1:99999/ is not
CASES

version=$(sed -n 's/^#define LUMORA_VERSION "\(.*\)"$/\1/p' "$(dirname "$0")/../../include/lumora.h")
out=$("${emulator[@]}" "$UI_WORK/host/lumora-host" --version 2>&1)
[ "$out" = "lumora-host $version" ] && ui_pass version || ui_fail version "'$out', want 'lumora-host $version'"

# check CASE EXIT FAILING SETTINGS...: runs --check against the simulator with the good settings changed by
# SETTINGS (NAME=VALUE, or -u NAME); EXIT its status; FAILING the lines that must fail (space-separated names).
# URL_OVERRIDE replaces the simulator's URL, EXTRA adds options, WANT is a text the output must hold, NOT_WANT one
# it must not.
check() {
  local name=$1 want_exit=$2 failing=$3 out status failed
  shift 3
  local settings=() setting unset=()
  for setting in "$@"; do [[ "$setting" == -u* ]] && unset+=("${setting#-u}"); done
  for setting in "${good[@]}" "$@"; do
    [[ "$setting" == -u* ]] || [[ " ${unset[*]:-} " == *" ${setting%%=*} "* ]] || settings+=("$setting")
  done
  out=$(env -u DISPLAY -u LUMORA_CA_BUNDLE "${settings[@]}" "${emulator[@]}" "$UI_WORK/host/lumora-host" ${EXTRA:-} --check \
    "${URL_OVERRIDE:-$url}" 2>&1)
  status=$?
  failed=$(sed -n 's/^FAIL \([^:]*\):.*/\1/p' <<<"$out" | tr '\n' ' ')
  if [ "$status" -eq "$want_exit" ] && [ "$failed" = "$failing" ] && grep -qF -- "${WANT:-$(head -n1 <<<"$out")}" <<<"$out" &&
    { [ -z "${NOT_WANT:-}" ] || ! grep -qF -- "$NOT_WANT" <<<"$out"; }
  then ui_pass "check_$name"
  else ui_fail "check_$name" "exit $status, failed '$failed', want exit $want_exit, failed '$failing' ${WANT:+and '$WANT'}: $out"; fi
}
check all_hold 0 ""
check app_id_missing 1 "LUMORA_APP_ID " -uLUMORA_APP_ID
check app_id_lower_case 1 "LUMORA_APP_ID " LUMORA_APP_ID=demo0000000000000000000000000001
check app_key_short 1 "LUMORA_APP_KEY " LUMORA_APP_KEY=00112233
check ca_bundle_missing 1 "LUMORA_CA_BUNDLE " LUMORA_CA_BUNDLE="$UI_WORK/none.pem"
check ca_bundle_not_pem 1 "LUMORA_CA_BUNDLE " LUMORA_CA_BUNDLE="$UI_WORK/gateway.out"
# Read as the module reads it: neither waited on (a FIFO without a writer) nor read without end (a device).
mkfifo "$UI_WORK/bundle.fifo"
WANT="FAIL LUMORA_CA_BUNDLE: CA file $UI_WORK/bundle.fifo is not a regular file: https calls fail (-3)" \
  check ca_bundle_fifo 1 "LUMORA_CA_BUNDLE " LUMORA_CA_BUNDLE="$UI_WORK/bundle.fifo"
WANT="FAIL LUMORA_CA_BUNDLE: CA file /dev/zero is not a regular file" check ca_bundle_device 1 "LUMORA_CA_BUNDLE " \
  LUMORA_CA_BUNDLE=/dev/zero
check code_page_unknown 1 "code page " LUMORA_CODEPAGE=NO-SUCH-CODEPAGE
check code_page_ascii 1 "code page " LUMORA_CODEPAGE=ASCII
# The module's own rule: its other names of code page 936 hold; a name it cannot convert refuses the narrow
# entries' calls, and then whether Chinese converts says nothing.
WANT="ok   code page: CP_936 (LUMORA_CODEPAGE); Chinese text converts" check code_page_cp_936 0 "" LUMORA_CODEPAGE=CP_936
WANT="FAIL code page: NOSUCH (LUMORA_CODEPAGE), which the module does not know: LumoraTrans and LumoraTransEx refuse every call (-6)" \
  NOT_WANT="Chinese text converts" check code_page_nosuch 1 "code page " LUMORA_CODEPAGE=NOSUCH
# A refused log is a warning: --check says why, and that the lines go to the user's private folder instead; it
# fails when that folder is refused too. A relative LUMORA_LOG_DIR, a log folder that cannot be made, is a link
# or another user's, or lies in a folder others may write; a missing LUMORA_LOG_DIR is made.
private="the lines go to the user's private folder $UI_WORK/state/lumora/dlllog(Lumora)/ instead"
WANT="$private" check log_dir_not_writable 0 "" LUMORA_LOG_DIR=/proc
WANT="LUMORA_LOG_DIR=relative/logs is a relative path: not used (give an absolute path); $private" \
  check log_dir_relative 0 "" LUMORA_LOG_DIR=relative/logs
mkdir -p "$UI_WORK/linked" "$UI_WORK/other/dlllog(Lumora)" "$UI_WORK/shared/dlllog(Lumora)" "$UI_WORK/bad-state"
ln -s "$UI_WORK" "$UI_WORK/linked/dlllog(Lumora)"
WANT="dlllog(Lumora)/ is a link" check log_folder_link 0 "" LUMORA_LOG_DIR="$UI_WORK/linked"
if [ "$(id -u)" -eq 0 ]; then
  chown 12345:12345 "$UI_WORK/other/dlllog(Lumora)"
  WANT="belongs to another user" check log_folder_other_user 0 "" LUMORA_LOG_DIR="$UI_WORK/other"
fi
chmod 0777 "$UI_WORK/shared"
WANT="dlllog(Lumora)/ lies in a folder that another user may change" check log_folder_shared_parent 0 "" \
  LUMORA_LOG_DIR="$UI_WORK/shared"
[ "$(stat -c %a "$UI_WORK/shared/dlllog(Lumora)")" != 700 ] && ui_pass log_folder_shared_parent_unchanged ||
  ui_fail log_folder_shared_parent_unchanged "the folder in a folder others may write was made private"
ln -s "$UI_WORK/linked" "$UI_WORK/bad-state/lumora"
WANT="the user's private folder $UI_WORK/bad-state/lumora/dlllog(Lumora)/ lies in a folder that another user may change" \
  check log_private_refused_too 1 "log folder " LUMORA_LOG_DIR=relative/logs XDG_STATE_HOME="$UI_WORK/bad-state"
WANT="$UI_WORK/missing/a/dlllog(Lumora)/ is writable" check log_dir_missing 0 "" LUMORA_LOG_DIR="$UI_WORK/missing/a"
no_display="DISPLAY is not set: no scan window can open (-2 unless the host sets data.QrMode)"
WANT="warn display: $no_display" check no_display 0 "" -uDISPLAY
WANT="all checks hold (1 warning(s))" check no_display_summary 0 "" -uDISPLAY
WANT="FAIL display: $no_display" EXTRA=--scan check no_display_scanning 1 "display " -uDISPLAY
EXTRA=--scan check display_scanning 0 ""
# https: the handshake as the module makes it, with its trusted authorities; no display needed either way.
tls="$UI_WORK/tls"
https="https://localhost:$https_port/"
https_chain="https://localhost:$chain_port/"
in_bundle() { echo "(LUMORA_CA_BUNDLE $tls/$1)"; }
while IFS='|' read -r name url_here bundle want_exit failing want; do
  [ -n "$bundle" ] && bundle_setting=(LUMORA_CA_BUNDLE="$tls/$bundle") || bundle_setting=()
  URL_OVERRIDE=$url_here WANT=$want check "$name" "$want_exit" "$failing" -uDISPLAY "${bundle_setting[@]}"
done <<CASES
tls_trusted|$https|server.pem|0||ok   TLS: localhost:$https_port: the certificate is trusted $(in_bundle server.pem)
tls_unrelated_bundle|$https|other.pem|1|TLS |FAIL TLS: unknown authority: the certificate's issuer is not a trusted authority $(in_bundle other.pem); libcurl: SSL certificate problem: self-signed certificate (localhost:$https_port)
tls_system_store|$https||1|TLS |FAIL TLS: unknown authority: the certificate's issuer is not a trusted authority (the system's store); libcurl: SSL certificate problem: self-signed certificate (localhost:$https_port)
tls_wrong_name|https://127.0.0.1:$https_port/|server.pem|1|TLS |FAIL TLS: wrong name: the certificate does not name the URL's host $(in_bundle server.pem); libcurl: SSL: no alternative certificate subject name matches target host name '127.0.0.1' (127.0.0.1:$https_port)
tls_expired|https://localhost:$expired_port/|expired.pem|1|TLS |FAIL TLS: expired: the certificate is not valid at this time $(in_bundle expired.pem); libcurl: SSL certificate problem: certificate has expired (localhost:$expired_port)
tls_ip_address|https://127.0.0.1:$ip_port/|ip.pem|0||ok   TLS: 127.0.0.1:$ip_port: the certificate is trusted $(in_bundle ip.pem)
tls_ip_certificate_by_name|https://localhost:$ip_port/|ip.pem|1|TLS |FAIL TLS: wrong name: the certificate does not name the URL's host $(in_bundle ip.pem); libcurl: SSL: no alternative certificate subject name matches target host name 'localhost' (localhost:$ip_port)
tls_ip_other_address|https://127.0.0.1:$otherip_port/|otherip.pem|1|TLS |FAIL TLS: wrong name: the certificate does not name the URL's host $(in_bundle otherip.pem); libcurl: SSL: no alternative certificate subject name matches target host name '127.0.0.1' (127.0.0.1:$otherip_port)
tls_chain_root|$https_chain|root.pem|0||ok   TLS: localhost:$chain_port: the certificate is trusted $(in_bundle root.pem)
tls_chain_intermediate_only|$https_chain|intermediate.pem|0||ok   TLS: localhost:$chain_port: the certificate is trusted $(in_bundle intermediate.pem)
tls_leaf_alone_intermediate_only|https://localhost:$leaf_port/|intermediate.pem|0||ok   TLS: localhost:$leaf_port: the certificate is trusted $(in_bundle intermediate.pem)
tls_leaf_alone_root|https://localhost:$leaf_port/|root.pem|1|TLS |FAIL TLS: unknown authority: the certificate's issuer is not a trusted authority $(in_bundle root.pem); libcurl: SSL certificate problem: unable to get local issuer certificate (localhost:$leaf_port)
tls_plain_http_server|https://localhost:${url##*:}|server.pem|1|TLS |FAIL TLS: handshake refused: no TLS session with the server $(in_bundle server.pem); libcurl: 
CASES
if [ -n "$ipv6_port" ]; then
  URL_OVERRIDE="https://[::1]:$ipv6_port/" WANT="ok   TLS: [::1]:$ipv6_port: the certificate is trusted $(in_bundle ip.pem)" \
    check tls_ipv6_address 0 "" -uDISPLAY LUMORA_CA_BUNDLE="$tls/ip.pem"
else
  echo "skip tls_ipv6_address: no IPv6 loopback address"
fi
URL_OVERRIDE="$REFUSING_URL/" check gateway_refuses 1 "gateway "
URL_OVERRIDE="ftp://127.0.0.1/" check gateway_not_http 1 "gateway "
# A URL's user information may hold a password: the check never prints it.
WANT="FAIL gateway: ftp://127.0.0.1/ is not" NOT_WANT=SECRET URL_OVERRIDE="ftp://u:SECRET@127.0.0.1/" \
  check gateway_url_password 1 "gateway "
EXTRA="--library $UI_WORK/none.so" check module_missing 1 "module skin "
# The skin missing beside the library (no install around it either).
mv "$UI_WORK/host/skin" "$UI_WORK/host/skin.away"
check skin_missing 1 "skin "
mv "$UI_WORK/host/skin.away" "$UI_WORK/host/skin"

echo "$UI_FAILURES failure(s)"
[ "$UI_FAILURES" -eq 0 ]
