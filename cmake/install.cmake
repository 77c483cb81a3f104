# install.cmake: what `cmake --install` puts where, on Linux: the library (liblumora.so.1 and its link), lumora.h,
# lumora.pc, the CMake package (Lumora::lumora), the skin under share/lumora/skin/, the two tools and their manual
# pages; three components that become the Debian packages liblumora1 (runtime), liblumora-dev (dev) and
# lumora-tools (tools).
#
# Included by the top-level list after the targets are defined. The project's version is debian/changelog's
# (cmake/release.cmake); the header's LUMORA_VERSION and its major and minor numbers must agree with it, and the
# resource must keep the original module's file and product version: a build where they disagree stops here.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

file(STRINGS ${PROJECT_SOURCE_DIR}/include/lumora.h LUMORA_HEADER_VERSION REGEX "^#define LUMORA_VERSION")
foreach(wanted "#define LUMORA_VERSION \"${PROJECT_VERSION}\"" "#define LUMORA_VERSION_MAJOR ${PROJECT_VERSION_MAJOR}"
               "#define LUMORA_VERSION_MINOR ${PROJECT_VERSION_MINOR}")
  list(FIND LUMORA_HEADER_VERSION "${wanted}" at)
  if(at LESS 0)
    message(FATAL_ERROR "include/lumora.h lacks '${wanted}' (debian/changelog's version is ${PROJECT_VERSION})")
  endif()
endforeach()
string(REPLACE "." "," LUMORA_RC_VERSION ${LUMORA_RESOURCE_VERSION})
file(STRINGS ${PROJECT_SOURCE_DIR}/module/lumora.rc LUMORA_RC_VERSIONS REGEX "VERSION|Version")
foreach(wanted "FILEVERSION ${LUMORA_RC_VERSION}" "PRODUCTVERSION ${LUMORA_RC_VERSION}"
               "\"FileVersion\", \"${LUMORA_RESOURCE_VERSION}\"" "\"ProductVersion\", \"${LUMORA_RESOURCE_VERSION}\"")
  string(FIND "${LUMORA_RC_VERSIONS}" "${wanted}" at)
  if(at LESS 0)
    message(FATAL_ERROR "module/lumora.rc lacks ${wanted} (the original module's version resource)")
  endif()
endforeach()

if(WIN32)
  return()  # the Windows kit is put together by scripts/package.sh (cmake/win-kit.sh)
endif()

# The scan window looks for its skin beside the library first, then in the data folder of the install,
# reached from the library's folder by this relative path (so that an install can be moved as a whole).
file(RELATIVE_PATH LUMORA_SKIN_FROM_LIBDIR ${CMAKE_INSTALL_FULL_LIBDIR} ${CMAKE_INSTALL_FULL_DATADIR}/lumora/skin)
target_compile_definitions(ui_layer PUBLIC LUMORA_SKIN_FROM_LIBDIR="${LUMORA_SKIN_FROM_LIBDIR}")

target_include_directories(lumora INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
install(TARGETS lumora EXPORT LumoraTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/include/lumora.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/ui/scan/skin/ DESTINATION ${CMAKE_INSTALL_DATADIR}/lumora/skin COMPONENT runtime)
install(TARGETS lumora-host lumora-gateway RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
# An installed lumora-host loads the library of its own install, wherever the prefix is and before the loader's
# cache is rebuilt (ldconfig): its RUNPATH leads from the program's folder to the library folder. The Debian
# packages turn it off (debian/rules): there the library is on the system's path, which such a RUNPATH would only
# repeat (lintian accepts an $ORIGIN one, but Debian's policy asks for none).
option(LUMORA_INSTALL_RPATH "installed tools find the library through an \$ORIGIN-relative RUNPATH" ON)
# The build links it with a stand-in of the same length or more, the build folder's own path (with /. added to
# reach the length), which the install replaces in place. (CMake's own build RUNPATH would end in an empty entry,
# which the loader takes for the current folder.)
if(LUMORA_INSTALL_RPATH)
  file(RELATIVE_PATH LUMORA_LIBDIR_FROM_BINDIR ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set(LUMORA_TOOL_RPATH "$ORIGIN/${LUMORA_LIBDIR_FROM_BINDIR}")
  set(LUMORA_TOOL_BUILD_RPATH "${CMAKE_BINARY_DIR}")
  string(LENGTH "${LUMORA_TOOL_RPATH}" LUMORA_TOOL_RPATH_LENGTH)
  string(LENGTH "${LUMORA_TOOL_BUILD_RPATH}" _lumora_length)
  while(_lumora_length LESS LUMORA_TOOL_RPATH_LENGTH)
    string(APPEND LUMORA_TOOL_BUILD_RPATH "/.")
    math(EXPR _lumora_length "${_lumora_length} + 2")
  endwhile()
  target_link_options(lumora-host PRIVATE "LINKER:-rpath,${LUMORA_TOOL_BUILD_RPATH}")
  if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
    set(_lumora_installed_host "${CMAKE_INSTALL_BINDIR}/lumora-host")
  else()
    set(_lumora_installed_host "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/lumora-host")
  endif()
  # (A file the install found up to date has its RUNPATH already.)
  install(CODE "
    file(READ_ELF \"\$ENV{DESTDIR}${_lumora_installed_host}\" RUNPATH _lumora_runpath)
    if(NOT _lumora_runpath STREQUAL \"${LUMORA_TOOL_RPATH}\")
      file(RPATH_CHANGE FILE \"\$ENV{DESTDIR}${_lumora_installed_host}\"
        OLD_RPATH \"${LUMORA_TOOL_BUILD_RPATH}\" NEW_RPATH \"${LUMORA_TOOL_RPATH}\")
    endif()" COMPONENT tools)
endif()
# The tools' manual pages, with the release's version and date and the options of each tool's usage text.
include(${CMAKE_CURRENT_LIST_DIR}/usage-text.cmake)
foreach(page lumora-host lumora-gateway)
  lumora_man_options(${PROJECT_SOURCE_DIR}/tools/${page}/usage.txt LUMORA_MAN_OPTIONS)
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page}.1.in ${CMAKE_BINARY_DIR}/man/${page}.1 @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/man/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
endforeach()

# lumora.pc: its folders under ${prefix}, and the prefix found from the file's own folder (${pcfiledir}), so that
# an install made with `cmake --install --prefix X`, or moved as a whole, is found where it is. A system package,
# whose prefix is fixed, names it (LUMORA_PC_FIXED_PREFIX, set by debian/rules): pkg-config then gives the bare
# flags rather than paths through the pkgconfig folder.
option(LUMORA_PC_FIXED_PREFIX "lumora.pc names CMAKE_INSTALL_PREFIX rather than a prefix relative to itself" OFF)
if(LUMORA_PC_FIXED_PREFIX)
  set(LUMORA_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH LUMORA_PC_UP ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" LUMORA_PC_UP "${LUMORA_PC_UP}")
  set(LUMORA_PC_PREFIX "\${pcfiledir}/${LUMORA_PC_UP}")
endif()
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(LUMORA_PC_${kind} "${CMAKE_INSTALL_${kind}}")
  else()
    set(LUMORA_PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/lumora.pc.in ${CMAKE_BINARY_DIR}/lumora.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/lumora.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# The CMake package: find_package(Lumora 1.0 CONFIG) gives Lumora::lumora; any 1.x satisfies a request for 1.0.
set(LUMORA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Lumora)
set_target_properties(lumora PROPERTIES EXPORT_NAME lumora)
install(EXPORT LumoraTargets NAMESPACE Lumora:: DESTINATION ${LUMORA_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/LumoraConfig.cmake.in
  ${CMAKE_BINARY_DIR}/LumoraConfig.cmake INSTALL_DESTINATION ${LUMORA_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/LumoraConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/LumoraConfig.cmake ${CMAKE_BINARY_DIR}/LumoraConfigVersion.cmake
  DESTINATION ${LUMORA_CMAKE_DIR} COMPONENT dev)

# The hosts it builds are native and not sanitized, so neither a sanitizer build nor a cross build runs it.
if(LUMORA_BUILD_TESTS AND NOT LUMORA_SANITIZE AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME install_layout COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/install_check.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(install_layout PROPERTIES TIMEOUT 120)
endif()
# The version's order and agreement, read from the build's files, the manual pages against their sources, the
# symbols file against the library as the packages build it (dpkg-dev's tools), and what THIRD-PARTY-NOTICES.txt
# says of the Linux files (not in a sanitizer build, whose files link the sanitizers' runtime as well).
if(LUMORA_BUILD_TESTS AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME version_check COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/version_check.sh ${CMAKE_BINARY_DIR})
  add_test(NAME man_check COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/man_check.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(version_check man_check PROPERTIES TIMEOUT 60)
  if(NOT LUMORA_SANITIZE)
    add_test(NAME symbols_check COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/symbols_check.sh ${CMAKE_BINARY_DIR})
    add_test(NAME notices_check COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/notices_check.sh ${CMAKE_BINARY_DIR})
    set_tests_properties(symbols_check notices_check PROPERTIES TIMEOUT 60)
  endif()
endif()
