# ui.cmake: the scan window and its window layer: the sources for the platform, the libraries they
# need, the skin folder beside the built library, and the tools of the scan window's tests.
set(LUMORA_UI_COMMON_SOURCES
  ui/attributes.cpp
  ui/controls.cpp
  ui/dialog_builder.cpp
  ui/paint_manager.cpp
  ui/render.cpp
  ui/saoma_dlg.cpp
  ui/scan_window.cpp
  ui/window_wnd.cpp
)
if(WIN32)
  set(LUMORA_UI_SOURCES ${LUMORA_UI_COMMON_SOURCES}
    ui/window_win.cpp
    ui/render_win.cpp
    ui/edit_win.cpp
    ui/layer_text_win.cpp
    ui/module_path_win.cpp
  )
else()
  set(LUMORA_UI_SOURCES ${LUMORA_UI_COMMON_SOURCES}
    ui/session_x11.cpp
    ui/window_x11.cpp
    ui/events_x11.cpp
    ui/render_x11.cpp
    ui/edit_x11.cpp
    ui/message_box_x11.cpp
    ui/layer_text_x11.cpp
    ui/module_path_posix.cpp
  )
endif()

# The libraries of the layer, linked into the module's dependencies.
add_library(lumora_ui_deps INTERFACE)
if(WIN32)
  # tinyxml2 built for the target (one source file), found as a package or as header and library.
  find_package(tinyxml2 CONFIG QUIET)
  if(TARGET tinyxml2::tinyxml2)
    target_link_libraries(lumora_ui_deps INTERFACE tinyxml2::tinyxml2)
  else()
    find_path(LUMORA_TINYXML2_INCLUDE_DIR tinyxml2.h REQUIRED)
    find_library(LUMORA_TINYXML2_LIBRARY NAMES tinyxml2 libtinyxml2.a REQUIRED)
    target_include_directories(lumora_ui_deps INTERFACE ${LUMORA_TINYXML2_INCLUDE_DIR})
    target_link_libraries(lumora_ui_deps INTERFACE ${LUMORA_TINYXML2_LIBRARY})
  endif()
  target_link_libraries(lumora_ui_deps INTERFACE user32 gdi32)
  # The Win32 files use std::min and std::max, which <windows.h> would otherwise shadow.
  set_source_files_properties(ui/window_win.cpp ui/render_win.cpp ui/edit_win.cpp ui/module_path_win.cpp
    PROPERTIES COMPILE_DEFINITIONS NOMINMAX)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LUMORA_UI_LIBS REQUIRED IMPORTED_TARGET x11 xrender xft fontconfig tinyxml2)
  target_link_libraries(lumora_ui_deps INTERFACE PkgConfig::LUMORA_UI_LIBS)
endif()
target_link_libraries(lumora_deps INTERFACE lumora_ui_deps)

set(LUMORA_UI_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR})
if(WIN32)
  # The gateway simulator runs on the build machine: the Windows build's call tests use a Linux build's.
  set(LUMORA_GATEWAY_PROGRAM ${PROJECT_SOURCE_DIR}/build/lumora-gateway CACHE FILEPATH
    "lumora-gateway of a Linux build, for the Windows build's scan call tests")
endif()

# Runs once the top-level list is read, when the library target and testing exist: the skin
# folder is copied beside the library on every build, and the test tools are added.
function(lumora_ui_finish)
  if(WIN32)
    get_target_property(folder lumora RUNTIME_OUTPUT_DIRECTORY)
  else()
    get_target_property(folder lumora LIBRARY_OUTPUT_DIRECTORY)
  endif()
  if(NOT folder)
    set(folder ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  add_custom_target(lumora_skin ALL
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${LUMORA_UI_SOURCE_DIR}/skin ${folder}/skin
    COMMENT "Copying the skin folder beside the library"
    VERBATIM)
  add_dependencies(lumora lumora_skin)
  if(NOT LUMORA_BUILD_TESTS)
    return()
  endif()
  set(tests ${PROJECT_SOURCE_DIR}/tests/ui)
  if(WIN32)
    # Run by tests/ui/scan_window_wine_tests.sh under Wine and Xvfb.
    add_executable(scan_driver_win ${tests}/scan_driver_win.cpp)
    target_link_libraries(scan_driver_win PRIVATE lumora_core)
    add_dependencies(scan_driver_win lumora_skin)
    add_test(NAME ui_scan_window_wine
      COMMAND bash ${tests}/scan_window_wine_tests.sh $<TARGET_FILE:scan_driver_win>)
    set_tests_properties(ui_scan_window_wine PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
    # Whole calls of lumora-host.exe with a scan, against the Linux build's gateway simulator.
    add_test(NAME ui_scan_call_wine
      COMMAND bash ${tests}/scan_call_tests.sh --wine $<TARGET_FILE:lumora-host> $<TARGET_FILE:lumora>
              ${LUMORA_GATEWAY_PROGRAM})
    set_tests_properties(ui_scan_call_wine PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)
    return()
  endif()
  add_executable(scan_driver ${tests}/scan_driver.cpp)
  target_link_libraries(scan_driver PRIVATE lumora_core)
  add_dependencies(scan_driver lumora_skin)
  add_executable(x_helper ${tests}/x_helper.cpp)
  target_link_libraries(x_helper PRIVATE PkgConfig::LUMORA_UI_LIBS)
  add_test(NAME ui_scan_window
    COMMAND bash ${tests}/scan_window_tests.sh $<TARGET_FILE:scan_driver> $<TARGET_FILE:x_helper>)
  set_tests_properties(ui_scan_window PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77
    ENVIRONMENT "LUMORA_TEST_EMULATOR=${LUMORA_TEST_EMULATOR}")
  add_test(NAME ui_scan_call
    COMMAND bash ${tests}/scan_call_tests.sh $<TARGET_FILE:lumora-host> $<TARGET_FILE:lumora>
            ${LUMORA_TEST_GATEWAY})
  set_tests_properties(ui_scan_call PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77
    ENVIRONMENT "LUMORA_TEST_EMULATOR=${LUMORA_TEST_EMULATOR}")
endfunction()
cmake_language(DEFER CALL lumora_ui_finish)
