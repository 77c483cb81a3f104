# toolchain-aarch64.cmake: cross-compiles for 64-bit ARM Linux with Debian's aarch64-linux-gnu compilers.
#
# Use: cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64.cmake
#        -DLUMORA_GATEWAY_PROGRAM=<a native build's lumora-gateway>
# Libraries and headers are Debian's multiarch :arm64 development packages (/usr/lib/aarch64-linux-gnu,
# /usr/include with its aarch64-linux-gnu folder); pkg-config reads their .pc files. Programs come from the build
# machine. Tests run under qemu-user (cmake/qemu-aarch64.sh) and talk to a gateway simulator built natively.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(LUMORA_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${LUMORA_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${LUMORA_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${LUMORA_CROSS_TRIPLET})

# Multiarch: the target's libraries share / with the build machine's, in their own folders; the compiler finds
# them itself. find_* look only there, pkg-config only at the target's .pc files.
set(CMAKE_FIND_ROOT_PATH /usr/${LUMORA_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${LUMORA_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Test programs (and gtest_discover_tests) run under qemu-user with the target's loader and libraries.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/qemu-aarch64.sh)
