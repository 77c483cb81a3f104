# win-tests.cmake: the Windows build's tests, cross-built and run under Wine in a 32-bit prefix with ACP 936.
#
# Included from tests/CMakeLists.txt under WIN32. Test programs run through CMAKE_CROSSCOMPILING_EMULATOR
# (cmake/wine-env.sh, which gives every program LC_ALL=zh_CN.UTF-8). Each GoogleTest program is one CTest
# test: one Wine start per program rather than one per test case. The tests that need in-process HTTP
# servers (transaction, transport, gateway, call_log) use std::thread and cpp-httplib, which the win32
# thread model lacks; the Windows side of those paths is exercised by tests/win/host_compare.sh instead.
find_package(GTest REQUIRED)
set(LUMORA_WIN_TESTS ${CMAKE_CURRENT_LIST_DIR})
set(LUMORA_TESTS ${PROJECT_SOURCE_DIR}/tests)

# Helpers, and an SM4-ECB oracle behind the few OpenSSL calls the crypto tests make (tests/unit_win/openssl).
add_library(lumora_test_support STATIC
  ${LUMORA_TESTS}/unit/test_support.cpp
  ${LUMORA_TESTS}/unit/test_support_win.cpp
  ${LUMORA_TESTS}/unit_win/evp_sm4.cpp)
target_include_directories(lumora_test_support PUBLIC ${LUMORA_TESTS} ${LUMORA_TESTS}/unit ${LUMORA_TESTS}/unit_win)
target_link_libraries(lumora_test_support PUBLIC lumora_core GTest::gtest ws2_32)

set(LUMORA_WIN_UNIT_TESTS
  ${LUMORA_TESTS}/unit/envelope_test.cpp
  ${LUMORA_TESTS}/unit/sm4_test.cpp
  ${LUMORA_TESTS}/unit/sm4_bulk_test.cpp
  ${LUMORA_TESTS}/unit/payload_test.cpp
  ${LUMORA_TESTS}/unit_win/host_win_test.cpp)
foreach(source ${LUMORA_WIN_UNIT_TESTS})
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source})
  # Each test program in a folder of its own, so that its log folder beside it is its own.
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/${name})
  target_link_libraries(${name} PRIVATE lumora_test_support GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 180 LABELS wine)
endforeach()
# The identity test compares with the adapter list of the IP helper.
target_link_libraries(host_win_test PRIVATE iphlpapi)
