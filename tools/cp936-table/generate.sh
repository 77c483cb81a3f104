#!/usr/bin/env bash
# generate.sh: rebuilds host/cp936_table.inc from the Windows API under Wine (ACP 936).
# Usage: bash tools/cp936-table/generate.sh   (needs i686-w64-mingw32-g++ and Wine: bash cmake/build-win-deps.sh)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
i686-w64-mingw32-g++ -O2 -static -o "$work/dump_cp936.exe" "$here/dump_cp936_win.cpp"
bash "$root/cmake/wine-env.sh" run "$work/dump_cp936.exe" >"$work/cp936_table.inc"
mv "$work/cp936_table.inc" "$root/host/cp936_table.inc"
echo "host/cp936_table.inc: $(wc -l <"$root/host/cp936_table.inc") lines"
