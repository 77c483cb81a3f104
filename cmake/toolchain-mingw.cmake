# toolchain-mingw.cmake: the common part of the Windows toolchains (toolchain-mingw32.cmake, toolchain-mingw64.cmake,
# which set LUMORA_MINGW_TRIPLET): the compilers, the debug format, the search roots and the test emulator.
#
# LUMORA_MINGW_COMPILER picks the compilers:
# - clang (default, what ships): clang and lld for the mingw-w64 target, over mingw-w64's headers and libraries
#   and GCC's libstdc++ and libgcc of the win32 thread model (no std::thread, no libwinpthread-1.dll). Debug
#   information is CodeView in a PDB beside each program (Lumora.pdb), which Visual Studio, WinDbg and a symbol
#   server read; the program names only the PDB's file name, and neither holds a time stamp or the build
#   folder, so that two builds of one commit give the same bytes.
# - gcc: mingw-w64's GCC and binutils (DWARF debug information inside the program), kept to compare the two.
# The compilers are named with their thread model: the plain names follow the Debian alternative, which may
# point at the posix model.
set(CMAKE_SYSTEM_NAME Windows)
set(LUMORA_MINGW_COMPILER clang CACHE STRING "Compilers for the Windows target: clang (with lld, PDB) or gcc")
set_property(CACHE LUMORA_MINGW_COMPILER PROPERTY STRINGS clang gcc)
get_filename_component(_lumora_source_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

set(CMAKE_RC_COMPILER ${LUMORA_MINGW_TRIPLET}-windres)
set(CMAKE_AR /usr/bin/${LUMORA_MINGW_TRIPLET}-ar CACHE FILEPATH "Archiver for the Windows target")
set(CMAKE_RANLIB /usr/bin/${LUMORA_MINGW_TRIPLET}-ranlib CACHE FILEPATH "Archive indexer for the Windows target")

if(LUMORA_MINGW_COMPILER STREQUAL "gcc")
  set(CMAKE_C_COMPILER ${LUMORA_MINGW_TRIPLET}-gcc-win32)
  set(CMAKE_CXX_COMPILER ${LUMORA_MINGW_TRIPLET}-g++-win32)
else()
  # The target's flags (cmake/mingw-clang.sh), shared with the static dependencies' build.
  foreach(kind c c++ link)
    execute_process(COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/mingw-clang.sh ${kind} ${LUMORA_MINGW_TRIPLET}
      OUTPUT_VARIABLE _lumora_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  set(CMAKE_C_COMPILER clang)
  set(CMAKE_CXX_COMPILER clang++)
  # The flags below reach the link lines too, where the compile-only ones are unused. Source paths in the
  # debug information stand under C:/lumora, wherever the tree was checked out, so that a debugger maps one
  # folder to the sources; the compilation folder (for the debug and the coverage information) is C:/lumora
  # too, not the build folder. (clang 14 also records each compiler command line, with its absolute paths, in
  # the debug information: scripts/package.sh builds the kit in fixed paths of a private mount namespace.)
  set(_lumora_flags "-gcodeview -Wno-unused-command-line-argument -ffile-prefix-map=${_lumora_source_root}=C:/lumora")
  string(APPEND _lumora_flags " -fdebug-compilation-dir=C:/lumora -fcoverage-compilation-dir=C:/lumora")
  set(CMAKE_C_FLAGS_INIT "${_lumora_c} ${_lumora_flags}")
  set(CMAKE_CXX_FLAGS_INIT "${_lumora_c++} ${_lumora_flags}")
  # A PDB beside each program, named in it by its file name only (%_PDB%); paths in the PDB relative to the
  # build folder; no time stamp in the PE header (its field and the PDB's GUID are hashes of the contents).
  set(_lumora_link "${_lumora_link} -Wl,--pdb= -Wl,--Xlink=-pdbaltpath:%_PDB%")
  string(APPEND _lumora_link " -Wl,--Xlink=-pdbsourcepath:. -Wl,--no-insert-timestamp")
  set(CMAKE_EXE_LINKER_FLAGS_INIT "${_lumora_link}")
  set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_lumora_link}")
  set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_lumora_link}")
  # lld's mingw driver has --whole-archive but not --push-state, which CMake would otherwise detect with the
  # build machine's GNU ld and use for $<LINK_LIBRARY:WHOLE_ARCHIVE,...>.
  set(_CMAKE_LINKER_PUSHPOP_STATE_SUPPORTED FALSE CACHE INTERNAL "the linker supports --push-state")
endif()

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

# Test programs (and gtest_discover_tests) run under Wine, the 32-bit ones in a win32 prefix and the 64-bit
# ones in a win64 prefix, see cmake/wine-env.sh.
find_program(LUMORA_WINE wine)
if(LUMORA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR bash ${CMAKE_CURRENT_LIST_DIR}/wine-env.sh run)
endif()
