#!/usr/bin/env bash
# reproducible_check.sh [COMMIT]: builds the Debian packages of this machine's architecture, the source package
# and the Windows kit twice with scripts/package.sh, from two clones of COMMIT (default HEAD), and requires
# byte-identical .deb files (-dbgsym included), dist/source/ (.dsc, .tar.xz, _source.changes) and kit zip.
# The first build runs as this user with umask 002 and the time zone UTC. As root, the second runs as a
# throwaway unprivileged user (lumora-repro, made and removed here) from a clone at another path of another
# length, with umask 077 (so that the checkout's files are 0600 and its folders 0700), the time zone
# Asia/Shanghai, a TMPDIR and a dependency cache (a copy of the first one's prefixes) of its own; otherwise as
# this user with those settings. The kit must name none of these folders, nor the user. The arm64 packages (the
# same recipe, cross-built) are left out to bound the time.
set -uo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
commit=$(git -C "$repo" rev-parse "${1:-HEAD}") || exit 1
work=$(mktemp -d /tmp/lumora-repro.XXXXXX)
other=$(mktemp -d /var/tmp/lumora-repro-other.XXXXXX)
builder=lumora-repro made_user=0
cleanup() {
  rm -rf "$work" "$other"
  [ "$made_user" -eq 0 ] || userdel "$builder"
}
trap cleanup EXIT
arch=$(dpkg --print-architecture)
started=$SECONDS

# package.sh makes the kit's recorded paths the same for every build only inside a private mount namespace; where
# none can be made (a chroot whose / is no mount point) the two kits would name their own folders.
if [ "$(id -u)" -eq 0 ]; then namespace=(unshare --mount --propagation private); else namespace=(unshare --user --map-root-user --mount); fi
if ! "${namespace[@]}" true 2>/dev/null; then
  echo "skipped: no private mount namespace here (is / a mount point?), in which package.sh builds the kit"
  exit 77
fi

# clone FOLDER UMASK: a clone of the commit, checked out under UMASK.
clone() {
  (umask "$2" && git clone --quiet --no-checkout "$repo" "$1" && git -C "$1" checkout --quiet "$commit")
}

# package FOLDER LOG: both package.sh runs in FOLDER, with the caller's environment.
package() {
  (cd "$1" && bash scripts/package.sh --linux && bash scripts/package.sh --windows) >"$2" 2>&1 ||
    { tail -n 30 "$2"; echo "reproducible_check: package.sh failed in $1"; return 1; }
}

clone "$work/first" 002 || exit 1
(umask 002 && TZ=UTC package "$work/first" "$work/first.log") || exit 1
sleep 2  # the second build's clock differs

second=$other/a-second-clone/checked-out-elsewhere
mkdir -p -m 700 "$other/tmp" "$other/home" "$other/cache" "$(dirname "$second")"
clone "$second" 077 || exit 1
# The second dependency cache: the first build's prefixes under another folder.
for target in i686-w64-mingw32 x86_64-w64-mingw32; do
  cp -a "$(bash "$work/first/cmake/build-win-deps.sh" --target "$target" --print-prefix)" "$other/cache/" || exit 1
done
run_second=(env)
if [ "$(id -u)" -eq 0 ]; then
  if ! id -u "$builder" >/dev/null 2>&1; then
    useradd --system --no-create-home --shell /usr/sbin/nologin "$builder" || exit 1
    made_user=1
  fi
  chown -R "$builder:" "$other"
  run_second=(setpriv --reuid="$(id -u "$builder")" --regid="$(id -g "$builder")" --clear-groups --inh-caps=-all env)
  echo "second build: as $builder (uid $(id -u "$builder")) in $second"
  if ! "${run_second[@]}" true 2>/dev/null; then  # a root folder closed to other users (a private chroot)
    run_second=(env)
    chown -R "$(id -u):$(id -g)" "$other"
    echo "second build: as this user after all ($builder cannot run programs here)"
  fi
else
  echo "second build: as this user in $second (run as root to build it as another user)"
fi
(umask 077 && "${run_second[@]}" HOME="$other/home" TMPDIR="$other/tmp" LUMORA_DEPS_CACHE="$other/cache" \
  TZ=Asia/Shanghai bash -c "$(declare -f package); package '$second' '$other/second.log'") || exit 1

failures=0 compared=0
for file in "$work/first/dist/$arch"/*.deb "$work/first/dist/source"/* "$work/first/dist"/lumora-*-windows.zip; do
  relative=${file#"$work/first/"}
  compared=$((compared + 1))
  if cmp -s "$file" "$second/$relative"; then
    echo "ok   $relative $(sha256sum "$file" | cut -c1-16)"
  else
    echo "FAIL $relative differs between the builds (diffoscope shows where)"
    failures=$((failures + 1))
  fi
done
# Byte-identical could still mean the same local paths in both: no file of the kit may name the clones, the
# TMPDIRs, the dependency caches or the builders.
mkdir "$work/kit" && (cd "$work/kit" && cmake -E tar xf "$work"/first/dist/lumora-*-windows.zip)
named=""
for local_name in "$work" "$other" /var/cache/lumora-deps "${TMPDIR:-/tmp}/lumora-package." "$repo" "$builder"; do
  files=$(grep -rlaF -- "$local_name" "$work/kit" | sed "s|^$work/kit/||" | tr '\n' ' ')
  [ -z "$files" ] || named+=" '$local_name' in: $files;"
done
if [ -z "$named" ]; then
  echo "ok   the kit names no local folder or user"
else
  echo "FAIL the kit names local folders:$named"
  failures=$((failures + 1))
fi
[ "$compared" -ge 9 ] || { echo "reproducible_check: only $compared files were made"; exit 1; }
echo "reproducible_check: $compared files, $failures differing, commit ${commit:0:12} ($((SECONDS - started)) s)"
[ "$failures" -eq 0 ]
