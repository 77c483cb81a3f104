#!/usr/bin/env bash
# package.sh [--linux | --arm64 | --windows]: writes to dist/ the Debian packages liblumora1, liblumora-dev and
# lumora-tools (a build installed under /usr, stripped, dependencies from dpkg-shlibdeps) for the machine's
# architecture and for arm64 (cross-built, cmake/toolchain-aarch64.cmake), and the Windows kit
# lumora-VERSION-windows.zip (x86/ and x64/, each DLL with its PDB; signed when LUMORA_SIGN_CERT and
# LUMORA_SIGN_KEY are set, scripts/sign-windows.sh). Default: all three.
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-all}
jobs=$(nproc)
version=$(sed -n 's/^#define LUMORA_VERSION "\(.*\)"$/\1/p' include/lumora.h)
[ -n "$version" ] || { echo "package.sh: no LUMORA_VERSION in include/lumora.h" >&2; exit 1; }
mkdir -p dist
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
arch=$(dpkg --print-architecture)  # the architecture of the Debian packages being made

# --- Debian packages ------------------------------------------------------------------------------------------
# write_control PACKAGE SECTION DEPENDS SUMMARY: the DEBIAN/control of the package staged in $work/PACKAGE.
write_control() {
  local package=$1 section=$2 depends=$3 summary=$4 root=$work/$1
  mkdir -p "$root/DEBIAN"
  (cd "$root" && find . -type f ! -path './DEBIAN/*' -printf '%P\0' | sort -z | xargs -0 -r md5sum) >"$root/DEBIAN/md5sums"
  cat >"$root/DEBIAN/control" <<CONTROL
Package: $package
Source: lumora
Version: $version-1
Architecture: $arch
Maintainer: Lumora developers <lumora@localhost>
Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)
Depends: $depends
$([ "$package" = liblumora1 ] && echo "Recommends: ca-certificates")
Section: $section
Priority: optional
$([[ "$package" == lib* ]] && echo "Multi-Arch: same")
Description: $summary
 Lumora is the client module that a hospital or pharmacy information system
 loads to query a patient's electronic insurance voucher at a central gateway.
CONTROL
  sed -i '/^$/d' "$root/DEBIAN/control"  # the optional fields a package lacks
  dpkg-deb --root-owner-group -Zxz --build "$root" "dist/${package}_${version}-1_$arch.deb" >/dev/null
  echo "dist/${package}_${version}-1_$arch.deb"
}

# The shared libraries the ELF files given need, as dpkg-shlibdeps finds them in the installed packages.
shlib_depends() {
  mkdir -p "$work/shlibdeps/debian"
  printf 'Source: lumora\n\nPackage: lumora\nArchitecture: any\n' >"$work/shlibdeps/debian/control"
  (cd "$work/shlibdeps" && DEB_HOST_ARCH=$arch dpkg-shlibdeps -O "${@/#/-e}" 2>/dev/null) |
    sed -n 's/^shlibs:Depends=//p'
}

# package_linux BUILD_FOLDER [CMAKE OPTIONS...]: the three packages of one architecture ($arch).
package_linux() {
  local build=$1; shift
  [ "$(id -u)" -ne 0 ] || bash scripts/install-deps.sh dpkg-dev >/dev/null
  echo "== Debian packages for $arch ($build, installed under /usr)"
  rm -rf "$work"/liblumora1 "$work"/liblumora-dev "$work"/lumora-tools "$work"/shlibdeps
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr -DLUMORA_BUILD_TESTS=OFF \
    -DLUMORA_BUILD_BENCH=OFF "$@" >/dev/null
  cmake --build "$build" -j"$jobs" >/dev/null
  local component package
  for component in runtime:liblumora1 dev:liblumora-dev tools:lumora-tools; do
    package=${component#*:}
    DESTDIR="$work/$package" cmake --install "$build" --component "${component%%:*}" --strip >/dev/null
    mkdir -p "$work/$package/usr/share/doc/$package"
    cp CHANGELOG.md "$work/$package/usr/share/doc/$package/"
  done
  local library
  library=$(find "$work/liblumora1" -name 'liblumora.so.1.*' -type f)
  # liblumora1 tells dpkg-shlibdeps which package gives liblumora.so.1, and runs ldconfig when installed.
  echo "liblumora 1 liblumora1 (>= $version)" >"$work/liblumora1.shlibs"
  mkdir -p "$work/liblumora1/DEBIAN"
  cp "$work/liblumora1.shlibs" "$work/liblumora1/DEBIAN/shlibs"
  echo "activate-noawait ldconfig" >"$work/liblumora1/DEBIAN/triggers"
  write_control liblumora1 libs "$(shlib_depends "$library")" "voucher-query client module (shared library)"
  write_control liblumora-dev libdevel "liblumora1 (= $version-1)" \
    "voucher-query client module (header, pkg-config and CMake files)"
  # lumora-host loads liblumora.so.1 at run time: that dependency is named, the rest come from the links.
  write_control lumora-tools utils "liblumora1 (= $version-1), $(shlib_depends "$work"/lumora-tools/usr/bin/*)" \
    "voucher-query client module (command-line host and gateway simulator)"
}

# --- Windows kit ----------------------------------------------------------------------------------------------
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
  mkdir -p "$kit/include" "$kit/samples" "$(dirname "$kit_source")"
  (
    flock 9
    ln -sfn "$PWD" "$kit_source"
    build_windows x86 toolchain-mingw32.cmake
    build_windows x64 toolchain-mingw64.cmake
  ) 9>"$kit_source.lock"
  bash scripts/sign-windows.sh "$kit/x86/Lumora.dll" "$kit/x64/Lumora.dll"
  cp include/lumora.h "$kit/include/"
  cp -r samples/c samples/python samples/csharp "$kit/samples/"
  cp CHANGELOG.md "$kit/"
  local notice
  for notice in LICENSE THIRD-PARTY-NOTICES.txt; do [ ! -f "$notice" ] || cp "$notice" "$kit/"; done
  sed "s/@VERSION@/$version/g; s/\$/\r/" cmake/win-kit-README.txt >"$kit/README.txt"
  rm -f "dist/$name.zip"
  (cd "$work" && cmake -E tar cf "$OLDPWD/dist/$name.zip" --format=zip "$name")
  echo "dist/$name.zip"
}

# The arm64 packages, cross-built from the same sources (the cross toolchain and the :arm64 libraries are
# installed by cmake/arm64-deps.sh, as scripts/test-arm64.sh does).
package_arm64() {
  bash cmake/arm64-deps.sh >/dev/null
  arch=arm64
  # CMake gives a cross build no multiarch folder of its own; the packages are Multi-Arch: same, so the
  # library goes where Debian's arm64 libraries are.
  package_linux build-pkg-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64.cmake \
    -DCMAKE_INSTALL_LIBDIR=lib/aarch64-linux-gnu
  arch=$(dpkg --print-architecture)
}

case $what in
  all) package_linux build-pkg; package_arm64; package_windows ;;
  --linux) package_linux build-pkg ;;
  --arm64) package_arm64 ;;
  --windows) package_windows ;;
  *) echo "usage: bash scripts/package.sh [--linux | --arm64 | --windows]" >&2; exit 2 ;;
esac
