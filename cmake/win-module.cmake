# win-module.cmake: Lumora.dll: its file name, the plain export names, its resources, and import libraries.
#
# Included by the top-level list after the lumora target is defined, on Windows only.
# - The exports are listed once per architecture: module/lumora_x86.def (the stdcall names LumoraTrans@12 ...
#   that the objects hold) and module/lumora_x64.def (x64 has no decoration). Adding an export is one line there.
#   On x86 the DLL's own .def is written from that list into the build folder ("LumoraTrans = LumoraTrans@12":
#   exported under the plain name); on x64 the list is the DLL's .def. Nothing else is exported.
# - module/lumora.rc carries the version resource (the release in Comments) and the manifest (resource 2): module/lumora.manifest as it is
#   for x86, with the common controls of the DLL's own machine (amd64) for x64, which Windows needs to make the
#   DLL's activation context.
# - The import libraries are made from the same list and import the plain names (x86: kill-at): libLumora.dll.a
#   for mingw hosts by binutils' dlltool; Lumora.lib for MSVC hosts by llvm-dlltool, whose short import members
#   an MSVC-style linker accepts with its x86 defaults (/safeseh refuses the object members binutils writes).
#   The linker's own import library would name the plain symbols, which a 32-bit host compiled with lumora.h
#   never references, so it is written aside and not shipped.
if(LUMORA_WIN_ARCH STREQUAL "x64")
  set(_lumora_dlltool_machine i386:x86-64)
  set(_lumora_llvm_dlltool_options -m i386:x86-64)
  set(_lumora_manifest_machine amd64)
else()
  set(_lumora_dlltool_machine i386)
  set(_lumora_llvm_dlltool_options -m i386 -k)
  set(_lumora_manifest_machine x86)
endif()
set(LUMORA_IMPORT_DEF ${PROJECT_SOURCE_DIR}/module/lumora_${LUMORA_WIN_ARCH}.def)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${LUMORA_IMPORT_DEF})

# Writes the DLL's .def: on x86 each "Name@n" of the list becomes "Name = Name@n".
function(lumora_write_dll_def output)
  file(STRINGS ${LUMORA_IMPORT_DEF} lines)
  set(text "; Written by cmake/win-module.cmake from module/lumora_${LUMORA_WIN_ARCH}.def.\n")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*;")
      continue()
    endif()
    string(REGEX REPLACE "^([ \t]+)([A-Za-z_][A-Za-z0-9_]*)(@[0-9]+)[ \t]*$" "\\1\\2 = \\2\\3" line "${line}")
    string(APPEND text "${line}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${output} CONTENT "${text}")
endfunction()
set(LUMORA_DLL_DEF ${CMAKE_BINARY_DIR}/CMakeFiles/Lumora.def)
lumora_write_dll_def(${LUMORA_DLL_DEF})

file(READ ${PROJECT_SOURCE_DIR}/module/lumora.manifest _lumora_manifest)
string(REPLACE "processorArchitecture=\"x86\"" "processorArchitecture=\"${_lumora_manifest_machine}\""
  _lumora_manifest "${_lumora_manifest}")
set(LUMORA_MANIFEST ${CMAKE_BINARY_DIR}/CMakeFiles/rc/lumora-machine.manifest)
file(CONFIGURE OUTPUT ${LUMORA_MANIFEST} CONTENT "${_lumora_manifest}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/module/lumora.manifest)

# The release, for the resource's Comments string.
set(LUMORA_RELEASE_HEADER ${CMAKE_BINARY_DIR}/CMakeFiles/rc/lumora-release.h)
file(CONFIGURE OUTPUT ${LUMORA_RELEASE_HEADER}
  CONTENT "#define LUMORA_RELEASE_TEXT \"Lumora release ${PROJECT_VERSION}\"\n")

target_sources(lumora PRIVATE ${LUMORA_DLL_DEF} ${PROJECT_SOURCE_DIR}/module/lumora.rc)
set_target_properties(lumora PROPERTIES
  OUTPUT_NAME Lumora
  PREFIX ""
  ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/CMakeFiles/lumora-linker-implib)
# The .rc file names the manifest, which windres finds in the include folders.
target_include_directories(lumora PRIVATE $<$<COMPILE_LANGUAGE:RC>:${CMAKE_BINARY_DIR}/CMakeFiles/rc>)
set_property(SOURCE ${PROJECT_SOURCE_DIR}/module/lumora.rc APPEND PROPERTY OBJECT_DEPENDS ${LUMORA_MANIFEST}
  ${LUMORA_RELEASE_HEADER})
# Missing stdcall names must fail the link, not be resolved silently to a plain name.
target_link_options(lumora PRIVATE -Wl,--disable-stdcall-fixup)

# With clang the debug information is the PDB's; the DWARF sections that the linker copies from GCC's and
# mingw-w64's runtime libraries are dropped from the program after the link (lld 14 has no option for that).
# The PDB's GUID and age in the program's debug directory stay as the link wrote them. Last, after every change
# to the file, the PE checksum is written (cmake/pe-checksum.sh: the linkers leave it 0; signing sets it anew).
function(lumora_keep_debug_in_pdb target)
  if(LUMORA_MINGW_COMPILER STREQUAL "clang")
    find_program(LUMORA_LLVM_OBJCOPY NAMES llvm-objcopy llvm-objcopy-14 REQUIRED)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${LUMORA_LLVM_OBJCOPY} --strip-debug $<TARGET_FILE:${target}> VERBATIM)
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/pe-checksum.sh $<TARGET_FILE:${target}> VERBATIM)
endfunction()
lumora_keep_debug_in_pdb(lumora)

find_program(LUMORA_DLLTOOL NAMES ${LUMORA_MINGW_TRIPLET}-dlltool REQUIRED)
find_program(LUMORA_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
set(LUMORA_MINGW_IMPLIB ${CMAKE_BINARY_DIR}/libLumora.dll.a CACHE INTERNAL "import library for mingw hosts")
set(LUMORA_MSVC_IMPLIB ${CMAKE_BINARY_DIR}/Lumora.lib CACHE INTERNAL "import library for MSVC hosts")
# Run in the build folder with plain output names: dlltool names the libraries' members after them.
add_custom_command(OUTPUT ${LUMORA_MINGW_IMPLIB} ${LUMORA_MSVC_IMPLIB}
  COMMAND ${LUMORA_DLLTOOL} --kill-at --machine ${_lumora_dlltool_machine} --dllname Lumora.dll
          --input-def ${LUMORA_IMPORT_DEF} --output-lib libLumora.dll.a
  COMMAND ${LUMORA_LLVM_DLLTOOL} ${_lumora_llvm_dlltool_options} -D Lumora.dll -d ${LUMORA_IMPORT_DEF} -l Lumora.lib
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  DEPENDS ${LUMORA_IMPORT_DEF}
  COMMENT "Making the import libraries of Lumora.dll"
  VERBATIM)
add_custom_target(lumora_import_libs ALL DEPENDS ${LUMORA_MINGW_IMPLIB} ${LUMORA_MSVC_IMPLIB})
# Made after the DLL, which the hosts linked through them load.
add_dependencies(lumora_import_libs lumora)

# Control Flow Guard (clang): every target's code is compiled with its checks of indirect calls (-cfguard,
# which clang 14 offers for the mingw targets only as a compiler-internal option), and every program (the DLL,
# the host, the test programs and probe DLLs) is linked with -guard:cf, its table of valid call targets and a
# load-config directory (module/load_config_ARCH_win.cpp, which the mingw-w64 runtime does not supply). Code of
# the GCC-built runtime and libcurl is not instrumented; the linker counts each function whose address it takes
# as a valid target. Applied once every folder's targets exist.
if(LUMORA_MINGW_COMPILER STREQUAL "clang")
  add_library(lumora_load_config OBJECT ${PROJECT_SOURCE_DIR}/module/load_config_${LUMORA_WIN_ARCH}_win.cpp)
  function(lumora_guard_control_flow directory)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
        target_compile_options(${target} PRIVATE "SHELL:-Xclang -cfguard")
      endif()
      if(type MATCHES "^(SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
        target_sources(${target} PRIVATE $<TARGET_OBJECTS:lumora_load_config>)
        target_link_options(${target} PRIVATE -Wl,--Xlink=-guard:cf)
      endif()
    endforeach()
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
      lumora_guard_control_flow(${subdirectory})
    endforeach()
  endfunction()
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL lumora_guard_control_flow ${PROJECT_SOURCE_DIR})
endif()
