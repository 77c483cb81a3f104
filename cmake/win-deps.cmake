# win-deps.cmake: the Windows side of lumora_deps: static JsonCpp and libcurl (Schannel, zlib) and the system libraries.
#
# Included after add_library(lumora_deps INTERFACE). At configure time cmake/build-win-deps.sh builds the static
# libraries of the target (LUMORA_MINGW_TRIPLET) once into a cache folder, LUMORA_WIN_DEPS_PREFIX, which also
# holds GoogleTest (find_package(GTest)) and tinyxml2 (find_package(tinyxml2) gives tinyxml2::tinyxml2, as on
# Debian). Everything links statically, so the programs import only system DLLs.
if(NOT WIN32)
  return()
endif()

if(NOT LUMORA_MINGW_TRIPLET)
  set(LUMORA_MINGW_TRIPLET i686-w64-mingw32)
endif()
set(_lumora_mingw_root /usr/${LUMORA_MINGW_TRIPLET})
set(_lumora_win_deps_script ${CMAKE_CURRENT_LIST_DIR}/build-win-deps.sh)

# Runs the dependency script with the given arguments; its output goes to CMake's own.
function(lumora_run_win_deps_script)
  execute_process(COMMAND bash ${_lumora_win_deps_script} ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE output OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake/build-win-deps.sh ${ARGN} failed (${result}):\n${output}")
  endif()
  set(lumora_win_deps_output "${output}" PARENT_SCOPE)
endfunction()

# The default prefix is named by the versions it holds; a prefix given by the user is kept.
lumora_run_win_deps_script(--target ${LUMORA_MINGW_TRIPLET} --compiler ${LUMORA_MINGW_COMPILER} --print-prefix)
if(NOT LUMORA_WIN_DEPS_PREFIX OR LUMORA_WIN_DEPS_PREFIX STREQUAL "${_LUMORA_WIN_DEPS_DEFAULT}")
  set(LUMORA_WIN_DEPS_PREFIX "${lumora_win_deps_output}" CACHE PATH
    "Folder of the static Windows libraries (JsonCpp, libcurl, tinyxml2, GoogleTest)" FORCE)
endif()
set(_LUMORA_WIN_DEPS_DEFAULT "${lumora_win_deps_output}" CACHE INTERNAL "")

message(STATUS "Windows dependencies in ${LUMORA_WIN_DEPS_PREFIX}")
lumora_run_win_deps_script(--target ${LUMORA_MINGW_TRIPLET} --compiler ${LUMORA_MINGW_COMPILER} ${LUMORA_WIN_DEPS_PREFIX})
message(STATUS "${lumora_win_deps_output}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_lumora_win_deps_script})

# find_package and find_library look in the prefix too (the toolchain confines them to the target's trees).
list(APPEND CMAKE_FIND_ROOT_PATH ${LUMORA_WIN_DEPS_PREFIX})
# zlib by full path: a plain -lz, or FindZLIB's default, picks libz.dll.a and imports zlib1.dll.
set(ZLIB_INCLUDE_DIR ${_lumora_mingw_root}/include CACHE PATH "zlib headers of the Windows target")
set(ZLIB_LIBRARY ${_lumora_mingw_root}/lib/libz.a CACHE FILEPATH "static zlib of the Windows target")

target_include_directories(lumora_deps SYSTEM INTERFACE ${LUMORA_WIN_DEPS_PREFIX}/include)
# The dependencies' headers are named under C:/lumora-deps in the debug information, wherever the cache is.
target_compile_options(lumora_deps INTERFACE -ffile-prefix-map=${LUMORA_WIN_DEPS_PREFIX}=C:/lumora-deps)
target_compile_definitions(lumora_deps INTERFACE CURL_STATICLIB)
# Json::Reader is the parser the module's texts are defined by; it is marked deprecated.
target_compile_options(lumora_deps INTERFACE -Wno-deprecated-declarations)
target_link_libraries(lumora_deps INTERFACE
  ${LUMORA_WIN_DEPS_PREFIX}/lib/libjsoncpp.a
  ${LUMORA_WIN_DEPS_PREFIX}/lib/libcurl.a
  ${_lumora_mingw_root}/lib/libz.a
  ws2_32 crypt32 bcrypt advapi32 netapi32 iphlpapi user32)
target_link_options(lumora_deps INTERFACE -static-libgcc -static-libstdc++)
