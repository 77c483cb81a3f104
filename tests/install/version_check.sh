#!/usr/bin/env bash
# version_check.sh BUILD: the release's version goes only up, and every place that states it agrees.
# - Order: debian/changelog's first version is strictly above every version shipped before (the first release's
#   packages 1.0.0.1-1, then the Debian-native 1.0.0.1) and above every older entry of debian/changelog and every
#   older heading of CHANGELOG.md, as dpkg compares them (`dpkg --compare-versions`): otherwise installing the
#   packages over an earlier release is a downgrade, which apt refuses. debian/changelog's entries go down, entry
#   after entry.
# - Agreement with debian/changelog's version: CHANGELOG.md's first heading (and its date), lumora.h, the build's
#   lumora.pc, its CMake package version file, the library's file name, both tools' --version.
set -u
cd "$(dirname "$0")/../.."
build=$(realpath "$1")
failures=0
pass() { echo "ok   $1"; }
fail() { echo "FAIL $1: $2"; failures=$((failures + 1)); }
expect() { if [ "$2" = "$3" ]; then pass "$1"; else fail "$1" "got '$2', want '$3'"; fi; }

# Versions that packages were shipped with before debian/changelog's oldest entry; never remove one.
shipped_before=(1.0.0.1-1 1.0.0.1)

# above VERSION EARLIER...: true when VERSION sorts strictly above each EARLIER.
above() {
  local version=$1 earlier
  shift
  for earlier in "$@"; do dpkg --compare-versions "$version" gt "$earlier" || return 1; done
}

# The comparison itself, on the fault that made the packages a downgrade and on what fixes it.
while read -r version earlier want; do
  above "$version" "$earlier" && got=above || got=not-above
  expect "order $version vs $earlier" "$got" "$want"
done <<'CASES'
1.0.0.1 1.0.0.1-1 not-above
1.0.0.1 1.0.0.1 not-above
1.0.0.2 1.0.0.1-1 above
1.1.0 1.0.0.1-1 above
1.1.0 1.0.0.1 above
1.0.1 1.0.0.1-1 above
1.0.0.1-2 1.0.0.1-1 above
CASES

mapfile -t entries < <(dpkg-parsechangelog -l debian/changelog --all --format rfc822 | sed -n 's/^Version: //p')
version=${entries[0]}
date=$(date -u -d "$(dpkg-parsechangelog -l debian/changelog -SDate)" +%F)
for older in "${entries[@]:1}" "${shipped_before[@]}"; do
  above "$version" "$older" && pass "$version above $older" || fail "$version above $older" "it is not"
done
for ((i = 1; i < ${#entries[@]}; i++)); do
  above "${entries[i - 1]}" "${entries[i]}" && pass "changelog ${entries[i - 1]} above ${entries[i]}" ||
    fail "changelog order" "${entries[i - 1]} is not above the entry after it, ${entries[i]}"
done
mapfile -t headings < <(sed -n 's/^## \([0-9][0-9.]*[0-9]\)\( .*\)\{0,1\}$/\1/p' CHANGELOG.md)
for older in "${headings[@]:1}"; do
  above "$version" "$older" && pass "$version above CHANGELOG.md's $older" ||
    fail "$version above CHANGELOG.md's $older" "it is not"
done

expect CHANGELOG.md "$(grep -m1 '^## ' CHANGELOG.md)" "## $version ($date)"
expect lumora.h "$(sed -n 's/^#define LUMORA_VERSION "\(.*\)"$/\1/p' include/lumora.h)" "$version"
expect lumora.pc "$(sed -n 's/^Version: //p' "$build/lumora.pc")" "$version"
expect cmake_package "$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/LumoraConfigVersion.cmake")" "$version"
expect library_file "$(readlink "$build/liblumora.so.1")" "liblumora.so.$version"
expect lumora-host "$("$build/lumora-host" --version)" "lumora-host $version"
expect lumora-gateway "$("$build/lumora-gateway" --version)" "lumora-gateway $version"

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
