#!/usr/bin/env bash
# lintian_check.sh [DIST]: lintian --pedantic (info tags shown) on every Debian package scripts/package.sh left in
# DIST (default dist/): the binary packages of each architecture's folder and the source package with its .changes. Fails on any
# error or warning, and on any hardening tag (those of bindnow and fortify are only informational); an override
# in debian/ must give its reason. Installs lintian when missing (as root); exit 77 when it cannot.
set -uo pipefail
dist=$(realpath "${1:-$(dirname "$0")/../../dist}")
cd "$(dirname "$0")/../.."
command -v lintian >/dev/null || { [ "$(id -u)" -eq 0 ] && bash scripts/install-deps.sh lintian >/dev/null 2>&1; } ||
  { echo "lintian_check: skipped: lintian is not installed"; exit 77; }
packages=()
for folder in "$dist"/*/; do
  [ "$(basename "$folder")" = source ] && continue
  for package in "$folder"*.deb; do [ -f "$package" ] && packages+=("$package"); done
done
# The source package through its .changes (which lintian checks with the .dsc it lists), else its .dsc.
sources=("$dist"/source/*_source.changes)
[ -f "${sources[0]}" ] || sources=("$dist"/source/*.dsc)
for package in "${sources[@]}"; do [ -f "$package" ] && packages+=("$package"); done
[ ${#packages[@]} -gt 0 ] || { echo "lintian_check: no packages in $dist (bash scripts/package.sh)"; exit 1; }
started=$SECONDS
# Lintian says so when it runs as root, which this machine's tests do; that line is no finding.
output=$(lintian --pedantic --display-info --fail-on error,warning "${packages[@]}" 2>&1)
status=$?
findings=$(grep -v '^running with root privileges is not recommended!$' <<<"$output")
[ -z "$findings" ] || echo "$findings"
if grep -q ' hardening-' <<<"$findings"; then
  echo "lintian_check: a hardening feature is missing"
  status=1
fi
names=$(printf '%s\n' "${packages[@]##*/}" | tr '\n' ' ')
[ "$status" -eq 0 ] && echo "lintian_check: ${#packages[@]} packages clean ($((SECONDS - started)) s): $names" ||
  echo "lintian_check: FAILED on $names"
exit "$status"
