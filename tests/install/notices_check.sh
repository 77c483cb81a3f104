#!/usr/bin/env bash
# notices_check.sh BUILD: THIRD-PARTY-NOTICES.txt's statements about the Linux files against a Linux build's
# liblumora.so.1, lumora-host and lumora-gateway.
# - Linked: every library a file needs (objdump -p: NEEDED) is one the notices name as linked dynamically.
# - Not embedded: no file defines an out-of-line function of libcurl, JsonCpp, TinyXML-2, cpp-httplib or zlib (nm),
#   which it would if one of them were linked in statically; the notices say the Linux files hold only what the
#   headers' inline functions compile into them.
set -u
cd "$(dirname "$0")/../.."
build=$(realpath "$1")
notices=THIRD-PARTY-NOTICES.txt
failures=0
pass() { echo "ok   $1"; }
fail() { echo "FAIL $1: $2"; failures=$((failures + 1)); }

# A needed library and how the notices name it.
declare -A named_as=(
  [libcurl.so.4]="libcurl.so.4" [libjsoncpp.so.25]="libjsoncpp.so.25" [libtinyxml2.so.9]="libtinyxml2.so.9"
  [libcpp-httplib.so.0.11]="libcpp-httplib.so.0.11" [libssl.so.3]="OpenSSL (libssl3)"
  [libcrypto.so.3]="OpenSSL (libssl3)" [libX11.so.6]="libX11" [libXft.so.2]="libXft" [libXrender.so.1]="libXrender"
  [libstdc++.so.6]="libstdc++.so.6" [libgcc_s.so.1]="libgcc_s.so.1" [libc.so.6]="glibc" [libm.so.6]="glibc"
  [ld-linux-x86-64.so.2]="glibc" [ld-linux-aarch64.so.1]="glibc"
)
# Functions that only the library itself defines out of line (a file that defines one has the library in it).
out_of_line=(
  "curl_easy_init" "curl_easy_perform" "Json::Reader::parse(" "Json::Value::Value(" "tinyxml2::XMLDocument::Parse("
  "httplib::Server::listen(" "inflate" "deflate"
)

for file in liblumora.so.1 lumora-host lumora-gateway; do
  path=$build/$file
  [ -e "$path" ] || { fail "$file" "not in $build"; continue; }
  unnamed=""
  for needed in $(objdump -p "$path" | awk '/NEEDED/{print $2}'); do
    name=${named_as[$needed]:-}
    if [ -z "$name" ] || ! grep -qF "$name" "$notices"; then unnamed+="$needed "; fi
  done
  [ -z "$unnamed" ] && pass "$file: every library it links is named" ||
    fail "$file: links what the notices do not name" "$unnamed"
  defined=$(nm -C --defined-only "$path" 2>/dev/null | awk '{ $1 = ""; $2 = ""; sub(/^  /, ""); print }')
  embedded=""
  for function in "${out_of_line[@]}"; do
    pattern="^$(sed 's/[][().*^$]/\\&/g' <<<"$function")"
    [[ "$function" == *"(" ]] || pattern+='($|\(|@)'
    grep -qE "$pattern" <<<"$defined" && embedded+="$function "
  done
  [ -z "$embedded" ] && pass "$file: holds no library's own functions" ||
    fail "$file: holds a library's own functions (linked statically?)" "$embedded"
done

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
