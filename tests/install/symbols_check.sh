#!/usr/bin/env bash
# symbols_check.sh BUILD: debian/liblumora1.symbols against the build's liblumora.so.1.
# - dpkg-gensymbols -c4 (the check debian/rules runs in every package build) passes on the file as it is, and fails
#   on a copy that lacks a symbol, has one too many, or names one in another version node: the package build
#   stops on any difference.
# - Each symbol's version is one that shipped it: a symbol that no earlier release exported carries a version
#   above every earlier release, so that a host built against it depends on a package that has it (a symbol
#   listed with 1.0.0.1 that the first release lacked lets that release satisfy the dependency, and the host
#   then fails with "undefined symbol").
set -u
cd "$(dirname "$0")/../.."
build=$(realpath "$1")
work=$(mktemp -d /tmp/lumora-symbols.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
pass() { echo "ok   $1"; }
fail() { echo "FAIL $1: $2"; failures=$((failures + 1)); }

symbols=debian/liblumora1.symbols
version=$(dpkg-parsechangelog -l debian/changelog -SVersion)
library=$(realpath "$build/liblumora.so.1")
mkdir -p "$work/package/DEBIAN"
# gensymbols FILE: 0 when the library's symbols are exactly FILE's.
gensymbols() {
  dpkg-gensymbols -c4 -pliblumora1 -v"$version" -P"$work/package" -e"$library" -I"$1" -O"$work/out" \
    >"$work/gensymbols.log" 2>&1
}

gensymbols "$symbols" && pass "symbols file matches the library" ||
  fail "symbols file matches the library" "$(cat "$work/gensymbols.log")"
# Copies that differ from the library as a faulty file would: each must fail.
while IFS='|' read -r name edit; do
  sed "$edit" "$symbols" >"$work/$name.symbols"
  if cmp -s "$symbols" "$work/$name.symbols"; then
    fail "$name" "the edit '$edit' changed nothing in $symbols"
  elif gensymbols "$work/$name.symbols"; then
    fail "$name" "dpkg-gensymbols -c4 accepted it"
  else
    pass "$name is refused"
  fi
done <<'CASES'
lacks_LumoraTransUtf8|/^ LumoraTransUtf8@/d
lacks_LumoraTrans|/^ LumoraTrans@/d
extra_symbol|$a\ LumoraTransMissing@LUMORA_1 1.0.0.1
other_version_node|s/^ LumoraTransEx@LUMORA_1 / LumoraTransEx@LUMORA_2 /
CASES

# The releases before this one and what their liblumora.so.1 exported; never remove one.
declare -A exported_by=(
  [1.0.0.1-1]="LUMORA_1 LumoraTrans LumoraTransEx"
)
while read -r symbol minimum; do
  name=${symbol%@*}
  for release in "${!exported_by[@]}"; do
    if dpkg --compare-versions "$release" ge "$minimum" && [[ " ${exported_by[$release]} " != *" $name "* ]]; then
      fail "version of $name" "$minimum lets $release satisfy a host's dependency, but $release lacks $name"
      continue 2
    fi
  done
  dpkg --compare-versions "$minimum" le "$version" ||
    { fail "version of $name" "$minimum is above this release, $version"; continue; }
  pass "version of $name: $minimum"
done < <(sed -n 's/^ \([^ ]*\) \([^ ]*\)$/\1 \2/p' "$symbols")

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
