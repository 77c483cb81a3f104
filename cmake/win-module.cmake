# win-module.cmake: Lumora.dll: its file name, the plain stdcall export names, its resources, and import libraries.
#
# Included by the top-level list after the lumora target is defined, on Windows only.
# - module/lumora.def exports LumoraTrans, LumoraTransEx, LumoraTransUtf8 and LumoraTransW under their plain
#   names (the objects hold the stdcall names LumoraTrans@12, LumoraTransEx@16, LumoraTransUtf8@16 and
#   LumoraTransW@16); nothing else is exported.
# - module/lumora.rc carries the version resource and the manifest (resource 2).
# - The import libraries are made from module/lumora_import.def, which lists the stdcall names that a host's
#   compiler references and imports them by the plain names (kill-at): libLumora.dll.a for mingw hosts by
#   binutils' dlltool; Lumora.lib for MSVC hosts by llvm-dlltool, whose short import members an MSVC-style
#   linker accepts with its x86 defaults (/safeseh refuses the object members binutils writes). The linker's
#   own import library would name the plain symbols, which a host compiled with lumora.h never references, so
#   it is written aside and not shipped.
target_sources(lumora PRIVATE ${PROJECT_SOURCE_DIR}/module/lumora.def ${PROJECT_SOURCE_DIR}/module/lumora.rc)
set_target_properties(lumora PROPERTIES
  OUTPUT_NAME Lumora
  PREFIX ""
  ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/CMakeFiles/lumora-linker-implib)
# The .rc file names lumora.manifest beside it.
set_property(SOURCE ${PROJECT_SOURCE_DIR}/module/lumora.rc APPEND PROPERTY OBJECT_DEPENDS
  ${PROJECT_SOURCE_DIR}/module/lumora.manifest)
# Missing stdcall names must fail the link, not be resolved silently to a plain name.
target_link_options(lumora PRIVATE -Wl,--disable-stdcall-fixup)

find_program(LUMORA_DLLTOOL NAMES ${LUMORA_MINGW_TRIPLET}-dlltool REQUIRED)
find_program(LUMORA_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
set(LUMORA_IMPORT_DEF ${PROJECT_SOURCE_DIR}/module/lumora_import.def)
set(LUMORA_MINGW_IMPLIB ${CMAKE_BINARY_DIR}/libLumora.dll.a CACHE INTERNAL "import library for mingw hosts")
set(LUMORA_MSVC_IMPLIB ${CMAKE_BINARY_DIR}/Lumora.lib CACHE INTERNAL "import library for MSVC hosts")
# Run in the build folder with plain output names: dlltool names the libraries' members after them.
add_custom_command(OUTPUT ${LUMORA_MINGW_IMPLIB} ${LUMORA_MSVC_IMPLIB}
  COMMAND ${LUMORA_DLLTOOL} --kill-at --machine i386 --dllname Lumora.dll
          --input-def ${LUMORA_IMPORT_DEF} --output-lib libLumora.dll.a
  COMMAND ${LUMORA_LLVM_DLLTOOL} -m i386 -k -D Lumora.dll -d ${LUMORA_IMPORT_DEF} -l Lumora.lib
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  DEPENDS ${LUMORA_IMPORT_DEF}
  COMMENT "Making the import libraries of Lumora.dll"
  VERBATIM)
add_custom_target(lumora_import_libs ALL DEPENDS ${LUMORA_MINGW_IMPLIB} ${LUMORA_MSVC_IMPLIB})
# Made after the DLL, which the hosts linked through them load.
add_dependencies(lumora_import_libs lumora)
