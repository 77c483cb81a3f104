#!/usr/bin/env bash
# package.sh [--linux | --arm64 | --windows]: writes to dist/ the Debian packages liblumora1, liblumora-dev and
# lumora-tools with their -dbgsym packages, built from debian/ by dpkg-buildpackage (debhelper's CMake build
# system), for the machine's architecture in dist/ARCH/ and for arm64 (cross-built: -a arm64, with the :arm64
# build dependencies of cmake/arm64-deps.sh) in dist/arm64/; the source package and its .changes in dist/source/;
# and the Windows kit lumora-VERSION-windows.zip (x86/ and x64/, each DLL and host with its PDB; signed when
# LUMORA_SIGN_CERT and LUMORA_SIGN_KEY are set, scripts/sign-windows.sh). Default: all three.
#
# Reproducible: the packages are built from a copy of the tracked files in a fresh folder (modes from git, times
# SOURCE_DATE_EPOCH), with SOURCE_DATE_EPOCH the commit's time and Debian's default build flags (which map the
# build folder away, -ffile-prefix-map); the kit's programs are built in fixed paths of a private mount
# namespace, and its files get that time and are zipped in sorted order without extra attributes. Two clones of
# one commit, built by any user from any path, give byte-identical .deb files, source package and kit
# (tests/install/reproducible_check.sh).
#
# Every folder it builds, signs or zips in is one it has just made itself (private_folder); it takes no lock and
# uses no fixed name under /tmp, which another user could have made first. (Internally, package.sh
# --windows-programs ROOT builds the kit's programs in ROOT, see package_windows.)
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-all}
# The builds' parallel jobs: the user's DEB_BUILD_OPTIONS parallel=N, else one per core. DEB_BUILD_OPTIONS keeps
# the user's words (nostrip, noopt, ...), with nocheck and parallel=N added when missing.
build_options=${DEB_BUILD_OPTIONS:-}
jobs=$(sed -n 's/.*\(^\|[ ,]\)parallel=\([0-9][0-9]*\).*/\2/p' <<<"$build_options")
if [ -z "$jobs" ]; then jobs=$(nproc); build_options+=" parallel=$jobs"; fi
[[ " ${build_options//,/ } " == *" nocheck "* ]] || build_options+=" nocheck"
build_options=${build_options# }
version=$(sed -n 's/^#define LUMORA_VERSION "\(.*\)"$/\1/p' include/lumora.h)
[ -n "$version" ] || { echo "package.sh: no LUMORA_VERSION in include/lumora.h" >&2; exit 1; }
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || dpkg-parsechangelog -STimestamp)
fi
export SOURCE_DATE_EPOCH
native=$(dpkg --print-architecture)
die() { echo "package.sh: $*" >&2; exit 1; }

# private_folder: prints the name of a new folder that only this user can enter: made by mktemp -d (a fresh
# name, mode 0700) in TMPDIR, and refused unless it is a real folder of this user with mode 0700 whose parent no
# other user can rename it in (the parent is this user's or root's, and writable by others only when sticky).
private_folder() {
  local folder owner mode parent_owner parent_mode
  folder=$(mktemp -d "${TMPDIR:-/tmp}/lumora-package.XXXXXXXX") || die "cannot make a folder in ${TMPDIR:-/tmp}"
  folder=$(realpath "$folder")
  read -r owner mode < <(stat -c '%u %a' "$folder")
  [ -d "$folder" ] && [ ! -L "$folder" ] && [ "$owner" = "$(id -u)" ] && [ "$mode" = 700 ] ||
    die "$folder is not a folder of this user with mode 0700 (owner $owner, mode $mode)"
  read -r parent_owner parent_mode < <(stat -c '%u %a' "$(dirname "$folder")")
  [ "$parent_owner" = 0 ] || [ "$parent_owner" = "$(id -u)" ] ||
    die "$(dirname "$folder") belongs to another user (uid $parent_owner): set TMPDIR to a folder of your own"
  if (( (8#$parent_mode & 8#022) != 0 && (8#$parent_mode & 8#1000) == 0 )); then
    die "$(dirname "$folder") is writable by others and not sticky: set TMPDIR to a folder of your own"
  fi
  echo "$folder"
}

# copy_sources FOLDER: the tracked files as they are in the working tree (no build folder, dist/ or .git), with
# modes and times that do not depend on the checkout or the umask: folders 0755, files 0644, or 0755 where git
# records them executable (without git: where the owner may run them), every entry dated SOURCE_DATE_EPOCH.
copy_sources() {
  mkdir -p "$1"
  local executables=$work/executables
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z | tar --null -T - -cf - | tar -C "$1" -xf -
    git ls-files -s -z | sed -z -n 's/^100755 [^\t]*\t//p' >"$executables"
  else
    tar --exclude='./build*' --exclude=./dist --exclude=./.git -cf - . | tar -C "$1" -xf -
    (cd "$1" && find . -type f -perm -u+x -print0) >"$executables"
  fi
  find "$1" -type d -exec chmod 755 {} + -o -type f -exec chmod 644 {} +
  (cd "$1" && xargs -0 -r chmod 755 <"$executables")
  find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# --- Debian packages ------------------------------------------------------------------------------------------
# package_debian ARCH: the three packages and their -dbgsym packages of ARCH in dist/ARCH/ (and, for the
# machine's own architecture, the source package in dist/source/).
package_debian() {
  local arch=$1 tree="$work/$1/lumora-$version" options=(-b -us -uc)
  [ "$arch" = "$native" ] || options+=(-a "$arch")
  echo "== Debian packages for $arch (dpkg-buildpackage ${options[*]}, DEB_BUILD_OPTIONS=$build_options)"
  copy_sources "$tree"
  rm -rf "dist/$arch"
  rm -f dist/*.deb  # the packages of an older layout, which README's install line would not pick
  mkdir -p "dist/$arch"
  if [ "$arch" = "$native" ]; then
    # The source package, from the copy before anything is built in it.
    # The source package and its .changes (no .buildinfo: that records the build's date and machine).
    (cd "$work/$arch" && dpkg-source -b "lumora-$version" &&
      cd "lumora-$version" && dpkg-genchanges -S -O"../lumora_${version}_source.changes") >"$work/$arch/source.log" 2>&1 ||
      { cat "$work/$arch/source.log"; echo "package.sh: dpkg-source failed"; exit 1; }
    rm -rf dist/source
    mkdir -p dist/source
    mv "$work/$arch"/lumora_"$version".* "$work/$arch/lumora_${version}_source.changes" dist/source/
  fi
  # The build needs no network: where the machine allows it, it runs without one.
  local offline=()
  unshare --net true 2>/dev/null && offline=(unshare --net)
  (cd "$tree" && DEB_BUILD_OPTIONS=$build_options "${offline[@]}" dpkg-buildpackage "${options[@]}") \
    >"$work/$arch/build.log" 2>&1 ||
    { tail -n 40 "$work/$arch/build.log"; echo "package.sh: dpkg-buildpackage failed"; exit 1; }
  mv "$work/$arch"/*.deb "$work/$arch"/*.buildinfo "$work/$arch"/*.changes "dist/$arch/"
  ls "dist/$arch"/*.deb
  [ "$arch" != "$native" ] || ls dist/source/*
}

# --- Windows kit ----------------------------------------------------------------------------------------------
# zip_reproducibly ZIP FOLDER: FOLDER (a folder of $work) as ZIP: every file and folder dated SOURCE_DATE_EPOCH,
# entries in sorted order, no extra attributes (owner, access times), times in UTC.
zip_reproducibly() {
  local zip=$1 folder=$2
  find "$work/$folder" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  find "$work/$folder" -type d -exec chmod 755 {} + -o -type f -exec chmod 644 {} +
  rm -f "$zip"
  (cd "$work" && find "$folder" -mindepth 1 | LC_ALL=C sort | TZ=UTC zip -q -X -@ "$OLDPWD/$zip")
}

# The kit's programs are built from a copy of the tracked files in a folder of $work, which package.sh has just
# made itself (fresh name, mode 0700, checked by private_folder): no other user can put files, links or locks
# in it, and no lock is needed for builds side by side. Where the machine allows a private mount namespace (as
# root, or through a user namespace), that folder is mounted on /tmp inside it, with the dependency prefixes
# mounted in it, so that the paths which the compiler and linker record (clang 14 writes each compiler command
# line into the debug information; lld names each archive it took members from) are the same for any user,
# checkout, dependency cache and TMPDIR, and no other process sees them. Without such a namespace the build runs
# in the folder where it is: the programs are as sound, but their PDBs name this machine's folders.
kit_root=/tmp

# build_windows ROOT ARCH TOOLCHAIN: one architecture's build, from scratch, in ROOT/ARCH, from ROOT/source with
# the static dependencies in ROOT/deps-ARCH.
build_windows() {
  local root=$1 arch=$2 toolchain=$3 build=$1/$2
  cmake -S "$root/source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/source/cmake/$toolchain" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMORA_BUILD_TESTS=OFF -DLUMORA_WIN_DEPS_PREFIX="$root/deps-$arch" \
    >"$root/configure-$arch.log" 2>&1 || { cat "$root/configure-$arch.log"; exit 1; }
  cmake --build "$build" -j"$jobs" >"$root/build-$arch.log" 2>&1 || { tail -n 40 "$root/build-$arch.log"; exit 1; }
}

# windows_programs ROOT: both architectures' builds in ROOT (run by package_windows, inside the namespace when
# there is one).
windows_programs() {
  build_windows "$1" x86 toolchain-mingw32.cmake
  build_windows "$1" x64 toolchain-mingw64.cmake
}

# kit_folder ARCH: one architecture's folder of the kit, from its build in $work/windows/ARCH.
kit_folder() {
  local build=$work/windows/$1 to=$kit/$1
  mkdir -p "$to/bin"
  cp "$build/Lumora.dll" "$build/Lumora.pdb" "$build/Lumora.lib" "$build/libLumora.dll.a" "$to/"
  cp "$build/lumora-host.exe" "$build/lumora-host.pdb" "$to/bin/"
  # The module reads its skin beside itself: each folder is what a host's folder receives.
  cp -r "$build/skin" "$to/skin"
}

package_windows() {
  bash cmake/build-win-deps.sh --target i686-w64-mingw32 >/dev/null
  bash cmake/build-win-deps.sh --target x86_64-w64-mingw32 >/dev/null
  local name=lumora-$version-windows root=$work/windows deps86 deps64 namespace=()
  deps86=$(bash cmake/build-win-deps.sh --target i686-w64-mingw32 --print-prefix)
  deps64=$(bash cmake/build-win-deps.sh --target x86_64-w64-mingw32 --print-prefix)
  kit=$work/$name
  rm -f dist/lumora-*-win32.zip dist/Lumora.dll.debug   # the kit of an older layout
  mkdir "$root" "$root/deps-x86" "$root/deps-x64"
  copy_sources "$root/source"
  if [ "$(id -u)" -eq 0 ]; then namespace=(unshare --mount --net); else namespace=(unshare --user --map-root-user --mount --net); fi
  # shellcheck disable=SC2016  # expanded by the inner shell
  local mounts='mount --bind "$2" "$1/deps-x86" && mount --bind "$3" "$1/deps-x64" && mount --rbind "$1" /tmp'
  if "${namespace[@]}" bash -c "$mounts" _ "$root" "$deps86" "$deps64" 2>/dev/null; then
    echo "== Windows kit (x86 and x64, built in a private mount namespace)"
    "${namespace[@]}" bash -c "$mounts"' && cd /tmp && shift 3 && exec env TMPDIR=/tmp "$@"' _ \
      "$root" "$deps86" "$deps64" bash "$kit_root/source/scripts/package.sh" --windows-programs "$kit_root"
  else
    echo "== Windows kit (x86 and x64, built in $root: no private mount namespace, the PDBs name its folders)"
    rmdir "$root/deps-x86" "$root/deps-x64" && ln -s "$deps86" "$root/deps-x86" && ln -s "$deps64" "$root/deps-x64"
    TMPDIR=$root bash "$root/source/scripts/package.sh" --windows-programs "$root"
  fi
  mkdir -p "$kit/include" "$kit/samples"
  kit_folder x86
  kit_folder x64
  bash scripts/sign-windows.sh "$kit/x86/Lumora.dll" "$kit/x64/Lumora.dll"
  cp include/lumora.h "$kit/include/"
  cp -r samples/c samples/python samples/csharp samples/java samples/delphi "$kit/samples/"
  cp CHANGELOG.md LICENSE THIRD-PARTY-NOTICES.txt "$kit/"
  mkdir -p "$kit/docs" && cp docs/COMPATIBILITY.md "$kit/docs/"  # CHANGELOG.md links it
  sed "s/@VERSION@/$version/g" cmake/win-kit-README.txt >"$kit/README.txt"
  # One rule for the kit's text files (all but the architectures' folders, whose skin the module reads as it is):
  # Windows line ends, CR LF, on every line.
  local text
  while IFS= read -r -d '' text; do
    if LC_ALL=C grep -Iq . "$text"; then LC_ALL=C sed -i 's/\r*$/\r/' "$text"; fi
  done < <(find "$kit" \( -path "$kit/x86" -o -path "$kit/x64" \) -prune -o -type f -print0)
  zip_reproducibly "dist/$name.zip" "$name"
  echo "dist/$name.zip"
}

# The arm64 packages, cross-built from the same sources with the cross toolchain and the :arm64 build
# dependencies that cmake/arm64-deps.sh installs (as scripts/test-arm64.sh does).
package_arm64() {
  bash cmake/arm64-deps.sh >/dev/null
  package_debian arm64
}

if [ "$what" = --windows-programs ]; then
  windows_programs "$2"
  exit 0
fi
[ "$(id -u)" -ne 0 ] || bash scripts/install-deps.sh build-essential dpkg-dev debhelper zip >/dev/null
mkdir -p dist
work=$(private_folder)
trap 'rm -rf "$work"' EXIT
case $what in
  all) package_debian "$native"; package_arm64; package_windows ;;
  --linux) package_debian "$native" ;;
  --arm64) package_arm64 ;;
  --windows) package_windows ;;
  *) echo "usage: bash scripts/package.sh [--linux | --arm64 | --windows]" >&2; exit 2 ;;
esac
