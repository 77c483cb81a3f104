#!/usr/bin/env bash
# package_check.sh [DIST]: installs the three Debian packages of DIST/ARCH (default dist/, as scripts/package.sh
# leaves it; ARCH this machine's) into a bare Debian 12 root made by debootstrap with README's own two
# `apt-get install -y` lines (the packages, then what the pkg-config build needs), run as they stand there from a
# folder that holds dist/; then, inside that root, builds samples/c/sample.c with `pkg-config --cflags --libs
# lumora`, runs it against the packaged gateway simulator on 127.0.0.1 and runs `lumora-host --check` against it.
# Skips (exit 77, saying why) where the machine cannot make such a root: not root, no debootstrap, no Debian
# mirror reachable.
# The bare base is cached in $LUMORA_BARE_ROOT_CACHE (default /var/cache/lumora-deps/bare-bookworm.tar).
set -euo pipefail
cd "$(dirname "$0")/../.."
dist=$(realpath "${1:-dist}")
skip() { echo "package_check: skipped: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "making a bare root needs root (debootstrap, chroot)"
arch=$(dpkg --print-architecture)  # the packages of this machine's architecture (package.sh also makes arm64)
ls "$dist/$arch"/liblumora1_*.deb "$dist/$arch"/liblumora-dev_*.deb "$dist/$arch"/lumora-tools_*.deb >/dev/null 2>&1 ||
  { echo "package_check: no packages in $dist/$arch (bash scripts/package.sh --linux)"; exit 1; }
# README's lines, exactly: the packages' install, then the build packages of its pkg-config example.
install_lines=$(grep -m1 '^apt-get install -y \./dist/' README.md; grep -m1 '^apt-get install -y --no-install-recommends gcc' README.md)
[ "$(wc -l <<<"$install_lines")" -eq 2 ] || { echo "package_check: README lacks its two apt-get install -y lines"; exit 1; }
command -v debootstrap >/dev/null || bash scripts/install-deps.sh debootstrap >/dev/null 2>&1 ||
  skip "debootstrap cannot be installed"
mirror=$(awk '/^URIs:/{print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
mirror=${mirror:-http://deb.debian.org/debian}
cache=${LUMORA_BARE_ROOT_CACHE:-/var/cache/lumora-deps/bare-bookworm.tar}
started=$SECONDS

root=$(mktemp -d /tmp/lumora-bare-root.XXXXXX)
cleanup() {
  local m
  for m in dev proc; do umount -l "$root/$m" 2>/dev/null || true; done
  grep -q " $root/" /proc/self/mounts || rm -rf "$root"
}
trap cleanup EXIT
if [ -f "$cache" ]; then
  tar -C "$root" -xf "$cache"
else
  echo "package_check: making a bare Debian 12 root from $mirror (cached for later runs in $cache)"
  debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
    { tail -5 "$root.debootstrap.log"; rm -f "$root.debootstrap.log"; skip "debootstrap could not make a root from $mirror"; }
  rm -f "$root.debootstrap.log"
  mkdir -p "$(dirname "$cache")"
  tar -C "$root" -cf "$cache.part" . && mv "$cache.part" "$cache"
fi
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
mkdir -p "$root/tmp/checkout/dist/$arch" "$root/tmp/sample"
cp "$dist/$arch"/*.deb "$root/tmp/checkout/dist/$arch/"
printf '%s\n' "$install_lines" >"$root/tmp/readme-install.sh"
cp samples/c/sample.c "$root/tmp/sample/"

# Inside the root: the packages and a C compiler from the archive, then the sample built as an integrator does.
cat >"$root/tmp/check.sh" <<'INSIDE'
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get -q -o DPkg::Lock::Timeout=300 update >/tmp/apt.log 2>&1 || { tail -5 /tmp/apt.log; exit 3; }
cat /tmp/readme-install.sh
(cd /tmp/checkout && sh -e /tmp/readme-install.sh) >>/tmp/apt.log 2>&1 || { tail -20 /tmp/apt.log; exit 1; }
dpkg-query -W -f='installed ${Package} ${Version}\n' liblumora1 liblumora-dev lumora-tools
man -w lumora-host lumora-gateway 2>/dev/null || ls /usr/share/man/man1/lumora-host.1.gz /usr/share/man/man1/lumora-gateway.1.gz
ls /usr/share/doc/liblumora1/copyright /usr/share/doc/liblumora1/THIRD-PARTY-NOTICES.txt.gz
echo "pkg-config --cflags --libs lumora: $(pkg-config --cflags --libs lumora)"
cd /tmp/sample
cc -Wall -Werror -o sample sample.c $(pkg-config --cflags --libs lumora)
lumora-gateway --host 127.0.0.1 --port 0 >/tmp/gateway.out 2>&1 &
gateway=$!
trap 'kill $gateway 2>/dev/null || true' EXIT
for _ in $(seq 100); do grep -q '^listening on' /tmp/gateway.out && break; sleep 0.1; done
url=$(sed -n 's/^listening on //p' /tmp/gateway.out | head -n 1)
export LUMORA_APP_ID=DEMO0000000000000000000000000001 LUMORA_APP_KEY=00112233445566778899AABBCCDDEEFF
export LUMORA_CODEPAGE=UTF-8 LUMORA_LOG_DIR=/tmp/sample
./sample "$url" | head -n 2
# A bare root has no display: a warning only (the sample sets data.QrMode); the installed skin is found from the
# installed library.
lumora-host --check "$url" >/tmp/check.out 2>&1 && status=0 || status=$?
failed=$(sed -n 's/^FAIL \([^:]*\):.*/\1/p' /tmp/check.out | tr '\n' ' ')
if [ "$status" -ne 0 ] || [ -n "$failed" ] || ! grep -q '^warn display: ' /tmp/check.out ||
   ! grep -q '^ok   skin: /usr/lib/.*/share/lumora/skin/UISkinLumoraQR.xml$' /tmp/check.out; then
  cat /tmp/check.out
  echo "lumora-host --check: not as expected (exit $status, failed: $failed)"
  exit 1
fi
echo "lumora-host --check: every check holds, the display (none here) a warning; skin $(sed -n 's/^ok   skin: //p' /tmp/check.out)"
INSIDE
set +e
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root bash /tmp/check.sh
status=$?
set -e
[ "$status" -ne 3 ] || skip "the bare root cannot reach the Debian archive at $mirror"
[ "$status" -eq 0 ] && echo "package_check: passed ($((SECONDS - started)) s)" || echo "package_check: FAILED"
exit "$status"
