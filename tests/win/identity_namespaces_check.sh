#!/usr/bin/env bash
# identity_namespaces_check.sh: the Windows kept identity is never stale. In a network namespace of its own, with
# a wineserver started inside it, the script changes the network step by step (a link down and up, the carrier
# lost and back, addresses added and removed, a second adapter, adapters removed) and after each change asks
# tests/win/identity_calls.cpp for calls, each comparing the kept identity with a fresh look-up made right after.
#
# Usage: bash tests/win/identity_namespaces_check.sh PATH/identity_calls.exe   (root: network namespaces; exits
#        77 without root or ip(8)). The Wine prefix is "<the shared prefix of the program's architecture>-netns"
#        (cmake/wine-env.sh), made on first use: its wineserver must run inside the namespace, where it watches
#        addresses for SIO_ADDRESS_LIST_CHANGE and where its network driver reads the interfaces and routes.
#
# Under Wine no call sees a MAC changed on an existing adapter until the wineserver restarts (Wine's network
# driver reads an interface's physical address once): the step that changes one shows the kept and the fresh
# identity agreeing on the old MAC, which is what both can see; on Windows, where GetIfTable reports the new
# address, the network watch compares it.
set -euo pipefail
shopt -s extglob
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")/../.." && pwd)

if [ "$(id -u)" -ne 0 ]; then
  echo "identity_namespaces_check: SKIP: network namespaces need root"
  exit 77
fi
if ! command -v ip >/dev/null || ! command -v wine >/dev/null; then
  echo "identity_namespaces_check: SKIP: ip(8) or wine is missing"
  exit 77
fi

# shellcheck source=../../cmake/wine-env.sh
. "$here/cmake/wine-env.sh"
export LUMORA_WINE_ARCH
LUMORA_WINE_ARCH=$(wine_arch_of "$program")
prefix="$(wine_shared_prefix "$LUMORA_WINE_ARCH")-netns"
work=$(mktemp -d)
ns=lumid$$a peer=lumid$$b
calls_pid='' calls_in=''

# The calls' program ends at the end of its input (given 10 s; then it is killed), then the wineserver.
cleanup() {
  set +e
  [ -n "$calls_in" ] && exec {calls_in}>&-
  if [ -n "$calls_pid" ]; then
    for ((i = 0; i < 100; ++i)); do kill -0 "$calls_pid" 2>/dev/null || break; sleep 0.1; done
    kill "$calls_pid" 2>/dev/null
    wait "$calls_pid" 2>/dev/null
  fi
  (wine_use "$prefix" && wineserver -k) 2>/dev/null
  ip netns del "$ns" 2>/dev/null
  ip netns del "$peer" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Names are resolved only on loopback inside the namespace (nothing listens there): a name that Wine hands to the
# system's resolver fails at once instead of asking a server off the machine.
printf 'nameserver 127.0.0.1\n' >"$work/resolv.conf"
printf '127.0.0.1 localhost\n' >"$work/hosts"

# Runs a command inside the namespace, with the resolver files above.
# shellcheck disable=SC2016  # expanded by the inner shell
in_ns() {
  ip netns exec "$ns" sh -c 'mount --bind "$0/resolv.conf" /etc/resolv.conf && mount --bind "$0/hosts" /etc/hosts &&
    exec "$@"' "$work" "$@"
}

if ! ip netns add "$ns" || ! ip netns add "$peer"; then
  echo "identity_namespaces_check: SKIP: network namespaces cannot be made here"
  exit 77
fi
# ip netns exec makes the root's mounts its namespace's slaves: in a chroot whose / is no mount point it cannot.
if ! ip netns exec "$ns" true 2>/dev/null; then
  echo "identity_namespaces_check: SKIP: ip netns exec cannot enter a namespace here (is / a mount point?)"
  exit 77
fi
ip -n "$ns" link set lo up
ip -n "$peer" link set lo up
ip -n "$ns" link add vA address 02:00:5e:10:00:02 type veth peer name vB netns "$peer"
ip -n "$peer" addr add 10.77.0.1/24 dev vB
ip -n "$peer" link set vB up
ip -n "$ns" addr add 10.77.0.2/24 dev vA
ip -n "$ns" link set vA up

# One run at a time uses the prefix (another would end this run's wineserver); a wineserver left by an earlier
# run (perhaps in a namespace gone since) is ended first.
mkdir -p "$prefix"
exec {lock}>"$prefix/.identity-namespaces.lock"
flock "$lock"
(wine_use "$prefix" && wineserver -k) 2>/dev/null || true
# shellcheck disable=SC2016  # expanded by the inner shell
in_ns bash -c '. "$1" && wine_start "$2"' _ "$here/cmake/wine-env.sh" "$prefix" ||
  { echo "identity_namespaces_check: the Wine prefix $prefix does not start"; exit 1; }

coproc CALLS { exec {lock}>&-; in_ns env LC_ALL=zh_CN.UTF-8 wine "$program" 2>"$work/stderr"; }
# shellcheck disable=SC2153  # set by coproc
calls_pid=$CALLS_PID calls_in=${CALLS[1]}

stale=0 total=0 last_fresh=
# Asks for COUNT calls labelled LABEL; every kept identity must be the fresh one.
ask() {
  local count=$1 label=$2 line kept fresh
  echo "$count $label" >&"$calls_in"
  for ((i = 0; i < count; ++i)); do
    if ! IFS= read -r -t 60 line <&"${CALLS[0]}"; then
      echo "identity_namespaces_check: no answer for $label"; cat "$work/stderr"; exit 1
    fi
    line=${line%$'\r'}  # the C runtime's text mode
    kept=${line#*|kept }; kept=${kept%%|fresh *}
    fresh=${line##*|fresh }
    total=$((total + 1))
    last_fresh=$fresh
    if [ "$kept" != "$fresh" ]; then
      stale=$((stale + 1))
      echo "STALE $label: kept $kept | fresh $fresh"
    else
      echo "$label: $fresh"
    fi
  done
}

# Runs a change, then three calls right after it; the fresh IPv4 address and MAC of the last call must match the
# pattern (an extended glob; the host name aside), so that the step is seen to change what a look-up gives.
step() {
  local label=$1 want=$2
  shift 2
  "$@"
  ask 3 "$label"
  local ip_mac=${last_fresh#* }
  # shellcheck disable=SC2053  # a pattern
  if [[ $ip_mac != $want ]]; then
    echo "identity_namespaces_check: after '$label' a fresh look-up gives '$ip_mac', not '$want'"
    failed_steps=$((failed_steps + 1))
  fi
}
failed_steps=0
nothing() { :; }

# The first adapter's address and MAC, and the second's address.
first="10.77.0.2 02005e100002" second="10.78.0.2 02005e100002"
step start "$first" nothing
for round in 1 2 3; do
  step "link-down-$round" "!(10.77.0.2 *)" ip -n "$ns" link set vA down
  step "link-up-$round" "$first" ip -n "$ns" link set vA up
done
# Under Wine a lost carrier changes nothing a look-up gives (the routes stay); Windows takes the addresses away.
step carrier-lost "*" ip -n "$peer" link set vB down
step carrier-back "$first" ip -n "$peer" link set vB up
for round in 1 2 3; do
  step "address-added-$round" "$first" ip -n "$ns" addr add 10.77.1.2/24 dev vA
  step "address-removed-$round" "10.77.1.2 02005e100002" ip -n "$ns" addr del 10.77.0.2/24 dev vA
  step "address-back-$round" "@(10.77.0.2|10.77.1.2) 02005e100002" ip -n "$ns" addr add 10.77.0.2/24 dev vA
  step "address-gone-$round" "$first" ip -n "$ns" addr del 10.77.1.2/24 dev vA
done
# A second adapter: made with its link down, given an address, its peer and its link brought up (its routes
# then place its address first), a gateway on the first adapter (the first first again) and gone; its MAC
# changed; taken down and up; removed. Then the first adapter removed.
step second-adapter "$first" ip -n "$ns" link add vA2 address 02:00:5e:10:00:12 type veth peer name vB2 netns "$peer"
step second-address "$first" ip -n "$ns" addr add 10.78.0.2/24 dev vA2
step second-peer-up "$first" ip -n "$peer" link set vB2 up
step second-up "$second" ip -n "$ns" link set vA2 up
step gateway-on-first "10.77.0.2 02005e100002" ip -n "$ns" route add default via 10.77.0.1 dev vA
step gateway-gone "$second" ip -n "$ns" route del default
step gateway-on-second "$second" ip -n "$ns" route add default via 10.78.0.1 dev vA2
step gateway-moved "$first" ip -n "$ns" route replace default via 10.77.0.1 dev vA
step gateway-removed "$second" ip -n "$ns" route del default
# Wine's network driver read the adapter's physical address when it first saw it: no call sees the new one.
step second-mac "$second" ip -n "$ns" link set vA2 address 02:00:5e:10:00:22
for round in 1 2; do
  step "second-down-$round" "$first" ip -n "$ns" link set vA2 down
  step "second-up-again-$round" "$second" ip -n "$ns" link set vA2 up
done
step second-removed "$first" ip -n "$ns" link del vA2
step first-removed "!(10.77.*)" ip -n "$ns" link del vA
ask 3 end

echo "identity_namespaces_check: $stale of $total calls stale, $failed_steps steps without their change"
[ "$stale" -eq 0 ] && [ "$failed_steps" -eq 0 ]
