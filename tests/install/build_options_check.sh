#!/usr/bin/env bash
# build_options_check.sh: scripts/package.sh --linux keeps the packager's DEB_BUILD_OPTIONS. Built from a copy
# of the tracked files with DEB_BUILD_OPTIONS="nostrip parallel=2", the build must see exactly
# "nostrip parallel=2 nocheck" (the .buildinfo's Environment), leave the library unstripped (its debug
# information in the package, so no -dbgsym package); parallel=2 is the number of jobs, not one per core.
set -uo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
pass() { echo "ok   $1"; }
fail() { echo "FAIL $1: $2"; failures=$((failures + 1)); }

git -C "$repo" ls-files -z | (cd "$repo" && tar --null -T - -cf -) | tar -C "$work" -xf - --one-top-level=tree
(cd "$work/tree" && SOURCE_DATE_EPOCH=$(git -C "$repo" log -1 --format=%ct) DEB_BUILD_OPTIONS="nostrip parallel=2" \
  bash scripts/package.sh --linux) >"$work/package.log" 2>&1 || { tail -n 30 "$work/package.log"; echo "package.sh failed"; exit 1; }
arch=$(dpkg --print-architecture)
dist=$work/tree/dist/$arch

environment=$(sed -n 's/^ DEB_BUILD_OPTIONS=//p' "$dist"/lumora_*.buildinfo)
[ "$environment" = '"nostrip parallel=2 nocheck"' ] && pass "DEB_BUILD_OPTIONS kept: $environment" ||
  fail options "the build saw DEB_BUILD_OPTIONS=$environment"
ls "$dist"/*-dbgsym_*.deb >/dev/null 2>&1 && fail nostrip "-dbgsym packages were made" || pass "no -dbgsym packages"
dpkg-deb -x "$dist"/liblumora1_*.deb "$work/root"
library=$(find "$work/root" -name 'liblumora.so.1.*' -type f | head -n 1)
[[ "$(readelf -S "$library" 2>/dev/null)" == *.debug_info* ]] && pass "liblumora.so.1 keeps its debug information" ||
  fail nostrip "liblumora.so.1 was stripped"

echo "build_options_check: $failures failure(s)"
[ "$failures" -eq 0 ]
