# toolchain-mingw32.cmake: cross-compiles for 32-bit Windows with mingw-w64's i686 compilers (win32 thread model).
#
# Use: cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32.cmake
# The compilers are named with their thread model: the plain names follow the Debian alternative, which may
# point at the posix model (it links libwinpthread-1.dll). We build with the win32 model, without std::thread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(LUMORA_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${LUMORA_MINGW_TRIPLET}-gcc-win32)
set(CMAKE_CXX_COMPILER ${LUMORA_MINGW_TRIPLET}-g++-win32)
set(CMAKE_RC_COMPILER ${LUMORA_MINGW_TRIPLET}-windres)
set(CMAKE_AR /usr/bin/${LUMORA_MINGW_TRIPLET}-ar CACHE FILEPATH "Archiver for the Windows target")
set(CMAKE_RANLIB /usr/bin/${LUMORA_MINGW_TRIPLET}-ranlib CACHE FILEPATH "Archive indexer for the Windows target")

# Libraries, headers and packages come only from the target's tree and from the built dependencies
# (LUMORA_WIN_DEPS_PREFIX, set by cmake/win-deps.cmake); programs come from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${LUMORA_MINGW_TRIPLET})
if(LUMORA_WIN_DEPS_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${LUMORA_WIN_DEPS_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs (and gtest_discover_tests) run under Wine in a shared 32-bit prefix, see cmake/wine-env.sh.
find_program(LUMORA_WINE wine)
if(LUMORA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR bash ${CMAKE_CURRENT_LIST_DIR}/wine-env.sh run)
endif()
