#!/usr/bin/env bash
# by_hand_check.sh: README's install by hand, as a newcomer runs it: its two blocks of lines (marked
# "<!-- by-hand: system -->" and "<!-- by-hand: prefix -->") run as they stand, in a bare Debian 12 root made by
# debootstrap, from a copy of the checkout's tracked files, with samples/c/sample.c as host.c. Then:
# - after the install into /usr/local, before README's `ldconfig`: `lumora-host --check` loads the installed
#   library (its RUNPATH), where the loader's cache does not know it yet;
# - after `ldconfig`: the sample built with README's `cc host.c $(pkg-config --cflags --libs lumora)` calls the
#   installed simulator and gets 0000;
# - after the install into $HOME/lumora: its lumora-host loads the library of that folder, and the sample built
#   with README's line for that folder gets 0000 (with /usr/local's library removed, so that only the folder's
#   own can serve).
# Skips (exit 77, saying why) where the machine cannot make such a root: not root, no debootstrap, no mirror.
# The build inside uses CMAKE_BUILD_PARALLEL_LEVEL (default 6) jobs; README's lines are not changed for it.
set -euo pipefail
cd "$(dirname "$0")/../.."
source tests/install/bare_root.sh
started=$SECONDS

# README's lines of one marked block.
readme_block() {
  awk -v mark="<!-- by-hand: $1 -->" '
    $0 == mark { found = 1; next }
    found && /^```sh$/ { inside = 1; next }
    inside && /^```$/ { exit }
    inside { print }' README.md
}
system_lines=$(readme_block system)
prefix_lines=$(readme_block prefix)
host_line=$(grep -m1 '^cc host.c \$(pkg-config --cflags --libs lumora)$' README.md || true)
[ "$(wc -l <<<"$system_lines")" -ge 3 ] && [ "$(wc -l <<<"$prefix_lines")" -ge 3 ] && [ -n "$host_line" ] ||
  { echo "by_hand_check: README lacks its by-hand blocks or its pkg-config line"; exit 1; }
grep -q '^ldconfig' <<<"$system_lines" || { echo "by_hand_check: README's system block runs no ldconfig"; exit 1; }

root=$(make_bare_root by_hand_check) || exit $?
trap 'remove_bare_root "$root"' EXIT
mkdir -p "$root/root/project"
git ls-files -z | xargs -0 cp --parents -t "$root/root/project"
cp samples/c/sample.c "$root/root/project/host.c"
# The system block in two parts: up to the line before ldconfig, then from ldconfig on.
sed '/^ldconfig/,$d' <<<"$system_lines" >"$root/tmp/system-install.sh"
sed -n '/^ldconfig/,$p' <<<"$system_lines" >"$root/tmp/system-ldconfig.sh"
printf '%s\n' "$host_line" >"$root/tmp/system-host.sh"
printf '%s\n' "$prefix_lines" >"$root/tmp/prefix.sh"

cat >"$root/tmp/check.sh" <<'INSIDE'
set -uo pipefail
export DEBIAN_FRONTEND=noninteractive CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-6}
failures=0
pass() { echo "ok   $1"; }
fail() { echo "FAIL $1: $2"; failures=$((failures + 1)); }
# run NAME SCRIPT: README's lines of SCRIPT, in the checkout, as root's shell runs them (stops at a failing line).
run() {
  echo "== $1:"; sed 's/^/   /' "$2"
  (cd /root/project && bash -e "$2") >"/tmp/$1.log" 2>&1 && return 0
  tail -20 "/tmp/$1.log"; fail "$1" "README's lines failed"; return 1
}
apt-get -q -o DPkg::Lock::Timeout=300 update >/tmp/apt.log 2>&1 || { tail -5 /tmp/apt.log; exit 3; }
export LUMORA_APP_ID=DEMO0000000000000000000000000001 LUMORA_APP_KEY=00112233445566778899AABBCCDDEEFF
export LUMORA_CODEPAGE=UTF-8 LUMORA_LOG_DIR=/tmp/log
# module_line PROGRAM: the module line of PROGRAM --check.
module_line() { "$1" --check 2>&1 | grep -m1 ' module: '; }
# sample_code PROGRAM: the code the C sample gets from the simulator at $url.
sample_code() { (cd /tmp && "$1" "$url" 2>&1) | sed -n 's/^code //p'; }

run system-install /tmp/system-install.sh || exit 1
line=$(module_line /usr/local/bin/lumora-host)
[[ "$line" == "ok   module: /usr/local/lib/liblumora.so.1"* ]] && pass "lumora-host before ldconfig: $line" ||
  fail "lumora-host before ldconfig" "'$line'"
/usr/local/bin/lumora-gateway --host 127.0.0.1 --port 0 >/tmp/gateway.out 2>&1 &
gateway=$!
trap 'kill $gateway 2>/dev/null || true' EXIT
for _ in $(seq 100); do grep -q '^listening on' /tmp/gateway.out && break; sleep 0.1; done
url=$(sed -n 's/^listening on //p' /tmp/gateway.out | head -n 1)
[ -n "$url" ] || { cat /tmp/gateway.out; fail gateway "the installed simulator did not start"; exit 1; }

run system-ldconfig /tmp/system-ldconfig.sh
run system-host /tmp/system-host.sh &&
  { code=$(sample_code /root/project/a.out); [ "$code" = 0000 ] && pass "host after ldconfig: $code" ||
      fail "host after ldconfig" "code '$code'"; }

# The folder of its own: /usr/local's library gone (and the cache rebuilt), so that only the folder's can serve.
rm -f /usr/local/lib/liblumora.so* && ldconfig
run prefix /tmp/prefix.sh
line=$(module_line "$HOME/lumora/bin/lumora-host")
[[ "$line" == "ok   module: $HOME/lumora/lib/liblumora.so.1"* ]] && pass "lumora-host of \$HOME/lumora: $line" ||
  fail "lumora-host of \$HOME/lumora" "'$line'"
code=$(sample_code /root/project/a.out)
[ "$code" = 0000 ] && pass "host built against \$HOME/lumora: $code" || fail "host built against \$HOME/lumora" "code '$code'"
echo "$failures failure(s)"
[ "$failures" -eq 0 ]
INSIDE
set +e
chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
  ${CMAKE_BUILD_PARALLEL_LEVEL:+CMAKE_BUILD_PARALLEL_LEVEL=$CMAKE_BUILD_PARALLEL_LEVEL} bash /tmp/check.sh
status=$?
set -e
[ "$status" -ne 3 ] || skip_bare_root by_hand_check "the bare root cannot reach the Debian archive"
[ "$status" -eq 0 ] && echo "by_hand_check: passed ($((SECONDS - started)) s)" || echo "by_hand_check: FAILED"
exit "$status"
