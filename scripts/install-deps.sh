#!/usr/bin/env bash
# install-deps.sh [PACKAGE...]: installs the Debian 12 packages the Linux build and its tests need, and
# any further packages named, as far as they are missing (idempotent).
set -euo pipefail

packages=(cmake g++ make pkg-config libjsoncpp-dev libcurl4-openssl-dev libssl-dev zlib1g-dev libcpp-httplib-dev
  libtinyxml2-dev libx11-dev libxft-dev fonts-wqy-microhei libgtest-dev libbenchmark-dev xvfb xdotool x11-utils
  openssl iproute2 ca-certificates dpkg-dev "$@")

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]} (waiting up to 5 minutes if another install holds the package lock)"
  # Waits up to 5 minutes for a package lock that another install holds.
  bash "$(dirname "$0")/apt-get-wait.sh" update -q
  bash "$(dirname "$0")/apt-get-wait.sh" install -y -q --no-install-recommends "${missing[@]}"
fi
