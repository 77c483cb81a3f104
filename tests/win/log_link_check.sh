#!/usr/bin/env bash
# log_link_check.sh WIN_BUILD: the log of Lumora.dll on a shared machine, as lumora-host.exe meets it under Wine:
# a dlllog(Lumora) that is a link (Wine shows a symbolic link of the Unix side as a reparse point, as Windows
# shows a junction) is not used, and --check says why; nothing in the link's target is written or pruned; a
# relative LUMORA_LOG_DIR is refused; a refused log's lines go to the user's private folder
# (%LOCALAPPDATA%\Lumora\, in the prefix: Wine sets LOCALAPPDATA itself), which the script empties again; a
# missing LUMORA_LOG_DIR is made with its parents. Every call keeps its code.
set -u
build=$(realpath "$1")
root=$(realpath "$(dirname "$(realpath "$0")")/../..")
work=$(mktemp -d /tmp/lumora-loglink.XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$build/lumora-host.exe" "$build/Lumora.dll" "$work/"
export LUMORA_APP_ID=DEMO0000000000000000000000000001 LUMORA_APP_KEY=00112233445566778899AABBCCDDEEFF
failures=0
fail() { echo "FAIL $1: $2"; failures=$((failures + 1)); }
pass() { echo "ok   $1"; }
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
# host LOG_DIR ARGS...: runs lumora-host.exe from the work folder with LUMORA_LOG_DIR; its output without CRs.
host() {
  local dir=$1
  shift
  (cd "$work" && LUMORA_LOG_DIR="$dir" bash "$root/cmake/wine-env.sh" run lumora-host.exe "$@" 2>&1 | tr -d '\r')
}
call=(http://127.0.0.1:9/ '{"data":{"QrMode":1}}')

mkdir -p "$work/target" "$work/linked"
for name in notes.txt README.TXT Lumoralog20000101.txt; do echo kept >"$work/target/$name"; done
ln -s "$work/target" "$work/linked/dlllog(Lumora)"
out=$(host "$(windows_path "$work/linked")" --check)
if grep -q "^warn log folder: .*dlllog(Lumora)\\\\ is a link.*; the lines go to the user's private folder .*Lumora\\\\dlllog(Lumora)\\\\ instead" <<<"$out"; then
  pass check_link
else fail check_link "$(grep 'log folder' <<<"$out")"; fi
# The private folder, as the prefix's Unix side holds it; emptied at the end (the tests alone use the prefix).
private_windows=$(sed -n "s/^warn log folder: .*the user's private folder \(.*\) instead$/\1/p" <<<"$out")
prefix=$(. "$root/cmake/wine-env.sh" && wine_shared_prefix "$(wine_arch_of "$work/lumora-host.exe")")
private=""
if [[ "$private_windows" == [Cc]:\\* ]]; then
  rest=${private_windows:3}
  private="$prefix/drive_c/${rest//\\//}"
fi
trap 'rm -rf "$work"; [ "$(basename "$(dirname "${private:-/}")")" = Lumora ] && rm -rf "$(dirname "$private")"' EXIT
out=$(host "$(windows_path "$work/linked")" "${call[@]}")
grep -q '^code: -3$' <<<"$out" && pass link_call_code || fail link_call_code "$out"
listing=$(cd "$work/target" && ls | tr '\n' ' ')
if [ "$listing" = "Lumoralog20000101.txt README.TXT notes.txt " ] && [ "$(cat "$work/target/notes.txt")" = kept ]; then
  pass link_target_untouched
else
  fail link_target_untouched "the link's target holds: $listing"
fi
if [ -n "$private" ] && cat "$private"/Lumoralog*.txt 2>/dev/null | grep -q '\] senddata'; then pass link_lines_kept
else fail link_lines_kept "no line in the private folder '$private' ($private_windows)"; fi

out=$(host 'relative\logs' --check)
grep -q '^warn log folder: LUMORA_LOG_DIR=relative\\logs is a relative path' <<<"$out" && pass check_relative ||
  fail check_relative "$(grep 'log folder' <<<"$out")"
out=$(host 'relative\logs' "${call[@]}")
grep -q '^code: -3$' <<<"$out" && pass relative_call_code || fail relative_call_code "$out"
[ ! -e "$work/relative" ] && [ ! -e "$work/dlllog(Lumora)" ] && pass relative_no_log || fail relative_no_log "a log was made"

out=$(host "$(windows_path "$work/missing/a/b")" "${call[@]}")
if grep -q '^code: -3$' <<<"$out" && ls "$work/missing/a/b/dlllog(Lumora)/"Lumoralog*.txt >/dev/null 2>&1; then
  pass missing_made
else
  fail missing_made "$out; $(find "$work/missing" 2>&1 | tr '\n' ' ')"
fi

echo "log_link_check: $failures failure(s)"
[ "$failures" -eq 0 ]
