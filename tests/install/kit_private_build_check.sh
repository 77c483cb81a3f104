#!/usr/bin/env bash
# kit_private_build_check.sh: scripts/package.sh --windows run by root on a machine where another local user
# got there first. In a private mount namespace whose /tmp is a fresh shared folder (mode 1777, so the planted
# names never reach the machine's own /tmp), a throwaway unprivileged user (lumora-intruder, made and removed
# here) plants, before the build: the fixed build folders an older package.sh used, with its own Lumora.dll in
# x86/ and x64/ (mode 777); a lock that it holds; links at lock and folder names pointing at a file of root's;
# and, during the build, keeps re-making x86/ and x64/ with its DLL in every folder under /tmp it can write to.
# package.sh must finish (it takes no lock another user can hold), its kit must hold none of the planted bytes,
# root's file must be intact, and the intruder must have written only into folders of its own. Then package.sh
# must refuse TMPDIRs in which another user could swap its folder. Root only (exit 77 otherwise).
set -uo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
[ "$(id -u)" -eq 0 ] || { echo "skipped: needs root (a second user and a mount namespace)"; exit 77; }
intruder=lumora-intruder

if [ "${LUMORA_KIT_CHECK_INSIDE:-}" != 1 ]; then
  made_user=0
  if ! id -u "$intruder" >/dev/null 2>&1; then
    useradd --system --no-create-home --shell /usr/sbin/nologin "$intruder" || exit 1
    made_user=1
  fi
  # A private mount namespace cannot be made in a chroot whose / is no mount point (its propagation cannot change).
  if ! unshare --mount --propagation private true 2>/dev/null; then
    echo "skipped: no private mount namespace here (is / a mount point?)"
    exit 77
  fi
  outer=$(mktemp -d /var/tmp/lumora-kit-check.XXXXXX)   # 0700: the namespace's /tmp is reached only from inside
  mkdir -m 1777 "$outer/tmp"
  # The builder's checkout (and this script) copied into root's 0700 folder first: the checkout may itself lie
  # under /tmp, which the namespace replaces.
  mkdir "$outer/checkout"
  git -C "$repo" ls-files -z | (cd "$repo" && tar --null -T - -cf -) | tar -C "$outer/checkout" -xf -
  git -C "$repo" log -1 --format=%ct >"$outer/commit-time"
  status=0
  LUMORA_KIT_CHECK_INSIDE=1 LUMORA_KIT_CHECK_OUTER=$outer unshare --mount --propagation private \
    bash -c 'mount --bind "$1/tmp" /tmp && exec bash "$2"' _ "$outer" \
    "$outer/checkout/tests/install/kit_private_build_check.sh" || status=$?
  rm -rf "$outer"
  [ "$made_user" -eq 0 ] || userdel "$intruder"
  exit "$status"
fi

# --- Inside the namespace ---------------------------------------------------------------------------------
outer=$LUMORA_KIT_CHECK_OUTER
uid=$(id -u "$intruder") gid=$(id -g "$intruder")
as_intruder=(setpriv --reuid="$uid" --regid="$gid" --clear-groups --inh-caps=-all)   # a simple command: $! is its id
failures=0
pass() { echo "ok   $1"; }
fail() { echo "FAIL $1: $2"; failures=$((failures + 1)); }
marker=PLANTED-BY-ANOTHER-USER

# A file of root's that a followed link would truncate, in root's 0700 folder beside the builder's checkout.
echo "root's own data" >"$outer/canary"
canary_sum=$(sha256sum <"$outer/canary")

# What the other user prepares: the fixed names of an older package.sh (for root, uid 0) with its DLLs, a lock
# it holds, and links to root's file where a lock or folder could be opened.
"${as_intruder[@]}" bash -c '
  set -e
  for folder in /tmp/lumora-kit-build-0/x86 /tmp/lumora-kit-build-0/x64 /tmp/planted-source/x86; do
    mkdir -p -m 777 "$folder"
    printf "MZ%s" "$2" >"$folder/Lumora.dll"
  done
  chmod 777 /tmp/lumora-kit-build-0
  ln -s /tmp/planted-source /tmp/lumora-kit-source-0
  for link in /tmp/lumora-kit-build-0.lock /tmp/lumora-package.lock /tmp/lumora-package.XXXXXXXX; do
    ln -s "$1" "$link"
  done
  touch /tmp/lumora-kit-source-0.lock' _ "$outer/canary" "$marker" ||
  { echo "the intruder could not prepare /tmp"; exit 1; }
"${as_intruder[@]}" bash -c 'exec 9>>/tmp/lumora-kit-source-0.lock && flock 9 && exec sleep 3600' &
holder=$!
# During the build: every folder under /tmp not its own that the intruder can write to (/tmp itself, and any
# that package.sh left open) gets x86/ and x64/ with its DLL.
"${as_intruder[@]}" bash -c '
  end=$((SECONDS + 900))
  while [ $SECONDS -lt $end ]; do
    while read -r folder; do
      for arch in x86 x64; do
        mkdir -p -m 777 "$folder/$arch" 2>/dev/null && printf "MZ%s" "$1" >"$folder/$arch/Lumora.dll" 2>/dev/null &&
          echo "$(stat -c %U "$folder") $folder"
      done
    done < <(find /tmp -maxdepth 4 -type d -writable ! -user "$2" 2>/dev/null)
    sleep 0.2
  done' _ "$marker" "$intruder" >"$outer/racer.log" 2>/dev/null &
racer=$!

started=$SECONDS
status=0
(cd "$outer/checkout" && SOURCE_DATE_EPOCH=$(cat "$outer/commit-time") timeout 1800 \
  bash scripts/package.sh --windows) >"$outer/package.log" 2>&1 || status=$?
kill "$racer" "$holder" 2>/dev/null
wait 2>/dev/null
for _ in $(seq 100); do pgrep -u "$intruder" >/dev/null || break; sleep 0.1; done   # the racer's last commands
if [ "$status" -eq 0 ]; then
  pass "package.sh finished despite the other user's lock ($((SECONDS - started)) s)"
else
  tail -n 20 "$outer/package.log"
  fail package "exit $status$([ "$status" -ne 124 ] || echo ' (timed out)')"
fi

kit=$(ls "$outer/checkout/dist"/lumora-*-windows.zip 2>/dev/null | head -n 1)
if [ -n "$kit" ]; then
  mkdir "$outer/kit" && (cd "$outer/kit" && cmake -E tar xf "$kit")
  planted=$(grep -rl "$marker" "$outer/kit")
  [ -z "$planted" ] && pass "the kit holds none of the other user's files" || fail kit "planted bytes in: $planted"
  for arch in x86 x64; do
    dll=$(ls "$outer/kit"/*/"$arch"/Lumora.dll)
    size=$(stat -c %s "$dll")
    [ "$size" -gt 100000 ] && [[ "$(llvm-objdump -p "$dll")" == *"DLL Name: KERNEL32.dll"* ]] &&
      pass "$arch/Lumora.dll is the build's ($size bytes)" || fail "$arch/Lumora.dll" "not the built module ($size bytes)"
  done
else
  fail kit "no kit in dist/"
fi
[ "$(sha256sum <"$outer/canary")" = "$canary_sum" ] && pass "root's file behind the planted links is intact" ||
  fail canary "root's file was changed through a planted link"
foreign=$(grep -v " /tmp\$" "$outer/racer.log" | sort -u)
[ -z "$foreign" ] && pass "the other user wrote only into its own folders ($(wc -l <"$outer/racer.log") writes)" ||
  fail racer "the other user wrote into: $foreign"

# TMPDIRs in which another user could rename or replace package.sh's folder are refused before anything is built.
mkdir -m 777 /tmp/open-folder
mkdir -m 700 /tmp/intruders-folder && chown "$uid:$gid" /tmp/intruders-folder
ln -s /tmp/intruders-folder /tmp/link-to-intruders-folder
for case in "/tmp/open-folder:writable by others and not sticky" \
            "/tmp/intruders-folder:belongs to another user" \
            "/tmp/link-to-intruders-folder:belongs to another user"; do
  folder=${case%%:*} expected=${case#*:}
  status=0
  (cd "$outer/checkout" && TMPDIR=$folder timeout 300 bash scripts/package.sh --windows) >"$outer/refused.log" 2>&1 ||
    status=$?
  if [ "$status" -ne 0 ] && grep -q "$expected" "$outer/refused.log"; then
    pass "TMPDIR=$folder refused ($expected)"
  else
    fail "TMPDIR=$folder" "exit $status: $(tail -n 3 "$outer/refused.log")"
  fi
done

echo "kit_private_build_check: $failures failure(s)"
[ "$failures" -eq 0 ]
