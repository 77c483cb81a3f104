#!/usr/bin/env bash
# arm64-deps.sh: installs what the aarch64 cross build and its tests under qemu-user need, if missing (idempotent).
#
# On the build machine: the cross compilers and qemu-user-static. For the target: Debian's multiarch :arm64
# development packages (they bring the arm64 libc and the libraries the tests load). Adds the arm64 architecture to
# dpkg when it is not there. The :arm64 packages install beside the machine's own; a dry run comes first, and
# nothing is installed when apt would remove a package to do it (the machine's own builds rely on them).
set -euo pipefail

host_packages=(g++-aarch64-linux-gnu qemu-user-static)
target_packages=(libcurl4-openssl-dev libjsoncpp-dev libssl-dev zlib1g-dev libcpp-httplib-dev libtinyxml2-dev pkgconf
  libx11-dev libxft-dev libgtest-dev)
# Another install may hold the package lock for a while: wait for it.
apt_options=(-o DPkg::Lock::Timeout=300)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

missing=()
for package in "${host_packages[@]}"; do installed "$package" || missing+=("$package"); done
for package in "${target_packages[@]}"; do installed "$package:arm64" || missing+=("$package:arm64"); done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  dpkg --add-architecture arm64
fi
apt-get "${apt_options[@]}" update -q
plan=$(apt-get "${apt_options[@]}" -s install -y --no-install-recommends "${missing[@]}")
if grep -q '^Remv' <<<"$plan"; then
  echo "arm64-deps: not installing, apt would remove:"
  grep '^Remv' <<<"$plan"
  exit 1
fi
DEBIAN_FRONTEND=noninteractive apt-get "${apt_options[@]}" install -y -q --no-install-recommends "${missing[@]}"
