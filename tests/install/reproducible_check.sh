#!/usr/bin/env bash
# reproducible_check.sh [COMMIT]: builds the Debian packages of this machine's architecture and the Windows kit
# twice with scripts/package.sh, from two clones of COMMIT (default HEAD) in folders of different names and path
# lengths, one after the other with another time zone and umask, and requires byte-identical .deb files (-dbgsym
# included) and kit zip. The arm64 packages (the same recipe, cross-built) are left out to bound the time.
set -uo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
commit=$(git -C "$repo" rev-parse "${1:-HEAD}") || exit 1
work=$(mktemp -d /tmp/lumora-repro.XXXXXX)
trap 'rm -rf "$work"' EXIT
arch=$(dpkg --print-architecture)
started=$SECONDS

# build NAME TZ UMASK: a clone of the commit in $work/NAME, packaged there.
build() {
  local name=$1
  git clone --quiet --no-checkout "$repo" "$work/$name" && git -C "$work/$name" checkout --quiet "$commit" || return 1
  (cd "$work/$name" && umask "$3" && TZ=$2 bash scripts/package.sh --linux && TZ=$2 bash scripts/package.sh --windows) \
    >"$work/$name.log" 2>&1 || { tail -n 30 "$work/$name.log"; echo "reproducible_check: package.sh failed in $name"; return 1; }
}
build first UTC 022 || exit 1
sleep 2  # the second build's clock differs
build second-clone-elsewhere Asia/Shanghai 002 || exit 1

failures=0 compared=0
for file in "$work/first/dist/$arch"/*.deb "$work/first/dist"/lumora-*-windows.zip; do
  relative=${file#"$work/first/"}
  compared=$((compared + 1))
  if cmp -s "$file" "$work/second-clone-elsewhere/$relative"; then
    echo "ok   $relative $(sha256sum "$file" | cut -c1-16)"
  else
    echo "FAIL $relative differs between the clones (diffoscope shows where)"
    failures=$((failures + 1))
  fi
done
[ "$compared" -ge 6 ] || { echo "reproducible_check: only $compared files were made"; exit 1; }
echo "reproducible_check: $compared files, $failures differing, commit ${commit:0:12} ($((SECONDS - started)) s)"
[ "$failures" -eq 0 ]
