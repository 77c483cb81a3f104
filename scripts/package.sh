#!/usr/bin/env bash
# package.sh [--linux | --arm64 | --windows]: writes to dist/ the Debian packages liblumora1, liblumora-dev and
# lumora-tools with their -dbgsym packages, built from debian/ by dpkg-buildpackage (debhelper's CMake build
# system), for the machine's architecture in dist/ARCH/ and for arm64 (cross-built: -a arm64, with the :arm64
# build dependencies of cmake/arm64-deps.sh) in dist/arm64/; the source package in dist/source/; and the Windows
# kit lumora-VERSION-windows.zip (x86/ and x64/, each DLL with its PDB; signed when LUMORA_SIGN_CERT and
# LUMORA_SIGN_KEY are set, scripts/sign-windows.sh). Default: all three.
#
# Reproducible: the packages are built from a copy of the tracked files in a fresh folder, with SOURCE_DATE_EPOCH
# the commit's time and Debian's default build flags (which map the build folder away, -ffile-prefix-map); the
# kit's files get that time and are zipped in sorted order without extra attributes. Two clones of one commit
# give byte-identical .deb files and kit (tests/install/reproducible_check.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-all}
jobs=$(nproc)
version=$(sed -n 's/^#define LUMORA_VERSION "\(.*\)"$/\1/p' include/lumora.h)
[ -n "$version" ] || { echo "package.sh: no LUMORA_VERSION in include/lumora.h" >&2; exit 1; }
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || dpkg-parsechangelog -STimestamp)
fi
export SOURCE_DATE_EPOCH
[ "$(id -u)" -ne 0 ] || bash scripts/install-deps.sh build-essential dpkg-dev debhelper zip >/dev/null
mkdir -p dist
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
native=$(dpkg --print-architecture)

# copy_sources FOLDER: the tracked files as they are in the working tree (no build folder, dist/ or .git).
copy_sources() {
  mkdir -p "$1"
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z | tar --null -T - -cf - | tar -C "$1" -xf -
  else
    tar --exclude='./build*' --exclude=./dist --exclude=./.git -cf - . | tar -C "$1" -xf -
  fi
}

# --- Debian packages ------------------------------------------------------------------------------------------
# package_debian ARCH: the three packages and their -dbgsym packages of ARCH in dist/ARCH/ (and, for the
# machine's own architecture, the source package in dist/source/).
package_debian() {
  local arch=$1 tree="$work/$1/lumora-$version" options=(-b -us -uc)
  [ "$arch" = "$native" ] || options+=(-a "$arch")
  echo "== Debian packages for $arch (dpkg-buildpackage ${options[*]})"
  copy_sources "$tree"
  rm -rf "dist/$arch"
  rm -f dist/*.deb  # the packages of an older layout, which README's install line would not pick
  mkdir -p "dist/$arch"
  if [ "$arch" = "$native" ]; then
    # The source package, from the copy before anything is built in it.
    (cd "$work/$arch" && dpkg-source -b "lumora-$version" >"$work/$arch/source.log" 2>&1) ||
      { cat "$work/$arch/source.log"; echo "package.sh: dpkg-source failed"; exit 1; }
    rm -rf dist/source
    mkdir -p dist/source
    mv "$work/$arch"/lumora_"$version".* dist/source/
  fi
  # The build needs no network: where the machine allows it, it runs without one.
  local offline=()
  unshare --net true 2>/dev/null && offline=(unshare --net)
  (cd "$tree" && DEB_BUILD_OPTIONS="nocheck parallel=$jobs" "${offline[@]}" dpkg-buildpackage "${options[@]}") \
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

# The kit holds both DLLs. It is built from fixed folders, one build at a time (a lock): the tree is linked at
# $kit_source and built under $kit_builds, so that the DLLs and PDBs are the same bytes from any checkout (clang
# 14 records each compiler command line, with its paths, in the debug information).
kit_source=/tmp/lumora-kit-source-$(id -u)
kit_builds=/tmp/lumora-kit-build-$(id -u)

# build_windows ARCH TOOLCHAIN: one architecture's build, from scratch, and its folder of the kit.
build_windows() {
  local arch=$1 toolchain=$2 build=$kit_builds/$1 to=$kit/$1
  rm -rf "$build"
  cmake -S "$kit_source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$kit_source/cmake/$toolchain" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMORA_BUILD_TESTS=OFF >"$work/configure-$arch.log" 2>&1 ||
    { cat "$work/configure-$arch.log"; exit 1; }
  cmake --build "$build" -j"$jobs" >"$work/build-$arch.log" 2>&1 || { tail -n 40 "$work/build-$arch.log"; exit 1; }
  mkdir -p "$to/bin"
  cp "$build/Lumora.dll" "$build/Lumora.pdb" "$build/Lumora.lib" "$build/libLumora.dll.a" "$to/"
  cp "$build/lumora-host.exe" "$to/bin/"
  # The module reads its skin beside itself: each folder is what a host's folder receives.
  cp -r "$build/skin" "$to/skin"
}

package_windows() {
  echo "== Windows kit (x86 and x64, built in $kit_builds)"
  bash cmake/build-win-deps.sh --target i686-w64-mingw32 >/dev/null
  bash cmake/build-win-deps.sh --target x86_64-w64-mingw32 >/dev/null
  local name=lumora-$version-windows kit
  kit=$work/$name
  rm -f dist/lumora-*-win32.zip dist/Lumora.dll.debug   # the kit of an older layout
  mkdir -p "$kit/include" "$kit/samples" "$(dirname "$kit_source")"
  (
    flock 9
    rm -rf "$kit_source" && ln -s "$PWD" "$kit_source"
    build_windows x86 toolchain-mingw32.cmake
    build_windows x64 toolchain-mingw64.cmake
  ) 9>"$kit_source.lock"
  bash scripts/sign-windows.sh "$kit/x86/Lumora.dll" "$kit/x64/Lumora.dll"
  cp include/lumora.h "$kit/include/"
  cp -r samples/c samples/python samples/csharp samples/java samples/delphi "$kit/samples/"
  cp CHANGELOG.md "$kit/"
  local text
  for text in LICENSE THIRD-PARTY-NOTICES.txt; do sed 's/$/\r/' "$text" >"$kit/$text"; done
  sed "s/@VERSION@/$version/g; s/\$/\r/" cmake/win-kit-README.txt >"$kit/README.txt"
  zip_reproducibly "dist/$name.zip" "$name"
  echo "dist/$name.zip"
}

# The arm64 packages, cross-built from the same sources with the cross toolchain and the :arm64 build
# dependencies that cmake/arm64-deps.sh installs (as scripts/test-arm64.sh does).
package_arm64() {
  bash cmake/arm64-deps.sh >/dev/null
  package_debian arm64
}

case $what in
  all) package_debian "$native"; package_arm64; package_windows ;;
  --linux) package_debian "$native" ;;
  --arm64) package_arm64 ;;
  --windows) package_windows ;;
  *) echo "usage: bash scripts/package.sh [--linux | --arm64 | --windows]" >&2; exit 2 ;;
esac
