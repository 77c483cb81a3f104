#!/usr/bin/env bash
# man_check.sh BUILD: the tools' manual pages as the build wrote them (BUILD/man/) against their one sources.
# - Options: the page's OPTIONS list exactly the options that the program's --help prints, and --help names every
#   option that the program's parser compares an argument with (its source's `== "-..."` tests): an option added
#   to the parser but not to tools/TOOL/usage.txt fails here, and so does a page that lost one.
# - Date and version: the page's header carries debian/changelog's first entry's date and version.
# - The page renders without a warning (groff -ww), where groff is installed.
set -u
cd "$(dirname "$0")/../.."
build=$(realpath "$1")
failures=0
pass() { echo "ok   $1"; }
fail() { echo "FAIL $1: $2"; failures=$((failures + 1)); }
expect() { if [ "$2" = "$3" ]; then pass "$1"; else fail "$1" "got '$2', want '$3'"; fi; }

version=$(dpkg-parsechangelog -l debian/changelog -SVersion)
date=$(date -u -d "$(dpkg-parsechangelog -l debian/changelog -SDate)" +%F)
for tool in lumora-host lumora-gateway; do
  page=$build/man/$tool.1
  [ -f "$page" ] || { fail "$tool page" "no $page"; continue; }
  # The options each source names, one per line, sorted.
  from_page=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$page" | grep -o '\\fB\\-[^\\]*\(\\-[^\\]*\)*\\fR' |
    sed 's/^\\fB//; s/\\fR$//; s/\\-/-/g' | sort -u)
  from_help=$("$build/$tool" --help | sed -n 's/^  \(-[^ ,]*\(, -[^ ,]*\)*\).*/\1/p' | tr ',' '\n' |
    sed 's/^ *//; s/ .*//' | sort -u)
  from_parser=$(grep -ho '== "-[-a-z]*"' tools/"$tool"/*.cpp | sed 's/^== "//; s/"$//' | grep -vx -- - | sort -u)
  expect "$tool: page's options are --help's" "$(tr '\n' ' ' <<<"$from_page")" "$(tr '\n' ' ' <<<"$from_help")"
  missing=$(comm -23 <(echo "$from_parser") <(echo "$from_help") | tr '\n' ' ')
  [ -z "$missing" ] && pass "$tool: --help names every option of the parser ($(wc -l <<<"$from_parser"))" ||
    fail "$tool: --help names every option of the parser" "not in tools/$tool/usage.txt: $missing"
  expect "$tool: page's date and version" "$(sed -n 's/^\.TH [^ ]* 1 "\([^"]*\)" "\([^"]*\)".*/\1 \2/p' "$page")" \
    "$date Lumora $version"
  if command -v groff >/dev/null; then
    warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" 2>&1)
    [ -z "$warnings" ] && pass "$tool: page renders without a warning" || fail "$tool: page renders" "$warnings"
  fi
done

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
