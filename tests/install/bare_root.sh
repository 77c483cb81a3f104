# bare_root.sh: sourced by the install tests that need a bare Debian 12 root (debootstrap minbase, nothing of
# this machine's installs), made in a fresh private folder and removed afterwards.
#   root=$(make_bare_root NAME)   a root with /proc, /dev and resolv.conf; exits 77 (NAME: skipped: why) where the
#                                 machine cannot make one: not root, no debootstrap, no Debian mirror
#   remove_bare_root ROOT         unmounts and removes it (never through a mount that is still there)
#   skip_bare_root NAME WHY       says why and exits 77
# The base is cached in $LUMORA_BARE_ROOT_CACHE (default /var/cache/lumora-deps/bare-bookworm.tar), the same base
# the package test uses.

skip_bare_root() {
  echo "$1: skipped: $2" >&2
  exit 77
}

make_bare_root() {
  local name=$1 mirror cache root
  [ "$(id -u)" -eq 0 ] || skip_bare_root "$name" "making a bare root needs root (debootstrap, chroot)"
  command -v debootstrap >/dev/null || bash scripts/install-deps.sh debootstrap >/dev/null 2>&1 ||
    skip_bare_root "$name" "debootstrap cannot be installed"
  mirror=$(awk '/^URIs:/{print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
  mirror=${mirror:-http://deb.debian.org/debian}
  cache=${LUMORA_BARE_ROOT_CACHE:-/var/cache/lumora-deps/bare-bookworm.tar}
  root=$(mktemp -d /tmp/lumora-bare-root.XXXXXX)
  if [ -f "$cache" ]; then
    tar -C "$root" -xf "$cache"
  else
    echo "$name: making a bare Debian 12 root from $mirror (cached for later runs in $cache)" >&2
    if ! debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1; then
      tail -5 "$root.debootstrap.log" >&2
      rm -rf "$root" "$root.debootstrap.log"
      skip_bare_root "$name" "debootstrap could not make a root from $mirror"
    fi
    rm -f "$root.debootstrap.log"
    mkdir -p "$(dirname "$cache")"
    local part
    part=$(mktemp "$cache.XXXXXX")
    tar -C "$root" -cf "$part" . && mv "$part" "$cache"
  fi
  mount -t proc proc "$root/proc"
  mount --rbind /dev "$root/dev"
  cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
  echo "$root"
}

remove_bare_root() {
  local root=$1 m
  for m in dev proc; do umount -lR "$root/$m" 2>/dev/null || umount -l "$root/$m" 2>/dev/null || true; done
  grep -q " $root/" /proc/self/mounts || rm -rf "$root"
}
