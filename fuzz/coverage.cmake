# coverage.cmake: the fuzz folder's option for the layers: the module's own code carries the coverage that
# guides the fuzzer. Included by the top-level list before the layers when LUMORA_FUZZ is on.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT LUMORA_SANITIZE)
  message(FATAL_ERROR "the fuzz targets need clang and -DLUMORA_SANITIZE=ON")
endif()
add_compile_options(-fsanitize=fuzzer-no-link)
