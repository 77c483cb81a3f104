# toolchain-mingw32.cmake: cross-compiles for 32-bit Windows (i686), see cmake/toolchain-mingw.cmake.
#
# Use: cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(LUMORA_MINGW_TRIPLET i686-w64-mingw32)
set(LUMORA_WIN_ARCH x86)   # the kit's folder name and the .def's suffix
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
