#!/usr/bin/env bash
# package.sh [--linux | --arm64 | --windows]: writes to dist/ the Debian packages liblumora1, liblumora-dev and
# lumora-tools with their -dbgsym packages, built from debian/ by dpkg-buildpackage (debhelper's CMake build
# system), for the machine's architecture in dist/ARCH/ and for arm64 (cross-built: -a arm64, with the :arm64
# build dependencies of cmake/arm64-deps.sh) in dist/arm64/; the source package in dist/source/; and the Windows
# kit lumora-VERSION-win32.zip with Lumora.dll's debug file beside it (Lumora.dll.debug). Default: all three.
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

package_windows() {
  echo "== Windows kit (build-kit-win)"
  bash cmake/build-win-deps.sh >/dev/null
  # The build folder's path is mapped away, so that the debug information is the same from any clone.
  local map="-ffile-prefix-map=$PWD=."
  cmake -S . -B build-kit-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLUMORA_BUILD_TESTS=OFF -DCMAKE_C_FLAGS="$map" -DCMAKE_CXX_FLAGS="$map" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; exit 1; }
  cmake --build build-kit-win -j"$jobs" >/dev/null
  local objcopy=i686-w64-mingw32-objcopy kit=$work/lumora-$version-win32
  mkdir -p "$kit/bin" "$kit/lib" "$kit/include" "$kit/samples"
  # The debug information goes into Lumora.dll.debug beside the kit; the shipped DLL names it (.gnu_debuglink).
  "$objcopy" --only-keep-debug build-kit-win/Lumora.dll dist/Lumora.dll.debug
  (cd dist && "$objcopy" --strip-all --add-gnu-debuglink=Lumora.dll.debug ../build-kit-win/Lumora.dll "$kit/Lumora.dll")
  "$objcopy" --strip-all build-kit-win/lumora-host.exe "$kit/bin/lumora-host.exe"
  cp -r build-kit-win/skin "$kit/skin"
  cp include/lumora.h "$kit/include/"
  cp build-kit-win/Lumora.lib build-kit-win/libLumora.dll.a "$kit/lib/"
  cp -r samples/c samples/python samples/csharp "$kit/samples/"
  cp CHANGELOG.md "$kit/"
  local text
  for text in LICENSE THIRD-PARTY-NOTICES.txt; do sed 's/$/\r/' "$text" >"$kit/$text"; done
  sed "s/@VERSION@/$version/g; s/\$/\r/" cmake/win-kit-README.txt >"$kit/README.txt"
  zip_reproducibly "dist/lumora-$version-win32.zip" "lumora-$version-win32"
  echo "dist/lumora-$version-win32.zip"
  echo "dist/Lumora.dll.debug"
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
