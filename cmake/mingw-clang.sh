#!/usr/bin/env bash
# mingw-clang.sh: the flags that make clang and lld build for a mingw-w64 target over Debian's mingw-w64 files
# and GCC's runtime of the win32 thread model (crtbegin.o, libgcc, libstdc++ and its headers), which clang does
# not find by itself under Debian's folder name (/usr/lib/gcc/TRIPLET/12-win32).
#
# Usage: bash cmake/mingw-clang.sh c|c++|link TRIPLET   prints the flags for compiling C, C++, or for linking
# Read by cmake/toolchain-mingw.cmake and cmake/build-win-deps.sh, so that the module and its static
# dependencies are compiled alike: C++ objects of clang and GCC do not always agree on how a small class is
# returned on i686, so every C++ library of the DLL is built by the one compiler.
set -euo pipefail
kind=${1:-} triplet=${2:-}
case "$kind:$triplet" in
  c:*-w64-mingw32 | c++:*-w64-mingw32 | link:*-w64-mingw32) ;;
  *) echo "usage: bash $0 c|c++|link TRIPLET" >&2; exit 2 ;;
esac
gcc_dir=$(find "/usr/lib/gcc/$triplet" -maxdepth 1 -name '*-win32' -printf '%p\n' 2>/dev/null | sort -V | tail -n 1)
[ -n "$gcc_dir" ] || { echo "mingw-clang.sh: no GCC of the win32 thread model for $triplet" >&2; exit 1; }

flags="--target=$triplet --sysroot=/usr/$triplet -B$gcc_dir"
case "$kind" in
  c) echo "$flags" ;;
  c++) echo "$flags -nostdinc++ -isystem $gcc_dir/include/c++ -isystem $gcc_dir/include/c++/$triplet" \
            "-isystem $gcc_dir/include/c++/backward" ;;
  link) echo "$flags -fuse-ld=lld -L$gcc_dir" ;;
esac
