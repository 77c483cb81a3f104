#!/usr/bin/env bash
# msvc_link_check.sh WIN_BUILD [x86|x64]: Lumora.lib as an MSVC project links it: tests/win/msvc_host.c compiled
# with clang --target=i686-pc-windows-msvc (x64: x86_64-pc-windows-msvc) and linked by lld-link with its defaults
# (x86: /safeseh), then run under Wine beside Lumora.dll. Exit 77 (skipped) when clang or lld-link is missing.
set -u
build=$(realpath "$1")
arch=${2:-x86}
here=$(dirname "$(realpath "$0")")
root=$(realpath "$here/../..")
for tool in clang lld-link llvm-dlltool; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
work=$(mktemp -d /tmp/lumora-msvc.XXXXXX)
trap 'rm -rf "$work"' EXIT
set -e
if [ "$arch" = x64 ]; then
  # x64 names carry no stdcall decoration.
  sed 's/@[0-9]*$//' "$here/msvc_kernel32.def" >"$work/kernel32.def"
  llvm-dlltool -m i386:x86-64 -D kernel32.dll -d "$work/kernel32.def" -l "$work/kernel32.lib"
  target=x86_64-pc-windows-msvc
else
  llvm-dlltool -m i386 -k -D kernel32.dll -d "$here/msvc_kernel32.def" -l "$work/kernel32.lib"
  target=i686-pc-windows-msvc
fi
clang --target=$target -O1 -ffreestanding -fno-builtin -fno-stack-protector -I"$root/include" \
  -c "$here/msvc_host.c" -o "$work/msvc_host.obj"
lld-link /nologo /nodefaultlib /subsystem:console /out:"$work/msvc_host.exe" "$work/msvc_host.obj" \
  "$build/Lumora.lib" "$work/kernel32.lib"
cp "$build/Lumora.dll" "$work/"
cp -r "$build/skin" "$work/"
set +e
bash "$root/cmake/wine-env.sh" run "$work/msvc_host.exe" >"$work/out.txt" 2>&1
status=$?
tr -d '\r' <"$work/out.txt"
[ "$status" -eq 0 ] && echo "msvc_link_check: passed" || echo "msvc_link_check: FAILED (exit $status)"
exit "$status"
