# win-tests.cmake: a Windows build's tests (32- or 64-bit), cross-built and run under Wine with ACP 936.
#
# Included from tests/CMakeLists.txt under WIN32. Test programs run through CMAKE_CROSSCOMPILING_EMULATOR
# (cmake/wine-env.sh, which gives every program LC_ALL=zh_CN.UTF-8). Each GoogleTest program is one CTest
# test: one Wine start per program rather than one per test case. The tests that need in-process HTTP
# servers (transaction, transport, gateway, call_log) use std::thread and cpp-httplib, which the win32
# thread model lacks; the Windows side of those paths is exercised by tests/win/host_compare.sh instead.
# The helpers (lumora_test_support) are tests/support's.
set(LUMORA_WIN_TESTS ${CMAKE_CURRENT_LIST_DIR})
set(LUMORA_TESTS ${PROJECT_SOURCE_DIR}/tests)

set(LUMORA_WIN_UNIT_TESTS
  ${LUMORA_TESTS}/unit/envelope_test.cpp
  ${LUMORA_TESTS}/unit/real_text_test.cpp
  ${LUMORA_TESTS}/unit/sm4_test.cpp
  ${LUMORA_TESTS}/unit/sm4_bulk_test.cpp
  ${LUMORA_TESTS}/unit/payload_test.cpp
  ${LUMORA_TESTS}/unit/double_byte_text_test.cpp
  ${LUMORA_TESTS}/unit/hardening_rules_test.cpp
  ${LUMORA_TESTS}/unit/hex_decode_test.cpp
  ${LUMORA_TESTS}/unit/day_file_test.cpp
  ${LUMORA_TESTS}/unit_win/host_win_test.cpp
  ${LUMORA_TESTS}/unit_win/call_sync_win_test.cpp)
foreach(source ${LUMORA_WIN_UNIT_TESTS})
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source})
  # Each test program in a folder of its own, so that its log folder beside it is its own.
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/${name})
  target_link_libraries(${name} PRIVATE lumora_test_support GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 180 LABELS wine)
endforeach()
# The day file's test reads a clock of literal dates, in place of the module's clock.
target_sources(day_file_test PRIVATE ${LUMORA_TESTS}/support/test_clock.cpp)
# The identity test compares with the adapter list of the IP helper.
target_link_libraries(host_win_test PRIVATE iphlpapi)

# The kept identity against a network the test makes up: its look-ups (identity_lookups_seam.cpp) link in place
# of host/identity_lookups_win.cpp.
add_executable(kept_identity_win_test ${LUMORA_TESTS}/unit_win/kept_identity_win_test.cpp
  ${LUMORA_TESTS}/unit_win/identity_lookups_seam.cpp)
set_target_properties(kept_identity_win_test PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/kept_identity_win_test)
target_link_libraries(kept_identity_win_test PRIVATE host GTest::gtest_main)
add_test(NAME kept_identity_win_test COMMAND kept_identity_win_test)
set_tests_properties(kept_identity_win_test PROPERTIES TIMEOUT 180 LABELS wine)

# The kept identity against a fresh look-up at every call, while tests/win/identity_namespaces_check.sh changes
# the network of a namespace of its own around a wineserver started inside it (links, carriers, addresses, a
# second adapter, gateways, removed adapters): about 4 s, 15 s when its prefix is made. It needs root for the
# namespaces, and skips without it.
add_executable(identity_calls ${LUMORA_WIN_TESTS}/identity_calls.cpp)
set_target_properties(identity_calls PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/identity_calls)
target_link_libraries(identity_calls PRIVATE host)
target_link_options(identity_calls PRIVATE -static-libgcc -static-libstdc++)
add_test(NAME identity_namespaces_check
  COMMAND bash ${LUMORA_WIN_TESTS}/identity_namespaces_check.sh $<TARGET_FILE:identity_calls>)
set_tests_properties(identity_namespaces_check PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77 LABELS wine)

# Lumora.dll and its import libraries are found by the test hosts through WINEPATH, as built.
string(REPLACE "/" "\\" LUMORA_WIN_BUILD_FOLDER "Z:${CMAKE_BINARY_DIR}")

# Gives the test `test` the log folder tests/<folder>/logs/, emptied before it runs (a fixture), and sets
# LUMORA_WIN_LOG_DIR to its Windows path for the test's ENVIRONMENT.
function(lumora_fresh_log_dir test folder)
  set(dir ${CMAKE_BINARY_DIR}/tests/${folder}/logs)
  add_test(NAME ${test}_fresh_log COMMAND ${CMAKE_COMMAND} -E rm -rf ${dir})
  set_tests_properties(${test}_fresh_log PROPERTIES FIXTURES_SETUP ${test}_log)
  set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED ${test}_log)
  string(REPLACE "/" "\\" windows_dir "Z:${dir}")
  set(LUMORA_WIN_LOG_DIR ${windows_dir} PARENT_SCOPE)
endfunction()

# Adds the program `name` from `source` in tests/<name>/, as one CTest test that sees the built Lumora.dll. The
# DLL logs into tests/<name>/logs/ (LUMORA_LOG_DIR), emptied by a fixture before each run, so that its log does
# not grow from run to run. (Wine sets LOCALAPPDATA itself: a refused log of these hosts goes to the prefix's.)
function(lumora_add_host_test name source)
  add_executable(${name} ${source})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
  target_link_options(${name} PRIVATE -static-libgcc -static-libstdc++)
  add_dependencies(${name} lumora_import_libs)
  add_test(NAME ${name} COMMAND ${name})
  lumora_fresh_log_dir(${name} ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 180 LABELS wine
    ENVIRONMENT "WINEPATH=${LUMORA_WIN_BUILD_FOLDER};LUMORA_LOG_DIR=${LUMORA_WIN_LOG_DIR}")
endfunction()

# The shell probe: the module's own shell (module/app.cpp, module/start_win.cpp) over an application layer that
# reports each step, so that the test sees InitInstance and ExitInstance run without the shipped DLL doing
# anything more than it does.
add_library(lumora_shell_probe SHARED
  ${PROJECT_SOURCE_DIR}/module/app.cpp
  ${PROJECT_SOURCE_DIR}/module/start_win.cpp
  ${PROJECT_SOURCE_DIR}/host/module_instance_win.cpp
  ${LUMORA_WIN_TESTS}/app_layer_probe.cpp)
target_include_directories(lumora_shell_probe PRIVATE ${PROJECT_SOURCE_DIR})
target_link_options(lumora_shell_probe PRIVATE -static-libgcc -static-libstdc++)
set_target_properties(lumora_shell_probe PROPERTIES PREFIX ""
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/module_win_test)

# A C++ host linked through Lumora.lib (the import library for MSVC hosts): exports, resources, and the module
# shell through the probe.
lumora_add_host_test(module_win_test ${LUMORA_WIN_TESTS}/module_win_test.cpp)
target_link_libraries(module_win_test PRIVATE ${LUMORA_MSVC_IMPLIB} GTest::gtest_main lumora_ui_deps version)
add_dependencies(module_win_test lumora_shell_probe)

# The stdcall entries' stack balance: 32-bit only (x64 has one calling convention).
if(LUMORA_WIN_ARCH STREQUAL "x86")
  lumora_add_host_test(stdcall_win_test ${LUMORA_WIN_TESTS}/stdcall_win_test.cpp)
  target_link_libraries(stdcall_win_test PRIVATE GTest::gtest_main)
  add_dependencies(stdcall_win_test lumora)
endif()

# A careless host's calls without a gateway: code texts per call, a NULL URL, member names with a NUL.
lumora_add_host_test(hardening_win_test ${LUMORA_WIN_TESTS}/hardening_win_test.cpp)
target_link_libraries(hardening_win_test PRIVATE ${LUMORA_MSVC_IMPLIB} GTest::gtest_main)

# Calls from many threads at once against a gateway inside the test that answers once they have all reached it:
# they overlap, each gets its own data, 64 of them succeed together, the address space comes back.
lumora_add_host_test(threads_win_test ${LUMORA_WIN_TESTS}/threads_win_test.cpp)
target_sources(threads_win_test PRIVATE ${LUMORA_TESTS}/support/test_threads_win.cpp)
target_link_libraries(threads_win_test PRIVATE ${LUMORA_MSVC_IMPLIB} GTest::gtest_main ws2_32)

# A host that loads Lumora.dll, makes one call and frees it, 300 times over (1,000 times in the slow run, about
# 45 s): the address space stays flat.
lumora_add_host_test(unload_win_test ${LUMORA_WIN_TESTS}/unload_win_test.cpp)
target_link_libraries(unload_win_test PRIVATE GTest::gtest_main ws2_32)
add_test(NAME unload_win_test_thousand_cycles COMMAND unload_win_test)
lumora_fresh_log_dir(unload_win_test_thousand_cycles unload_win_test_thousand_cycles)
set_tests_properties(unload_win_test_thousand_cycles PROPERTIES TIMEOUT 300 LABELS "wine;slow"
  ENVIRONMENT "WINEPATH=${LUMORA_WIN_BUILD_FOLDER};LUMORA_TEST_UNLOAD_CYCLES=1000;LUMORA_LOG_DIR=${LUMORA_WIN_LOG_DIR}")

# A C host linked through libLumora.dll.a (the import library for mingw hosts).
lumora_add_host_test(c_host ${LUMORA_WIN_TESTS}/c_host.c)
target_link_libraries(c_host PRIVATE ${LUMORA_MINGW_IMPLIB})

# The built files as a packager sees them: export and import tables, the import libraries' symbols.
add_test(NAME dll_file_checks
  COMMAND bash ${LUMORA_WIN_TESTS}/dll_file_checks.sh ${LUMORA_MINGW_TRIPLET}
          $<TARGET_FILE:lumora> $<TARGET_FILE:lumora-host> ${LUMORA_MINGW_IMPLIB} ${LUMORA_MSVC_IMPLIB}
          ${LUMORA_WIN_ARCH})
set_tests_properties(dll_file_checks PROPERTIES TIMEOUT 60)

# The code-page conversion's answers for every code-page-936 character, compared with the Linux build's by
# tests/win/host_compare.sh.
add_executable(codepage_dump ${LUMORA_TESTS}/compare/codepage_dump.cpp)
target_link_libraries(codepage_dump PRIVATE host)
target_link_options(codepage_dump PRIVATE -static-libgcc -static-libstdc++)

# The log folder under Wine: a link is not used, a relative LUMORA_LOG_DIR refused, a missing one made.
add_test(NAME log_link_check COMMAND bash ${LUMORA_WIN_TESTS}/log_link_check.sh ${CMAKE_BINARY_DIR})
set_tests_properties(log_link_check PROPERTIES TIMEOUT 120 LABELS wine)

# Lumora.lib linked as an MSVC project links it (clang and lld-link with their defaults), the host run under Wine.
add_test(NAME msvc_link_check COMMAND bash ${LUMORA_WIN_TESTS}/msvc_link_check.sh ${CMAKE_BINARY_DIR} ${LUMORA_WIN_ARCH})
set_tests_properties(msvc_link_check PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77 LABELS wine)

# The debug information as Visual Studio, WinDbg and a symbol server read it: each program's PDB matched to it.
if(LUMORA_MINGW_COMPILER STREQUAL "clang")
  add_test(NAME pdb_check COMMAND bash ${LUMORA_WIN_TESTS}/pdb_check.sh $<TARGET_FILE:lumora> $<TARGET_FILE:lumora-host>)
  set_tests_properties(pdb_check PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77)
endif()

# Authenticode signing as scripts/package.sh does it, with a throwaway certificate, verified by osslsigncode.
add_test(NAME sign_check COMMAND bash ${LUMORA_WIN_TESTS}/sign_check.sh $<TARGET_FILE:lumora>)
set_tests_properties(sign_check PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
