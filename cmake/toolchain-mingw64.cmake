# toolchain-mingw64.cmake: cross-compiles for 64-bit Windows (x86-64), see cmake/toolchain-mingw.cmake.
#
# Use: cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(LUMORA_MINGW_TRIPLET x86_64-w64-mingw32)
set(LUMORA_WIN_ARCH x64)   # the kit's folder name and the .def's suffix
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
