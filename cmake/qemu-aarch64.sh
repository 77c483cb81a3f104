#!/bin/sh
# qemu-aarch64.sh: runs an aarch64 Linux program here under qemu-user, with Debian's :arm64 loader and libraries.
#
#   cmake/qemu-aarch64.sh PROGRAM [ARGUMENT...]
# QEMU_CPU picks the emulated processor (default max: it has the AES and SM4 instructions; cortex-a57 has AES but
# not SM4). With Debian's multiarch libc6:arm64 installed (the :arm64 development packages bring it) the program's
# loader /lib/ld-linux-aarch64.so.1 and its libraries are on the machine's own paths, and the loader matches the
# libc it loads; only without it is the cross toolchain's folder given as the prefix (-L). Programs the emulated
# one starts (a test's gateway simulator, openssl, sh) are native and run natively.
export QEMU_CPU="${QEMU_CPU:-max}"
if [ -e /lib/ld-linux-aarch64.so.1 ]; then
  exec qemu-aarch64-static "$@"
fi
exec qemu-aarch64-static -L /usr/aarch64-linux-gnu "$@"
