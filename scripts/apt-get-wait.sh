#!/usr/bin/env bash
# apt-get-wait.sh ARGS...: apt-get ARGS that waits up to 5 minutes for a package lock another install holds,
# instead of failing at once with "Could not get lock" (dpkg's lock through DPkg::Lock::Timeout; the lists lock
# of "update", which apt does not wait for, by trying again).
set -uo pipefail
deadline=$((SECONDS + 300))
said=0
while :; do
  output=$(mktemp)
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 "$@" 2>&1 | tee "$output"
  status=${PIPESTATUS[0]}
  grep -q "Could not get lock\|Unable to lock" "$output" && locked=1 || locked=0
  rm -f "$output"
  [ "$status" -eq 0 ] || [ "$locked" -eq 0 ] || [ $SECONDS -ge $deadline ] && exit "$status"
  [ "$said" -eq 1 ] || echo "another install holds the package lock: waiting for it (up to 5 minutes)"
  said=1
  sleep 5
done
